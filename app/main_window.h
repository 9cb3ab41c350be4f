// The launcher's main window: the 800 x 400 download screen. It owns the launch flow
// (app/launch_flow.h: from the package answer to the login), shows it as its view and
// serves it as the install site, and owns the game session (app/game_session.h: channel
// server, game process, watchers, pay windows). It keeps the launcher's fixed entry
// points: each callback named after its event is a member here and hands the event to
// the flow or the session in one line.
//
// The launcher's threads. Every one but the first is started through
// platform::StartDetachedThread and never waited for.
// - User interface: started by the process (main.cpp); owns this window and its controls;
//   work reaches it through uiQueue_ (app/ui_thread.h), the close message is sent to it.
// - Package query: started by Api::getBrisolGamePackage (sdk/), at the window's start and
//   by the flow after a pause; one signed POST; ends in OnGetGameSuccCallback or
//   OnGetGameFailCallback, where the flow chooses the road (and, after a failure, waits
//   out the pause and starts the next query).
// - Download: started by the flow after the query's answer; writes the archive; reports
//   through OnDownloadStart, OnDownloadProgress, OnDownloadSucc (its failures straight to
//   the flow, which waits out the pause there).
// - Unpacking: started by the flow after OnDownloadSucc; writes the game folder, then the
//   flow places the launcher copy and the shortcut; reports through OnUnzipProgress,
//   OnUnzipSucc, OnUnzipFail, OnUnzipWriteFail (a failure that keeps the archive and an
//   antivirus verdict straight to the flow). A repair from a package fetched whole runs
//   on this thread too, with the same reports.
// - Repair: started by the flow on the up-to-date road when the check finds damage;
//   reads the package at its link in byte ranges and writes the damaged files
//   (app/remote_package_win32.h, unpack/extraction_run.h); reports straight to the
//   flow's OnExtractionProgress and OnExtractionEnded, which opens the login.
// - Session: started once the package query answered, or by the first ShowLoginWindow
//   (app/session_thread.h); while the download runs it does the login window's first
//   work ahead (LoginWindow::PrepareAhead); runs the login window and then every pay
//   window (each deletes itself when it goes); work is posted to it through session_.
// - Channel server: started by StartGame; owns the WebSocket server; the game's messages
//   arrive on it (OnWebSocket*Callback).
// - Game process watcher and game window watcher: started by StartGame; the first waits
//   for the game's end, the second keeps mGameHwnd.
//
// Values shared between threads are atomics (mGameHwnd, mRunning, shownProgress_ and the
// flow's and session's own) or written before the threads that read them start: mHwnd
// and mDeviceId before the first query, mExePath before the login window is posted to the
// session thread, mUid and mLoginToken on the session thread before StartGame starts the
// game's threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "app/game_session.h"
#include "app/launch_flow.h"
#include "app/launch_parts.h"
#include "app/launch_parts_win32.h"
#include "app/remote_package_win32.h"
#include "app/session_thread.h"
#include "app/ui_thread.h"
#include "platform/win_types.h"
#include "sdk/api.h"
#include "ui/label.h"
#include "ui/window_impl_base.h"

