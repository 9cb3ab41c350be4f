// What the login and pay windows share: a skin from the launcher's package holding a
// "browser" WebBrowserEx control, a window that cannot be resized or maximized, the page
// opened after a blank one, and (in test builds) page calls from other programs.
//
// A page window owns its lifetime: made with new, it deletes itself on its final message
// (WM_NCDESTROY, or a Create that made no window). Its creator keeps at most its handle
// once the window may be gone.
#pragma once

#include <string>

#include "ui/window_impl_base.h"
#include "web/script_call.h"
#include "web/web_browser_ex.h"

class PageWindow : public ui::WindowImplBase {
 public:
  ui::CControlUI* CreateCustomControl(const std::wstring& className) override;

  /// The page's browser, or null before the skin is loaded and after the window is gone.
  CWebBrowserExUI* Browser() const { return mBrowser; }

 protected:
  std::wstring SkinFolder() const override { return L""; }
  int SkinSource() const override { return ui::kSkinZipResource; }
  int SkinResourceId() const override { return 102; }
  LRESULT OnOtherMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
  void OnWindowDestroyed(HWND hwnd) override;
  void OnFinalMessage(HWND hwnd) override;

  /// From OnSkinLoaded: takes the resize and maximize frame off and finds the skin's
  /// "browser" control (drawn at the window's scale from then on); false when there is
  /// none.
  bool AttachBrowser();
  /// Sets the page's zoom to the window's DPI `windowDpi` relative to the system's.
  void ZoomToDpi(int windowDpi);
  /// Navigates the browser to "about:blank", then to `url`.
  void OpenPage(const std::wstring& url);

  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  CWebBrowserExUI* mBrowser = nullptr;

 private:
  web::BridgeCallQueue bridgeCalls_;
};
