// The invisible (1 x 1) window that runs the platform's payment page modally to the
// game's window and closes when the page asks for it, or when the page cannot load.
#pragma once

#include <string>

#include "web/page_window.h"

class PayWindow : public PageWindow {
 public:
  explicit PayWindow(const std::string& payUrl);
  ~PayWindow() override;

  /// The browser's close callback.
  void ClosePage();

  void OnSkinLoaded() override;
  void Notify(ui::NotifyMsg& msg) override;

 protected:
  std::wstring ClassName() const override { return L"PayWindow"; }
  std::wstring SkinFile() const override { return L"pay.xml"; }

  std::string mPayUrl;
};
