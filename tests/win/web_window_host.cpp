// Opens one of the browser windows the way the launcher does, for tests that drive it
// from outside (with the bridge test hook, winmsg plays the page's part):
//
//   web_window_host login <device id>      the login window; its callbacks are written
//                                          as "host: ..." debugger lines, and so is each
//                                          key press the loop takes for the page
//                                          ("host: key 0x41 to the page")
//   web_window_host pay <address> <owner>  a pay window modal to the top-level window
//                                          titled <owner> (another process's); the
//                                          address is handed on as the game channel
//                                          does, in code page 936, whatever the
//                                          system's code pages are
//
// Ends when the window's callbacks or its modal loop say so; exit code 0.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "launcher_config.h"
#include "platform/debug_output.h"
#include "platform/text_encoding.h"
#include "platform/win32_owners.h"
#include "web/login_window.h"
#include "web/pay_window.h"

namespace {

// The login window while its window exists (it deletes itself when the window goes).
LoginWindow* g_login = nullptr;
HWND g_loginHwnd = nullptr;

// Sees every key press the thread's loop takes from its queue, before the toolkit does:
// the key reached the page when its window is the browser's own or one inside it.
LRESULT CALLBACK KeyWatcher(int code, WPARAM removed, LPARAM param) {
  const MSG* msg = reinterpret_cast<const MSG*>(param);
  if (code == HC_ACTION && removed == PM_REMOVE &&
      (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) && g_login &&
      ::IsWindow(g_loginHwnd) && g_login->Browser()) {
    HWND page = g_login->Browser()->GetObjectWindow();
    const bool toPage = page && (msg->hwnd == page || ::IsChild(page, msg->hwnd));
    wchar_t name[128] = {};
    ::GetClassNameW(msg->hwnd, name, 128);
    platform::DebugOutput("host: " +
                          (msg->message == WM_SYSKEYDOWN ? platform::AnsiText("system key")
                                                         : platform::AnsiText("key")) +
                          " " + platform::Hex(static_cast<unsigned>(msg->wParam), 2) + " to " +
                          (toPage ? platform::AnsiText("the page") : platform::DisplayText(name)));
  }
  return ::CallNextHookEx(nullptr, code, removed, param);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const platform::ComScope ole(platform::ComScope::Kind::kOle);
  ui::CPaintManagerUI::SetModuleInstance(::GetModuleHandleW(nullptr));
  const std::string mode = argv[1];
  int code = 2;
  if (mode == "login") {
    auto* window = new LoginWindow(config::kWebSdkBaseUrl, argv[2]);
    g_login = window;
    ::SetWindowsHookExW(WH_GETMESSAGE, &KeyWatcher, nullptr, ::GetCurrentThreadId());
    window->mCloseCallback = [] {
      platform::DebugOutput("host: close callback");
      ::PostQuitMessage(0);
    };
    window->mLoginCallback = [window](const platform::Utf8Text& text) {
      platform::DebugOutput("host: login callback: " + platform::Utf8DisplayText(text));
      window->Close(1);  // as the main window does after a login
      ::PostQuitMessage(0);
    };
    g_loginHwnd = window->Create(nullptr, L"MarvaneLauncher", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0,
                                 0, 0, 0, 0);
    if (!g_loginHwnd) return 2;  // the window is gone with its failed Create
    window->CenterOnOwner();
    ::ShowWindow(window->Handle(), SW_SHOW);
    code = ui::CPaintManagerUI::RunMessageLoop();
  } else if (mode == "pay" && argc > 3) {
    const std::wstring title(argv[3], argv[3] + std::string(argv[3]).size());
    HWND owner = ::FindWindowW(nullptr, title.c_str());
    platform::DebugOutput("host: owner " +
                          (owner ? platform::AnsiText("found") : platform::AnsiText("missing")));
    // The address as the system holds the command line (wide), then as the channel turns
    // the game's UTF-8 text into code page 936 text.
    int wideCount = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &wideCount);
    const std::wstring address = wide && wideCount > 2 ? wide[2] : L"";
    if (wide) ::LocalFree(wide);
    auto* window = new PayWindow(platform::WideToGbk(address));
    if (!window->Create(owner, L"支付窗口",
                        WS_POPUP | WS_BORDER | WS_SYSMENU | WS_DLGFRAME | WS_CLIPSIBLINGS |
                            WS_CLIPCHILDREN | WS_VISIBLE,
                        WS_EX_WINDOWEDGE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT)) {
      return 2;
    }
    window->CenterOnOwner();
    // The window deletes itself when it goes: not touched after its modal loop.
    const UINT result = window->RunModal();
    platform::DebugOutput("host: RunModal returned " + platform::Decimal(result));
    code = 0;
  }
  return code;
}
