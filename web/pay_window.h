// The invisible (1 x 1) window that runs the platform's payment page modally to the
// game's window and closes when the page asks for it, when the page cannot load, or at
// once when the game's address cannot be a payment page. Made with new, it deletes itself
// when its window is gone (see page_window.h).
#pragma once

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

  platform::Gbk936Text mPayUrl;

 private:
  /// The page's policy, in force while the browser lives (the window outlives it).
  CustomPayWebEventHandler payPolicy_;
};
