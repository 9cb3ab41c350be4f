#include "app/launcher.h"

#include <windows.h>

#include "app/launch_rules.h"
#include "app/window_front.h"
#include "launcher_config.h"
#include "platform/debug_output.h"
#include "platform/module_path.h"
#include "state/device_id.h"
#include "state/local_system.h"
#include "web/login_window.h"

namespace {

// Code page 936 texts of the debugger output.
const char kStartingGame[] = "\xbf\xaa\xc6\xf4\xd3\xce\xcf\xb7~\xa3\xa1";  // 开启游戏~！

}  // namespace

namespace app {

Launcher::Launcher(DownloadScreen& screen)
    : screen_(screen),
      service_(api_),
      downloader_({
          [this](std::int64_t local, std::int64_t total) { flow_.OnDownloadStarted(local, total); },
          [this](double percent, double total, double done, double) {
            flow_.OnDownloadProgress(percent, done, total);
          },
          [this](const std::wstring& path) { flow_.OnDownloaded(path); },
          [this](const platform::AnsiText& message) { flow_.OnDownloadFailed(message); },
          [this](const platform::AnsiText& message) { flow_.OnDownloadCannotWrite(message); },
      }),
      unpacker_({
          [this](double fraction) { flow_.OnExtractionProgress(fraction); },
          [this](const std::wstring&) {
            flow_.OnExtractionEnded({ExtractionOutcome::kDone, {}});
          },
          [this](const std::wstring&, const platform::Utf8Text& message) {
            flow_.OnExtractionEnded({ExtractionOutcome::kDamagedPackage, message});
          },
          [this](const std::wstring&, const platform::Utf8Text& message) {
            flow_.OnExtractionEnded({ExtractionOutcome::kTryAgain, message});
          },
          [this](const std::wstring&, const platform::Utf8Text& message, std::uint32_t error) {
            flow_.OnExtractionEnded({ExtractionOutcome::kCannotWrite, message, error});
          },
          [this](const std::wstring&, const platform::Utf8Text& message, std::uint32_t error) {
            flow_.OnExtractionEnded({ExtractionOutcome::kBlocked, message, error});
          },
      }),
      reader_({
          [this](double fraction) { flow_.OnExtractionProgress(fraction); },
          [this](const ExtractionResult& result) { flow_.OnExtractionEnded(result); },
      }),
      site_([this] { return screen_.Window(); }, mLauncherPath),
      flow_({state::MachineSystem(), service_, downloader_, unpacker_, reader_, site_, clock_,
             screen_, *this}),
      game_(session_, [this] { Close(); }) {}

void Launcher::Prepare() {
  mLauncherPath = platform::OwnProgramPath();
  mDeviceId = state::GetDeviceId(screen_.Window());
}

void Launcher::Start() {
  api_.m_GetPackSuccCallBack = [this](const TamsuSdk::PackageAnswer& answer) {
    OnPackageAnswer(answer);
  };
  api_.m_GetPackFailCallBack = [this](const platform::AnsiText& message) {
    flow_.OnQueryFailed(message);
  };
  api_.getBrisolGamePackage();
}

void Launcher::End() { game_.End(); }

void Launcher::Close() { ::SendMessageW(screen_.Window(), WM_CLOSE, 0, 0); }

void Launcher::OnPackageAnswer(const TamsuSdk::PackageAnswer& answer) {
  platform::DebugOutput("OnGetGameSuccCallback~~~");
  // While a download runs, the thread that will show the login window starts and does
  // ahead what the login window's first showing would (a tenth of a second under Wine),
  // so the login window does not wait for it after the unpacking.
  session_.Post([] { LoginWindow::PrepareAhead(); });
  flow_.OnPackageAnswer(answer);
}

void Launcher::ShowLogin(const launch::LaunchPaths& paths) {
  mExePath = paths.exePath;
  ShowLoginWindow();
}

void Launcher::ShowLoginWindow() {
  // The download screen stays until the login window is in front: hidden first, it would
  // hand the foreground to another program, and the login window, shown a moment later
  // by a process no longer in the foreground, would open behind it.
  if (!session_.Post([this] { OpenLoginWindow(); })) {
    // No thread to show the login window on: end rather than linger hidden.
    Close();
  }
}

void Launcher::OpenLoginWindow() {
  // The window deletes itself when it goes; only its handle is kept.
  auto* login = new LoginWindow(config::kWebSdkBaseUrl, mDeviceId);
  login->mCloseCallback = [this] { OnLoginWindowClosed(); };
  login->mLoginCallback = [this](const platform::Utf8Text& loginJson) { OnLoginReply(loginJson); };
  loginWindow_ =
      login->Create(nullptr, L"MarvaneLauncher", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, 0);
  if (!loginWindow_) {
    // No window to log in with (and the object is gone): end rather than linger.
    platform::DebugOutput("The login window cannot be created");
    Close();
    return;
  }
  login->CenterOnOwner();
  ShowInFront(loginWindow_, "The login window");
  // Drawn before the page's first messages run on this thread, not at a later redraw tick.
  ::UpdateWindow(loginWindow_);
  // Only now, with the login window in front, the download screen goes. Hidden by its own
  // thread: this one does not wait for the user-interface thread (nor for the window
  // system: without a window manager, Wine's X11 driver waits two seconds for a hidden
  // window to be withdrawn).
  ::ShowWindowAsync(screen_.Window(), SW_HIDE);
}

void Launcher::OnLoginWindowClosed() {
  platform::DebugOutput("QuavGameLauncherBrisol onLoginWindowClose");
  Close();
}

void Launcher::OnLoginReply(const platform::Utf8Text& loginJson) {
  platform::DebugOutput("QuavGameLauncherBrisol onLoginSucc");
  // What LoginWindow::Close(1) posts; through the handle, as the window may be gone.
  if (loginWindow_) ::PostMessageW(loginWindow_, WM_CLOSE, 1, 0);
  launch::LoginReply reply;
  if (!launch::ParseLoginReply(loginJson.Bytes(), &reply)) {
    platform::DebugOutput("AppLogin, parse json fail");
    // No player, no window left to show: end rather than linger hidden.
    Close();
    return;
  }
  mUid = platform::Utf8Text(reply.uid);
  mLoginToken = platform::Utf8Text(reply.token);
  platform::DebugOutput("QuavGameLauncherBrisol, uid: " + platform::Utf8DisplayText(mUid) +
                        ", token: " + platform::Utf8DisplayText(mLoginToken));
  StartGame();
}

void Launcher::StartGame() {
  platform::DebugOutput(kStartingGame);
  // The login page's values are UTF-8 (the page's JSON), the device id ASCII; the path is
  // wide already.
  const std::wstring commandLine = launch::GameCommandLine(
      mExePath,
      platform::Utf8ToWide(platform::AsciiText(launch::kChannelAddress) + launch::kChannelPath),
      platform::Utf8ToWide(mUid), platform::Utf8ToWide(mLoginToken),
      platform::Utf8ToWide(platform::AsciiText(mDeviceId)));
  // The login window is still there (its close is posted): it owns an elevation prompt.
  if (!game_.Start(mExePath, commandLine, loginWindow_)) {
    Close();
    return;
  }
  ::ShowWindowAsync(screen_.Window(), SW_HIDE);
}

}  // namespace app
