// Opens a window whose skin file is missing from the skin package, to show the
// framework's failure box and its exit code.
#include <windows.h>

#include "ui/window_impl_base.h"

namespace {
class MissingSkinWindow : public ui::WindowImplBase {
 protected:
  std::wstring ClassName() const override { return L"MissingSkinWindow"; }
  std::wstring SkinFolder() const override { return L""; }
  std::wstring SkinFile() const override { return L"missing.xml"; }
  int SkinSource() const override { return ui::kSkinZipResource; }
  int SkinResourceId() const override { return 102; }
};
}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  ui::CPaintManagerUI::SetModuleInstance(instance);
  auto* window = new MissingSkinWindow();
  window->Create(nullptr, L"probe", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, 0);
  return 0;  // not reached: the failure box ends the process with code 1
}
