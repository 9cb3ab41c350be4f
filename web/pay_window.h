// The invisible (1 x 1) window that runs the platform's payment page modally to the
// game's window and closes when the page asks for it, when the page cannot load, or at
// once when the game's address cannot be a payment page. Made with new, it deletes itself
// when its window is gone (see page_window.h).
#pragma once

#include <functional>
#include <string>

#include "platform/text_encoding.h"
#include "web/page_window.h"
#include "web/web_event_handlers.h"

class PayWindow : public PageWindow {
 public:
  /// `payUrl`: the game's address as the channel hands it on (code page 936 text).
  explicit PayWindow(const platform::Gbk936Text& payUrl);
  ~PayWindow() override;

  /// The browser's close callback.
  void ClosePage();

  void OnSkinLoaded() override;
  void Notify(ui::NotifyMsg& msg) override;

 protected:
  std::wstring ClassName() const override { return L"PayWindow"; }
  std::wstring SkinFile() const override { return L"pay.xml"; }

  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  platform::Gbk936Text mPayUrl;

 private:
  /// The page's policy, in force while the browser lives (the window outlives it).
  CustomPayWebEventHandler payPolicy_;
};

/// Makes a pay window with `make` (a new window at each call) and creates it over the
/// game's window `game` (null while none was found): owned by it, and so modal to it,
/// where the system allows. Where it refuses that owner (the window of a game running
/// elevated, which a launcher at a lower integrity level may neither own nor disable; a
/// window gone meanwhile), the pay window opens unowned and topmost over it instead, with
/// a debugger line. The window, or null when none could be made; *owned says whether
/// `game` owns it.
PayWindow* CreatePayWindowOver(HWND game, const std::function<PayWindow*()>& make, bool* owned);
