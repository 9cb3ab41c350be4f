// The launcher's main window: the 800 x 400 download screen and the owner of the launch
// flow (package query, download, unpacking, placement, login, game). Its members are
// defined in several files by concern: main_window.cpp (skin, controls, buttons,
// closing), launch_flow.cpp (query answer, download and unpack callbacks, login
// hand-off), placement.cpp (launcher copy and shortcut), game_session.cpp (game start,
// window watcher, game channel).
//
// The launcher's threads (every one but the first is started through
// platform::StartDetachedThread and never waited for):
//
// | thread              | started by                      | owns, does                          |
// work reaches it            |
// |---------------------|---------------------------------|-------------------------------------|----------------------------|
// | user interface      | the process (main.cpp)          | this window and its controls        |
// mUiQueue (app/ui_thread.h) | | request             | the package query (sdk/)        | one signed
// POST, its callbacks      | started with its data      | | download            |
// OnGetGameSuccCallback           | the archive file, progress callbacks| started with its data |
// | unpacking           | OnDownloadSucc                  | the game folder, unpack callbacks,  |
// started with its data      | |                     |                                 | the
// launcher copy and shortcut      |                            | | session             | the first
// ShowLoginWindow       | the login window, every pay window  | mSession (app/session_thread.h) |
// | channel server      | StartGame                       | the WebSocket server, game messages |
// the game's connection      | | game process watcher| StartGame                       | the game's
// process handle           | its end ends the launcher  | | game window watcher | StartGame |
// mGameHwnd                           | polls                      |
//
// Values shared between threads are atomics (mGameHwnd, mGameProcessId, mPayOwner,
// mRunning, mChannelOpened, mQueryFailures, mRoundFailures, mShownProgress) or written
// before the threads that read them start: mExePath, mDeviceId and mRoad before the
// download and the login, mUid and mLoginToken on the session thread before StartGame
// starts the game's threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "app/launch_rules.h"
#include "app/session_thread.h"
#include "app/ui_thread.h"
#include "platform/win_types.h"
#include "sdk/api.h"
#include "ui/label.h"
#include "ui/window_impl_base.h"

class LoginWindow;

class QuavGameLauncherBrisol : public ui::WindowImplBase {
 public:
  QuavGameLauncherBrisol();

  void OnSkinLoaded() override;
  void Notify(ui::NotifyMsg& msg) override;

  bool IsRunning() const { return mRunning; }
  const std::string& DeviceId() const { return mDeviceId; }

  // --- Launch flow (launch_flow.cpp); each runs on the thread of its producer ---------
  void OnGetGameSuccCallback(std::string versionName, bool updatesAllowed, std::string packageLink,
                             std::string updatePackageLink);
  void OnGetGameFailCallback(std::string message);
  /// The file version of an executable as "a.b.c.d", or "" without one.
  std::string GetFileVersion(const std::string& path);
  void OnDownloadStart(std::int64_t localFileLength, std::int64_t fileTotalLength);
  void OnDownloadProgress(double percent, double total, double done, double speed);
  void OnDownloadSucc(std::string archivePath);
  void OnUnzipProgress(double fraction);
  void OnUnzipSucc(std::wstring archivePath);
  void OnUnzipFail(std::wstring archivePath, std::string message);
  /// The unpacking could not write the game's files (system error `error`).
  void OnUnzipWriteFail(std::wstring archivePath, std::string message, std::uint32_t error);
  /// Hides the download screen and has the session thread open the login window; from
  /// the query's or the unpacking's worker.
  void ShowLoginWindow();
  /// On the session thread (the login window's callbacks).
  void onLoginWindowClose();
  void onLoginSucc(std::string loginJson);

  // --- Placement (placement.cpp), on the extraction's worker thread -------------------
  void CopyLauncher();
  void CreateDesktopShortcut();

  // --- Game session (game_session.cpp) ------------------------------------------------
  /// On the session thread, after the login.
  void StartGame();
  /// On the game window watcher.
  void WatchGameWindow();
  /// Waits for the game process to end, then ends the launcher unless the game goes on
  /// through a process it started (a bootstrapper's client); owns `process`. On the game
  /// process watcher.
  void WatchGameProcess(HANDLE process);
  /// The channel's callbacks, on the channel server's thread; a pay request is handed to
  /// the session thread.
  void OnWebSocketMessageCallback(std::string message);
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
  /// Queue slots of the progress display: only the latest value is drawn.
  static constexpr int kProgressSlot = 1;

  /// Stops the local channel server's event loop; safe before it ever ran.
  void StopChannelServer();
  /// The install path, chosen once and remembered.
  std::string InstallPath();
  /// Shows `text` and `step` (0..100) on the download screen, from any thread; a value
  /// already on screen is not sent again.
  void ShowProgress(int kind, int step, std::wstring text);
  /// Deletes the downloaded archive and logs the outcome.
  void DeleteArchive(const std::wstring& archivePath);
  /// Starts the download of `url` (the package of `road`) into the archive file with this
  /// window's callbacks.
  void StartPackageDownload(const std::string& url, const std::string& archivePath,
                            launch::Road road);
  /// A round (download and unpacking) failed for `why`: logs it, pauses (longer after
  /// each failed round in a row) and asks the platform again. On the failing worker.
  void RetryRound(const std::string& why);
  /// After the game's process `ended` ended: waits up to the grace period for the game to go on.
  /// The process of a game window that appeared (to be waited for); INVALID_HANDLE_VALUE
  /// when a channel connection opened (its close ends the launcher) or the launcher is
  /// ending; null when nothing came. On the game process watcher.
  HANDLE WaitForGameToGoOn(DWORD ended);
  /// Opens the login window; on the session thread, which serves it from then on.
  void OpenLoginWindow();
  /// Runs a pay window for `url` modally over the game's window; on the session thread.
  void OpenPayWindow(const std::string& url);

  TamsuSdk::Api mApi;
  ui::CLabelUI* mProgressLabel = nullptr;
  ui::CButtonUI* mFacebookBtn = nullptr;
  ui::CButtonUI* mGroupBtn = nullptr;
  ui::CProgressUI* mProgressBar = nullptr;
  HWND mHwnd = nullptr;
  std::atomic<HWND> mGameHwnd{nullptr};
  /// The window a pay window is open over (disabled by it), else null.
  std::atomic<HWND> mPayOwner{nullptr};
  /// The started game's process id; written before the window watcher starts.
  std::atomic<DWORD> mGameProcessId{0};
  std::string mExePath;
  std::string mDeviceId;
  std::string mUid;
  std::string mLoginToken;
  std::atomic<bool> mRunning{false};
  /// A game channel connection has opened (from the game or the client it started).
  std::atomic<bool> mChannelOpened{false};
  /// Package queries failed (or refused) in a row since a road was last taken; the
  /// pauses before asking again grow with it.
  std::atomic<int> mQueryFailures{0};
  /// Rounds failed in a row after a road was taken (a download that cannot be had, a
  /// damaged package); reset by a finished unpacking.
  std::atomic<int> mRoundFailures{0};
  /// The road of the download in progress; written before its thread starts.
  launch::Road mRoad = launch::Road::kFullPackage;
  LoginWindow* mLoginWindow = nullptr;
  std::string mLauncherPath;

  app::UiThreadQueue mUiQueue;
  app::SessionThread mSession;
  /// kind * 1000 + step of the progress last handed to the screen, -1 for none.
  std::atomic<int> mShownProgress{-1};
};
