#include "app/main_window.h"

#include <windows.h>
#include <shellapi.h>

#include <utility>

#include "app/launch_rules.h"
#include "app/placement.h"
#include "app/window_front.h"
#include "launcher_config.h"
#include "platform/debug_output.h"
#include "platform/module_path.h"
#include "platform/text_encoding.h"
#include "state/device_id.h"
#include "state/install_location.h"
#include "web/login_window.h"

namespace {

// Code page 936 texts of the debugger output.
const char kStartingGame[] = "\xbf\xaa\xc6\xf4\xd3\xce\xcf\xb7~\xa3\xa1";  // 开启游戏~！

}  // namespace

QuavGameLauncherBrisol::QuavGameLauncherBrisol()
    : uiQueue_([this] {
        // The window exists from OnSkinLoaded until the process ends.
        return mHwnd && ::PostMessageW(mHwnd, kMsgRunQueued, 0, 0) != FALSE;
      }),
      service_(mApi),
      downloader_({
          [this](std::int64_t local, std::int64_t total) { OnDownloadStart(local, total); },
          [this](double percent, double total, double done, double speed) {
            OnDownloadProgress(percent, total, done, speed);
          },
          [this](const std::wstring& path) { OnDownloadSucc(path); },
          [this](const std::string& message) { flow_.OnDownloadFailed(message); },
          [this](const std::string& message) { flow_.OnDownloadCannotWrite(message); },
      }),
      unpacker_({
          [this](double fraction) { OnUnzipProgress(fraction); },
          [this](const std::wstring& path) { OnUnzipSucc(path); },
          [this](const std::wstring& path, const platform::Utf8Text& message) {
            OnUnzipFail(path, message);
          },
          [this](const std::wstring&, const platform::Utf8Text& message) {
            flow_.OnExtractionEnded({app::ExtractionOutcome::kTryAgain, message});
          },
          [this](const std::wstring& path, const platform::Utf8Text& message, std::uint32_t error) {
            OnUnzipWriteFail(path, message, error);
          },
          [this](const std::wstring&, const platform::Utf8Text& message, std::uint32_t error) {
            flow_.OnExtractionEnded({app::ExtractionOutcome::kBlocked, message, error});
          },
      }),
      reader_({
          [this](double fraction) { flow_.OnExtractionProgress(fraction); },
          [this](const app::ExtractionResult& result) { flow_.OnExtractionEnded(result); },
      }),
      flow_({state::MachineSystem(), service_, downloader_, unpacker_, reader_, *this, clock_,
             *this}),
      game_(mGameHwnd, mRunning, session_,
            {
                [this] { OnWebSocketOpenCallback(); },
                [this](const std::string& message) { OnWebSocketMessageCallback(message); },
                [this] { OnWebSocketCloseCallback(); },
                [this] { WatchGameWindow(); },
                [this] { EndLauncher(); },
            }) {}

void QuavGameLauncherBrisol::OnSkinLoaded() {
  mRunning = true;
  ui::CPaintManagerUI& pm = PaintManager();
  mProgressLabel = dynamic_cast<ui::CLabelUI*>(pm.FindControlByName(L"progress_lbl"));
  mProgressBar = dynamic_cast<ui::CProgressUI*>(pm.FindControlByName(L"Progress"));
  timeLeftLabel_ = dynamic_cast<ui::CLabelUI*>(pm.FindControlByName(L"timeleft_lbl"));
  mFacebookBtn = dynamic_cast<ui::CButtonUI*>(pm.FindControlByName(L"facebook_btn"));
  mGroupBtn = dynamic_cast<ui::CButtonUI*>(pm.FindControlByName(L"group_btn"));
  mHwnd = Handle();

  mLauncherPath = platform::OwnProgramPath();

  mDeviceId = state::GetDeviceId(mHwnd);
}

void QuavGameLauncherBrisol::Notify(ui::NotifyMsg& msg) {
  platform::DebugOutput("Notify");
  if (msg.sType == L"windowinit") {
    mApi.m_GetPackSuccCallBack = [this](const TamsuSdk::PackageAnswer& answer) {
      OnGetGameSuccCallback(answer);
    };
    mApi.m_GetPackFailCallBack = [this](const std::string& message) {
      OnGetGameFailCallback(message);
    };
    mApi.getBrisolGamePackage();
    return;
  }
  if (msg.sType == L"click") {
    if (msg.pSender && msg.pSender == mFacebookBtn) {
      ::ShellExecuteA(nullptr, "open", config::kFacebookPageUrl, nullptr, nullptr, SW_SHOWNORMAL);
    } else if (msg.pSender && msg.pSender == mGroupBtn) {
      ::ShellExecuteA(nullptr, "open", config::kFacebookGroupUrl, nullptr, nullptr, SW_SHOWNORMAL);
    } else {
      WindowImplBase::Notify(msg);
    }
  }
}

