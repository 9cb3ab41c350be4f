// The invisible (1 x 1) window that runs the platform's payment page modally to the
// game's window and closes when the page asks for it, or when the page cannot load.
#pragma once

#include <string>

#include "ui/window_impl_base.h"
#include "web/script_call.h"
#include "web/web_browser_ex.h"

class PayWindow : public ui::WindowImplBase {
 public:
  explicit PayWindow(const std::string& payUrl);
  ~PayWindow() override;

  /// The browser's close callback.
  void ClosePage();

  void OnSkinLoaded() override;
  void Notify(ui::NotifyMsg& msg) override;
  ui::CControlUI* CreateCustomControl(const std::wstring& className) override;

  /// The page's browser, or null before the skin is loaded and after the window is gone.
  CWebBrowserExUI* Browser() const { return mBrowser; }

 protected:
  std::wstring ClassName() const override { return L"PayWindow"; }
  std::wstring SkinFolder() const override { return L""; }
  std::wstring SkinFile() const override { return L"pay.xml"; }
  int SkinSource() const override { return ui::kSkinZipResource; }
  int SkinResourceId() const override { return 102; }
  LRESULT OnOtherMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
  void OnWindowDestroyed(HWND hwnd) override;

  CWebBrowserExUI* mBrowser = nullptr;
  std::string mPayUrl;

 private:
  web::BridgeCallQueue bridgeCalls_;
};
