// A skinned window with two buttons for keyboard tests driven from outside: real key
// presses reach it through the display. Below them, an outlined label and a resource image
// stretched as a nine-grid, drawn by the real text and resource code for the screenshot.
// It reports on the debugger output
//   "click <name>"   for each click notification,
//   "focus <name>"   when Tab, Enter or Space is released (the focused control then,
//                    "(none)" without one),
// and ends with exit code 0 when Escape closes it.
#include <windows.h>

#include <string>

#include "platform/debug_output.h"
#include "ui/control.h"
#include "ui/window_impl_base.h"

namespace {

// Grey buttons that turn red while they have the keyboard focus.
const wchar_t kSkin[] =
    L"<Window size=\"300,220\"><Font id=\"1\" name=\"Arial\" size=\"22\" bold=\"true\"/>"
    L"<Container bkimage=\"color='#FF202020'\">"
    L"<Button name=\"first\" float=\"true\" pos=\"20,30,140,90\" "
    L"normalimage=\"color='#FF606060'\" focusedimage=\"color='#FFE03030'\"/>"
    L"<Button name=\"second\" float=\"true\" pos=\"160,30,280,90\" "
    L"normalimage=\"color='#FF606060'\" focusedimage=\"color='#FFE03030'\"/>"
    L"<Label name=\"caption\" float=\"true\" pos=\"20,100,280,140\" font=\"1\" align=\"center\" "
    L"text=\"Tab Enter Space\" textcolor=\"#FFFFFFFF\" strokecolor=\"#FFE03030\" "
    L"enabledstroke=\"true\" enabledeffect=\"true\"/>"
    L"<Control float=\"true\" pos=\"20,150,280,210\" "
    L"bkimage=\"res='201' restype='PNG' corner='12,12,12,12'\"/>"
    L"</Container></Window>";

platform::AnsiText Narrow(const std::wstring& text) { return platform::DisplayText(text); }

class KeysWindow : public ui::WindowImplBase {
 public:
  void Notify(ui::NotifyMsg& msg) override {
    if (msg.sType == L"click" && msg.pSender) {
      platform::DebugOutput("click " + Narrow(msg.pSender->GetName()));
    }
    WindowImplBase::Notify(msg);
  }

 protected:
  std::wstring ClassName() const override { return L"ToolkitKeysWindow"; }
  std::wstring SkinFolder() const override { return L""; }
  std::wstring SkinFile() const override { return kSkin; }

  LRESULT OnOtherMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override {
    if (msg == WM_KEYUP && (wParam == VK_TAB || wParam == VK_RETURN || wParam == VK_SPACE)) {
      ui::CControlUI* focus = PaintManager().GetFocusControl();
      platform::DebugOutput("focus " +
                            (focus ? Narrow(focus->GetName()) : platform::AnsiText("(none)")));
    }
    return WindowImplBase::OnOtherMessage(msg, wParam, lParam, handled);
  }
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) override {
    ::PostQuitMessage(0);
    handled = FALSE;
    return 0;
  }
};

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  ui::CPaintManagerUI::SetModuleInstance(instance);
  auto* window = new KeysWindow();  // lives until the process ends
  if (!window->Create(nullptr, L"ToolkitKeys", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, 0)) return 2;
  window->CenterOnOwner();
  window->Show(true, true);
  return ui::CPaintManagerUI::RunMessageLoop();
}
