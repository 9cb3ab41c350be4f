// The launcher's entry point: one copy per machine, COM, the main window and the
// user-interface thread's message loop.
#include <objbase.h>

#include "app/launch_rules.h"
#include "app/main_window.h"
#include "app/window_front.h"
#include "platform/debug_output.h"
#include "platform/dll_search.h"
#include "platform/win32_owners.h"
#include "ui/paint_manager.h"
#include "web/document_mode.h"

namespace {
// "微端正在运行" ("the launcher is already running") in code page 936.
const char kAlreadyRunning[] = "\xce\xa2\xb6\xcb\xd5\xfd\xd4\xda\xd4\xcb\xd0\xd0";

// Hands a repair asked for by this second start to the running launcher's main window.
void HandOnRepair() {
  HWND running = ::FindWindowW(L"QuavGameLauncherBrisol", nullptr);
  DWORD process = 0;
  if (!running || !::GetWindowThreadProcessId(running, &process)) {
    platform::DebugOutput(
        "A repair was asked for, but the running launcher has no window yet: start the repair "
        "again once it has ended");
    return;
  }
  // The running launcher may take the foreground this start holds.
  ::AllowSetForegroundWindow(process);
  ::PostMessageW(running, QuavGameLauncherBrisol::kMsgRepairAsked, 0, 0);
  platform::DebugOutput("A repair was asked for: handed to the running launcher");
}
}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // No DLL from the launcher's own folder. The search was already restricted before the
  // static constructors ran (a constructor in platform/dll_search_win32.cpp); this call,
  // a no-op by then, is what links that object, and with it the constructor, into the
  // program.
  platform::RestrictDllSearchToSystem();
  // Held for the launcher's whole life: a second start finds it and leaves.
  const platform::KernelHandle instanceMutex(::CreateMutexW(nullptr, FALSE, L"QuavBrisolLanucher"));
  if (!instanceMutex || ::GetLastError() == ERROR_ALREADY_EXISTS) {
    platform::DebugOutput(kAlreadyRunning);
    // The Start menu's repair entry opened while the launcher runs: the request goes to
    // the running launcher, which comes to the front, instead of vanishing.
    if (launch::HasArgument(::GetCommandLineW(), launch::kRepairArgument)) HandOnRepair();
    return 0;
  }

  ui::CPaintManagerUI::SetModuleInstance(instance);
  const platform::ComScope com(platform::ComScope::Kind::kCom);
  if (FAILED(com.Result())) return 0;
  // Before any browser exists: the mode is read when the first one is created.
  web::OptIntoModernDocumentMode();

  // Lives until the process ends.
  auto* window = new QuavGameLauncherBrisol();
  // "--repair" (the Start menu's repair entry): every game file's content is checked
  // against the package's catalogue before the login.
  if (launch::HasArgument(::GetCommandLineW(), launch::kRepairArgument)) window->RequestFullCheck();
  if (!window->Create(nullptr, L"MarvaneLauncher", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0, 0, 0,
                      0)) {
    // Without a window the loop below would wait forever.
    platform::DebugOutput("QuavGameLauncherBrisol create failed");
    return 0;
  }
  window->CenterOnOwner();
  HWND hwnd = window->Handle();
  LONG_PTR style = ::GetWindowLongPtrW(hwnd, GWL_STYLE);
  style &= ~static_cast<LONG_PTR>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  ::SetWindowLongPtrW(hwnd, GWL_STYLE, style);
  // Started by the player, the launcher holds the foreground; if the player went on to
  // another program meanwhile, the taskbar button says where the launcher is.
  app::ShowInFront(hwnd, "The download screen");

  ui::CPaintManagerUI::RunMessageLoop();
  return 0;
}
