// The game session: once the player is signed in, the channel server, the game process,
// the watchers that find the game's window and follow its process, and the game's
// messages (pay windows, exit). The main window owns it and hears of the channel through
// the callbacks it gave at construction; the session ends the launcher through
// `endLauncher` when the game is gone.
//
// Threads: `Start` runs on the session thread (inside the login's script call); the
// window watcher and the process watcher run on threads of their own started by `Start`;
// `OnChannelOpened` and `OnGameMessage` run on the channel server's thread; pay windows run
// on the session thread, posted to it. `ReleaseGameWindow` and `StopChannel` run on the
// user-interface thread as the launcher closes. Values shared between these threads are
// atomics; the game's process id is written before the watchers start.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include <asio/ip/tcp.hpp>

#include "app/session_thread.h"
#include "channel/handshake_rule.h"
#include "platform/text_encoding.h"
#include "platform/win32_owners.h"

namespace app {

/// What the session needs from the window that owns it. Every callable must be set.
struct GameSessionCallbacks {
  /// The channel server's three events, installed as its callbacks when the session
  /// starts; run on the channel server's thread.
  std::function<void()> channelOpened;
  std::function<void(platform::Gbk936Text message)> channelMessage;
  std::function<void()> channelClosed;
  /// The body of the game window watcher's thread.
  std::function<void()> watchGameWindow;
  /// Ends the launcher (the close message to the main window); from any thread.
  std::function<void()> endLauncher;
};

class GameSession {
 public:
  /// `gameWindow` is where the game's top-level window is kept once found, `running` stays
  /// set while the launcher lives, and pay windows run on `session`; all three outlive
  /// the session.
  GameSession(std::atomic<HWND>& gameWindow, const std::atomic<bool>& running,
              SessionThread& session, GameSessionCallbacks callbacks);
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;

  /// Takes the channel's port, starts its server, then the game `exePath` with
  /// `commandLine` in the game's own folder, and the watchers. `promptOwner` (the login
  /// window) owns the system's prompt of a game that asks for elevation. False, with the
  /// reason written to the debugger output, when the game was not started.
  bool Start(const std::wstring& exePath, const std::wstring& commandLine, HWND promptOwner);
  /// Keeps the game's window in `gameWindow` while the launcher runs: searches until a
  /// window of the game's processes is found, then rests.
  void WatchWindow();
  /// A channel connection opened: the session now lasts until it closes.
  void OnChannelOpened();
  /// Acts on a game message: a pay request opens a pay window on the session thread (the
  /// channel goes on reading meanwhile), the game's exit ends the launcher.
  void OnGameMessage(const platform::Gbk936Text& message);
  /// Gives the game's window its input back if a pay window still holds it.
  void ReleaseGameWindow();
  /// Stops the channel server's event loop; safe before it ever ran and more than once.
  void StopChannel();

 private:
  /// Waits for the game process to end, then ends the launcher unless the game goes on
  /// through a process it started (a bootstrapper's client); owns `process`. On the game
  /// process watcher.
  void WatchProcess(platform::KernelHandle process);
  /// After the game's process `ended` ended: waits up to the grace period for the game to
  /// go on. The process of a game window that appeared (to be waited for);
  /// INVALID_HANDLE_VALUE when a channel connection opened (its close ends the launcher)
  /// or the launcher is ending; null when nothing came.
  HANDLE WaitForGameToGoOn(DWORD ended);
  /// Which process dialled the channel from `peer` to `local`: one of the game's (the
  /// started process and those it started), another, or unknown where the system does
  /// not say. On the channel server's thread.
  TamsuSdk::PeerOwnerAnswer OwnerOfPeer(const asio::ip::tcp::endpoint& peer,
                                        const asio::ip::tcp::endpoint& local) const;
  /// Runs a pay window for `url` modally over the game's window; on the session thread.
  void OpenPayWindow(const platform::Gbk936Text& url);

  std::atomic<HWND>& gameWindow_;
  const std::atomic<bool>& running_;
  SessionThread& session_;
  const GameSessionCallbacks callbacks_;
  /// The started game's process id; written before the watchers start.
  std::atomic<DWORD> gameProcessId_{0};
  /// The window a pay window is open over (disabled by it), else null.
  std::atomic<HWND> payOwner_{nullptr};
  /// A game channel connection has opened (from the game or the client it started).
  std::atomic<bool> channelOpened_{false};
  /// The debugger output has said that the system's TCP table cannot be read.
  mutable std::atomic<bool> tableFailureTold_{false};
};

}  // namespace app