class QuavGameLauncherBrisol : public ui::WindowImplBase,
                               private app::LaunchView,
                               private app::InstallSite {
 public:
  QuavGameLauncherBrisol();

  /// On the user-interface thread.
  void OnSkinLoaded() override;
  void Notify(ui::NotifyMsg& msg) override;

  bool IsRunning() const { return mRunning; }
  const std::string& DeviceId() const { return mDeviceId; }
  /// The game's files are checked in full before the login (the repair shortcut);
  /// before the window is created.
  void RequestFullCheck() { flow_.RequestFullCheck(); }
  /// Posted by a second start with "--repair" (the Start menu's repair entry) while this
  /// launcher runs: the full check is asked for and a shown launcher window comes to the
  /// front.
  static constexpr UINT kMsgRepairAsked = WM_APP + 21;

  // --- The package query's answer, on the query's worker ------------------------------
  void OnGetGameSuccCallback(const TamsuSdk::PackageAnswer& answer);
  void OnGetGameFailCallback(const std::string& message);
  /// The file version of an executable as "a.b.c.d", or "" without one.
  std::string GetFileVersion(const std::wstring& path);

  // --- The download's reports, on the download's worker -------------------------------
  void OnDownloadStart(std::int64_t localFileLength, std::int64_t fileTotalLength);
  void OnDownloadProgress(double percent, double total, double done, double speed);
  void OnDownloadSucc(const std::wstring& archivePath);

  // --- The unpacking's reports, on the unpacking's worker -----------------------------
  void OnUnzipProgress(double fraction);
  void OnUnzipSucc(const std::wstring& archivePath);
  void OnUnzipFail(const std::wstring& archivePath, const platform::Utf8Text& message);
  /// The unpacking could not write the game's files (system error `error`).
  void OnUnzipWriteFail(const std::wstring& archivePath, const platform::Utf8Text& message,
                        std::uint32_t error);
  /// The launcher copy and the desktop shortcut of the installation the flow chose.
  void CopyLauncher();
  void CreateDesktopShortcut();

  // --- Login --------------------------------------------------------------------------
  /// Has the session thread open the login window in front, then hide the download
  /// screen (a launcher window is in front all along); from
  /// the query's or the unpacking's worker.
  void ShowLoginWindow();
  /// On the session thread (the login window's callbacks).
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  void onLoginWindowClose();
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  void onLoginSucc(const std::string& loginJson);

  // --- Game ---------------------------------------------------------------------------
  /// On the session thread, after the login: starts the game session and hides.
  void StartGame();
  /// The game window watcher's body, on its own thread.
  void WatchGameWindow();
  /// The channel's callbacks, on the channel server's thread.
  void OnWebSocketMessageCallback(const std::string& message);
  void OnWebSocketOpenCallback();
  void OnWebSocketCloseCallback();

 protected:
  std::wstring ClassName() const override { return L"QuavGameLauncherBrisol"; }
  std::wstring SkinFolder() const override { return std::wstring(); }
  std::wstring SkinFile() const override { return L"skin.xml"; }
  int SkinSource() const override { return ui::kSkinZipResource; }
  int SkinResourceId() const override { return 102; }
  LRESULT OnClose(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
  LRESULT OnOtherMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;

 private:
  /// Wakes the user-interface thread to run the queued calls.
  static constexpr UINT kMsgRunQueued = WM_APP + 20;
  /// Queue slots of the progress display and of the second label: only the latest value
  /// of each is drawn.
  static constexpr int kProgressSlot = 1;
  static constexpr int kTimeLeftSlot = 2;

  // The flow's view, from any worker: a value already on screen is not sent again.
  void ShowProgress(Progress kind, int step, std::wstring text) override;
  void ShowTimeLeft(std::wstring text) override;
  void ShowLogin(const launch::LaunchPaths& paths) override;
  // The flow's install site, on the query's and the unpacking's workers.
  std::wstring ChooseInstallPath() override;
  app::GameVersion FileVersion(const std::wstring& exePath) override;
  void PlaceLauncher(const launch::LaunchPaths& paths) override;

  /// A repair asked for by a second start (kMsgRepairAsked); on the user-interface thread.
  void OnRepairAsked();
  /// Sends the close message that ends the launcher; from any thread.
  void EndLauncher();
  /// Opens the login window in front, then hides the download screen; on the session
  /// thread, which serves the login window from then on.
  void OpenLoginWindow();

  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  TamsuSdk::Api mApi;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  ui::CLabelUI* mProgressLabel = nullptr;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  ui::CButtonUI* mFacebookBtn = nullptr;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  ui::CButtonUI* mGroupBtn = nullptr;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  ui::CProgressUI* mProgressBar = nullptr;
  /// The second label: speed and time left of the step that runs.
  ui::CLabelUI* timeLeftLabel_ = nullptr;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  HWND mHwnd = nullptr;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  std::atomic<HWND> mGameHwnd{nullptr};
  /// Paths as the system gives and takes them; narrowed only for debugger lines.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  std::wstring mExePath;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  std::string mDeviceId;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  std::string mUid;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  std::string mLoginToken;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  std::atomic<bool> mRunning{false};
  /// The login window's handle (the window deletes itself); on the session thread.
  HWND loginWindow_ = nullptr;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  std::wstring mLauncherPath;

  app::UiThreadQueue uiQueue_;
  app::SessionThread session_;
  /// kind * 1000 + step of the progress last handed to the screen, -1 for none.
  std::atomic<int> shownProgress_{-1};
  // The flow's parts, then the flow.
  app::ApiPackageService service_;
  app::SdkDownloader downloader_;
  app::SevenZipUnpacker unpacker_;
  app::RemotePackageReader reader_;
  app::SleepingClock clock_;
  app::LaunchFlow flow_;
  app::GameSession game_;
};
