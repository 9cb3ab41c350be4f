// The launcher's composition root: it owns the platform's client, the launch flow with
// its parts, the session thread, the login and the game session, and binds every report
// to its one consumer, here and once. The main window (app/main_window.h) is its view:
// the download screen, shown through DownloadScreen, whose fixed entry points hand on to
// the parts owned here.
//
// The launcher's threads. Every one but the first is started through
// platform::StartDetachedThread and never waited for.
// - User interface: started by the process (main.cpp); owns the main window and its
//   controls; the screen's updates reach it through the window's queue, the close
//   message is sent to it (End runs there).
// - Package query: started by Api::getBrisolGamePackage (sdk/), at Start and by the flow
//   after a pause; one signed POST; its answer or failure goes to the flow, which chooses
//   the road (and, after a failure, waits out the pause and starts the next query).
// - Download: started by the flow after the query's answer; writes the archive; every
//   report goes to the flow (which waits out a failure's pause there).
// - Unpacking: started by the flow after the download; writes the game folder, then the
//   flow places the launcher copy and the shortcuts; every report goes to the flow. A
//   repair from a package fetched whole runs on this thread too.
// - Repair: started by the flow on the up-to-date road when the check finds damage;
//   reads the package at its link in byte ranges and writes the damaged files
//   (app/remote_package_win32.h); every report goes to the flow, which opens the login.
// - Session: started once the package query answered, or by the first login
//   (app/session_thread.h); while the download runs it does the login window's first
//   work ahead; runs the login window (its callbacks come here) and then every pay
//   window (each deletes itself when it goes).
// - Channel server: started by StartGame; owns the WebSocket server; the game's messages
//   go to the game session on it.
// - Game process watcher and game window watcher: started by StartGame (the session's).
//
// Values shared between threads are atomics (the game session's, the flow's) or written
// before the threads that read them start: the launcher's path and the device id before
// the first query (Prepare), mExePath before the login window is posted to the session
// thread, mUid and mLoginToken on the session thread before StartGame starts the game's
// threads.
#pragma once

#include <string>

#include "app/game_session.h"
#include "app/launch_flow.h"
#include "app/launch_parts.h"
#include "app/launch_parts_win32.h"
#include "app/remote_package_win32.h"
#include "app/session_thread.h"
#include "platform/text_encoding.h"
#include "platform/win_types.h"
#include "sdk/api.h"

namespace app {

/// The download screen: the flow's view (its label, bar and second label, drawn from
/// any worker) and the window the launcher hides and closes.
class DownloadScreen : public LaunchView {
 public:
  /// The screen's window: the owner of the system's dialogs, the window hidden for the
  /// login and the game, and the one whose close ends the launcher. Null before it exists.
  virtual HWND Window() const = 0;
};

class Launcher : private LoginHandOff {
 public:
  /// `screen` outlives the launcher; the flow draws on it directly.
  explicit Launcher(DownloadScreen& screen);
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  /// Asks for the full check of the game's files before the login (the repair shortcut);
  /// before Start, or from a second start while this one runs.
  void RequestFullCheck() { flow_.RequestFullCheck(); }
  /// The screen's window exists: reads the launcher's own path and the device id. On the
  /// user-interface thread, before Start.
  void Prepare();
  /// Starts the package query (the screen's first showing); on the user-interface thread.
  void Start();
  /// The launcher closes (the close message, on the user-interface thread): the game's
  /// window gets its input back, the watchers and the channel stop.
  void End();
  /// Sends the close message that ends the launcher; from any thread.
  void Close();

  /// The platform named the current package: the login window's thread does its first
  /// work ahead, and the flow takes a road. On the query's worker.
  void OnPackageAnswer(const TamsuSdk::PackageAnswer& answer);

  // The parts, for the main window's fixed entry points.
  TamsuSdk::Api& Api() { return api_; }
  LaunchFlow& Flow() { return flow_; }
  GameSession& Game() { return game_; }

  // --- The login and the game (the window's fixed entry points hand on to these) ------
  /// Has the session thread open the login window in front, then hide the download
  /// screen (a launcher window is in front all along); from the flow's workers.
  void ShowLoginWindow();
  /// The login window closed without a player: the launcher ends. On the session thread.
  void OnLoginWindowClosed();
  /// The login page's reply (its JSON); on the session thread, inside the page's script
  /// call. A player: the game starts; anything else ends the launcher.
  void OnLoginReply(const platform::Utf8Text& loginJson);
  /// Starts the game session with the signed-in player and hides; on the session thread.
  void StartGame();

  const std::string& DeviceId() const { return mDeviceId; }
  const std::wstring& LauncherPath() const { return mLauncherPath; }

 private:
  // Where the flow ends.
  void ShowLogin(const launch::LaunchPaths& paths) override;

  /// Opens the login window in front, then hides the download screen; on the session
  /// thread, which serves the login window from then on.
  void OpenLoginWindow();

  DownloadScreen& screen_;

  // The launcher's fixed names, kept with the work that uses them.
  /// The game's executable; paths as the system gives and takes them.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  std::wstring mExePath;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  std::wstring mLauncherPath;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  std::string mDeviceId;
  /// The signed-in player, as the login page sent it.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  platform::Utf8Text mUid;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  platform::Utf8Text mLoginToken;
  /// The login window's handle (the window deletes itself); on the session thread.
  HWND loginWindow_ = nullptr;

  TamsuSdk::Api api_;
  SessionThread session_;
  // The flow's parts, then the flow, then the game session.
  ApiPackageService service_;
  SdkDownloader downloader_;
  SevenZipUnpacker unpacker_;
  RemotePackageReader reader_;
  MachineInstallSite site_;
  SleepingClock clock_;
  LaunchFlow flow_;
  GameSession game_;
};

}  // namespace app