LRESULT QuavGameLauncherBrisol::OnClose(UINT, WPARAM, LPARAM, BOOL&) {
  platform::DebugOutput("QuavGameLauncherBrisol OnClose!!!");
  // A pay window still open ends with the process and never gives the game's window back
  // its input: the launcher does it here.
  game_.ReleaseGameWindow();
  mGameHwnd = nullptr;
  mRunning = false;
  game_.StopChannel();
  ::PostQuitMessage(0);
  return 0;  // handled: the window is neither hidden nor destroyed here
}

LRESULT QuavGameLauncherBrisol::OnOtherMessage(UINT msg, WPARAM wParam, LPARAM lParam,
                                               BOOL& handled) {
  if (msg == kMsgRunQueued) {
    handled = TRUE;
    uiQueue_.RunPending();
    return 0;
  }
  if (msg == kMsgRepairAsked) {
    handled = TRUE;
    OnRepairAsked();
    return 0;
  }
  return WindowImplBase::OnOtherMessage(msg, wParam, lParam, handled);
}

void QuavGameLauncherBrisol::OnRepairAsked() {
  flow_.RequestFullCheck();
  // The window the player sees: the download screen, or the login window after it; while
  // the game runs the launcher shows none.
  HWND shown = ::IsWindowVisible(mHwnd) ? mHwnd : nullptr;
  if (!shown) {
    HWND login = ::FindWindowW(L"LoginWindow", nullptr);
    DWORD process = 0;
    if (login && ::GetWindowThreadProcessId(login, &process) &&
        process == ::GetCurrentProcessId() && ::IsWindowVisible(login)) {
      shown = login;
    }
  }
  platform::DebugOutput(
      "A repair was asked for while the launcher runs: the game is checked in full at the "
      "launcher's next check of it" +
      std::string(shown ? "" : " (no launcher window is shown: the game runs)"));
  if (shown) app::ShowInFront(shown, "The launcher window a repair was asked of");
}

void QuavGameLauncherBrisol::ShowProgress(Progress kind, int step, std::wstring text) {
  // The room's text changes with the free space at the same step: always drawn.
  const int shown = (static_cast<int>(kind) + 1) * 1000 + step;
  if (shownProgress_.exchange(shown) == shown && kind != Progress::kNoRoom) return;
  uiQueue_.Post(
      [this, step, text = std::move(text)] {
        if (mProgressLabel) mProgressLabel->SetText(text);
        if (mProgressBar) {
          mProgressBar->SetMaximum(100);
          mProgressBar->SetValue(step);
        }
      },
      kProgressSlot);
}

void QuavGameLauncherBrisol::ShowTimeLeft(std::wstring text) {
  // The flow hands over a text only when it changed.
  uiQueue_.Post(
      [this, text = std::move(text)] {
        if (timeLeftLabel_) timeLeftLabel_->SetText(text);
      },
      kTimeLeftSlot);
}

void QuavGameLauncherBrisol::ShowLogin(const launch::LaunchPaths& paths) {
  mExePath = paths.exePath;
  ShowLoginWindow();
}

std::wstring QuavGameLauncherBrisol::ChooseInstallPath() {
  return state::GetInstallPath(mHwnd, launch::kInstallFolderName);
}

app::GameVersion QuavGameLauncherBrisol::FileVersion(const std::wstring& exePath) {
  return app::ReadGameVersion(exePath);
}

void QuavGameLauncherBrisol::PlaceLauncher(const launch::LaunchPaths&) {
  CopyLauncher();
  CreateDesktopShortcut();
  app::PlaceRepairShortcut(flow_.Paths());
}

void QuavGameLauncherBrisol::EndLauncher() { ::SendMessageW(mHwnd, WM_CLOSE, 0, 0); }

void QuavGameLauncherBrisol::OnGetGameSuccCallback(const TamsuSdk::PackageAnswer& answer) {
  platform::DebugOutput("OnGetGameSuccCallback~~~");
  // While a download runs, the thread that will show the login window starts and does
  // ahead what the login window's first showing would (a tenth of a second under Wine),
  // so the login window does not wait for it after the unpacking.
  session_.Post([] { LoginWindow::PrepareAhead(); });
  flow_.OnPackageAnswer(answer);
}

void QuavGameLauncherBrisol::OnGetGameFailCallback(const std::string& message) {
  flow_.OnQueryFailed(message);
}

std::string QuavGameLauncherBrisol::GetFileVersion(const std::wstring& path) {
  return app::ExecutableFileVersion(path);
}

void QuavGameLauncherBrisol::OnDownloadStart(std::int64_t localFileLength,
                                             std::int64_t fileTotalLength) {
  flow_.OnDownloadStarted(localFileLength, fileTotalLength);
}

void QuavGameLauncherBrisol::OnDownloadProgress(double percent, double total, double done, double) {
  flow_.OnDownloadProgress(percent, done, total);
}

void QuavGameLauncherBrisol::OnDownloadSucc(const std::wstring& archivePath) {
  flow_.OnDownloaded(archivePath);
}

void QuavGameLauncherBrisol::OnUnzipProgress(double fraction) {
  flow_.OnExtractionProgress(fraction);
}

