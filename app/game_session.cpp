// The game session of the main window: the channel server, the game process, the watcher
// that finds the game's window, and the game's messages (pay windows, exit). From here on
// the launcher is hidden and lives only to serve the game; it ends with the game.
#include <ole2.h>

#include <chrono>
#include <thread>
#include <vector>

#include "app/launch_rules.h"
#include "app/main_window.h"
#include "channel/web_socket_server.h"
#include "platform/debug_output.h"
#include "platform/system_error.h"
#include "platform/text_encoding.h"
#include "web/pay_window.h"

namespace {

// Code page 936 texts of the debugger output.
const char kStartingGame[] = "\xbf\xaa\xc6\xf4\xd3\xce\xcf\xb7~\xa3\xa1";  // 开启游戏~！
const char kServerStarted[] = "startWebSocketServer~\xa3\xa1";         // startWebSocketServer~！
const char kSearchingWindow[] = "NULL == mGameHwnd\xa3\xac FindWindowEx";  // ...mGameHwnd， ...
const wchar_t kPayWindowTitle[] = L"\u652f\u4ed8\u7a97\u53e3";  // 支付窗口

constexpr auto kWatchPause = std::chrono::milliseconds(300);
// Between searches for a window that is not there yet: short enough that a pay request
// right after the game shows its window finds it, long enough not to spin a core.
constexpr auto kSearchPause = std::chrono::milliseconds(50);

// The browser control of a pay window needs an OLE apartment on the thread that runs it.
void EnsureOleOnThisThread() {
  thread_local bool initialised = false;
  if (!initialised) initialised = SUCCEEDED(::OleInitialize(nullptr));
}

}  // namespace

void QuavGameLauncherBrisol::StartGame() {
  platform::DebugOutput(kStartingGame);
  TamsuSdk::WebSocketServer& server = TamsuSdk::WebSocketServer::Instance();
  server.open_callback = [this] { OnWebSocketOpenCallback(); };
  server.msg_callback = [this](std::string message) {
    OnWebSocketMessageCallback(std::move(message));
  };
  server.close_callback = [this] { OnWebSocketCloseCallback(); };
  try {
    std::thread([] {
      // Nothing may leave a detached thread: an escaping exception would end the process.
      try {
        TamsuSdk::WebSocketServer::Instance().run(launch::kChannelPort, launch::kChannelPath);
      } catch (...) {
        platform::DebugOutput("The channel server ended by an unexpected failure");
      }
    }).detach();
  } catch (...) {
    platform::DebugOutput("StartGame, the channel server thread cannot be started");
    ::SendMessageW(mHwnd, WM_CLOSE, 0, 0);
    return;
  }
  platform::DebugOutput(kServerStarted);

  // Every value is ANSI text; widened with the same code page it was made in.
  const std::wstring exePath = platform::AnsiToWide(mExePath);
  std::wstring commandLine = launch::GameCommandLine(
      exePath, platform::AnsiToWide(std::string(launch::kChannelAddress) + launch::kChannelPath),
      platform::AnsiToWide(mUid), platform::AnsiToWide(mLoginToken),
      platform::AnsiToWide(mDeviceId));
  platform::DebugOutput(platform::WideToAnsi(commandLine));

  std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
  buffer.resize(launch::kCommandLineUnits, L'\0');
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // The path is also the application name: unquoted in the command line, a path with a
  // space would otherwise start whatever program its first word names.
  if (!::CreateProcessW(exePath.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
    const DWORD error = ::GetLastError();
    platform::DebugOutput("StartGame, CreateProcess failed: " + platform::SystemErrorText(error) +
                          " (" + std::to_string(error) + ")");
    ::SendMessageW(mHwnd, WM_CLOSE, 0, 0);
    return;
  }
  ::CloseHandle(process.hThread);
  const HANDLE gameProcess = process.hProcess;
  try {
    std::thread([this, gameProcess] { WatchGameProcess(gameProcess); }).detach();
    std::thread([this] { WatchGameWindow(); }).detach();
  } catch (...) {
    platform::DebugOutput("StartGame, the watcher threads cannot be started");
  }
  ::ShowWindow(mHwnd, SW_HIDE);
}

void QuavGameLauncherBrisol::WatchGameWindow() {
  while (mRunning) {
    if (!mGameHwnd) {
      platform::DebugOutput(kSearchingWindow);
      mGameHwnd = ::FindWindowExW(nullptr, nullptr, nullptr, launch::kGameWindowTitle);
      if (!mGameHwnd) std::this_thread::sleep_for(kSearchPause);
    } else {
      std::this_thread::sleep_for(kWatchPause);
    }
  }
}

void QuavGameLauncherBrisol::WatchGameProcess(HANDLE process) {
  // A game that ends, whether it said goodbye or crashed before it ever connected, ends
  // the hidden launcher with it.
  ::WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process, &code);
  ::CloseHandle(process);
  platform::DebugOutput("Game process ended, exit code " + std::to_string(code));
  ::SendMessageW(mHwnd, WM_CLOSE, 0, 0);
}

void QuavGameLauncherBrisol::OnWebSocketMessageCallback(std::string message) {
  platform::DebugOutput("OnWebSocketMessageCallback: " + message);
  const launch::GameMessage parsed = launch::ParseGameMessage(message);
  switch (parsed.kind) {
    case launch::GameMessage::kPay: {
      const std::string url = launch::RewritePayUrl(parsed.url);
      EnsureOleOnThisThread();
      // Never deleted: each request makes a new window.
      auto* pay = new PayWindow(url);
      platform::DebugOutput("pay_url: " + url);
      pay->Create(mGameHwnd, kPayWindowTitle,
                  WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER |
                      WS_DLGFRAME | WS_SYSMENU,
                  WS_EX_WINDOWEDGE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
      pay->CenterOnOwner();
      pay->RunModal();
      break;
    }
    case launch::GameMessage::kGameExit:
      ::SendMessageW(mHwnd, WM_CLOSE, 0, 0);
      break;
    case launch::GameMessage::kOther:
    case launch::GameMessage::kIgnored:
      break;
  }
}

void QuavGameLauncherBrisol::OnWebSocketOpenCallback() {
  platform::DebugOutput("OnWebSocketOpenCallback");
}

void QuavGameLauncherBrisol::OnWebSocketCloseCallback() {
  platform::DebugOutput("OnWebSocketCloseCallback");
  ::SendMessageW(mHwnd, WM_CLOSE, 0, 0);
}