void QuavGameLauncherBrisol::OnUnzipSucc(const std::wstring&) {
  flow_.OnExtractionEnded({app::ExtractionOutcome::kDone, {}});
}

void QuavGameLauncherBrisol::OnUnzipFail(const std::wstring&, const platform::Utf8Text& message) {
  flow_.OnExtractionEnded({app::ExtractionOutcome::kDamagedPackage, message});
}

void QuavGameLauncherBrisol::OnUnzipWriteFail(const std::wstring&,
                                              const platform::Utf8Text& message,
                                              std::uint32_t error) {
  flow_.OnExtractionEnded({app::ExtractionOutcome::kCannotWrite, message, error});
}

void QuavGameLauncherBrisol::CopyLauncher() {
  app::PlaceLauncherCopy(mLauncherPath, flow_.Paths());
}

void QuavGameLauncherBrisol::CreateDesktopShortcut() { app::PlaceDesktopShortcut(flow_.Paths()); }

void QuavGameLauncherBrisol::ShowLoginWindow() {
  // The download screen stays until the login window is in front: hidden first, it would
  // hand the foreground to another program, and the login window, shown a moment later
  // by a process no longer in the foreground, would open behind it.
  if (!session_.Post([this] { OpenLoginWindow(); })) {
    // No thread to show the login window on: end rather than linger hidden.
    EndLauncher();
  }
}

void QuavGameLauncherBrisol::OpenLoginWindow() {
  // The window deletes itself when it goes; only its handle is kept.
  auto* login = new LoginWindow(config::kWebSdkBaseUrl, mDeviceId);
  login->mCloseCallback = [this] { onLoginWindowClose(); };
  login->mLoginCallback = [this](const std::string& loginJson) { onLoginSucc(loginJson); };
  loginWindow_ =
      login->Create(nullptr, L"MarvaneLauncher", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, 0);
  if (!loginWindow_) {
    // No window to log in with (and the object is gone): end rather than linger.
    platform::DebugOutput("The login window cannot be created");
    EndLauncher();
    return;
  }
  login->CenterOnOwner();
  app::ShowInFront(loginWindow_, "The login window");
  // Drawn before the page's first messages run on this thread, not at a later redraw tick.
  ::UpdateWindow(loginWindow_);
  // Only now, with the login window in front, the download screen goes. Hidden by its own
  // thread: this one does not wait for the user-interface thread (nor for the window
  // system: without a window manager, Wine's X11 driver waits two seconds for a hidden
  // window to be withdrawn).
  ::ShowWindowAsync(mHwnd, SW_HIDE);
}

void QuavGameLauncherBrisol::onLoginWindowClose() {
  platform::DebugOutput("QuavGameLauncherBrisol onLoginWindowClose");
  EndLauncher();
}

void QuavGameLauncherBrisol::onLoginSucc(const std::string& loginJson) {
  platform::DebugOutput("QuavGameLauncherBrisol onLoginSucc");
  // What LoginWindow::Close(1) posts; through the handle, as the window may be gone.
  if (loginWindow_) ::PostMessageW(loginWindow_, WM_CLOSE, 1, 0);
  launch::LoginReply reply;
  if (!launch::ParseLoginReply(loginJson, &reply)) {
    platform::DebugOutput("AppLogin, parse json fail");
    // No player, no window left to show: end rather than linger hidden.
    EndLauncher();
    return;
  }
  mUid = reply.uid;
  mLoginToken = reply.token;
  platform::DebugOutput("QuavGameLauncherBrisol, uid: " + mUid + ", token: " + mLoginToken);
  StartGame();
}

void QuavGameLauncherBrisol::StartGame() {
  platform::DebugOutput(kStartingGame);
  // The login page's values are ANSI text; widened with the same code page they were
  // made in. The path is wide already.
  const std::wstring& exePath = mExePath;
  const std::wstring commandLine = launch::GameCommandLine(
      exePath, platform::AnsiToWide(std::string(launch::kChannelAddress) + launch::kChannelPath),
      platform::AnsiToWide(mUid), platform::AnsiToWide(mLoginToken),
      platform::AnsiToWide(mDeviceId));
  // The login window is still there (its close is posted): it owns an elevation prompt.
  if (!game_.Start(exePath, commandLine, loginWindow_)) {
    EndLauncher();
    return;
  }
  ::ShowWindowAsync(mHwnd, SW_HIDE);
}

void QuavGameLauncherBrisol::WatchGameWindow() { game_.WatchWindow(); }

void QuavGameLauncherBrisol::OnWebSocketMessageCallback(const std::string& message) {
  platform::DebugOutput("OnWebSocketMessageCallback: " + message);
  game_.OnGameMessage(message);
}

void QuavGameLauncherBrisol::OnWebSocketOpenCallback() {
  platform::DebugOutput("OnWebSocketOpenCallback");
  game_.OnChannelOpened();
}

void QuavGameLauncherBrisol::OnWebSocketCloseCallback() {
  platform::DebugOutput("OnWebSocketCloseCallback");
  EndLauncher();
}
