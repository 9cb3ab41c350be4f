// The game session: once the player is signed in, the channel server, the game process,
// the watchers that find the game's window and follow its process, and the game's
// messages (pay windows, exit). The launcher (app/launcher.h) owns it; the channel's
// events come straight here, and the session ends the launcher through `endLauncher`
// when the game is gone.
//
// Threads: `Start` runs on the session thread (inside the login's script call); the
// window watcher and the process watcher run on threads of their own started by `Start`;
// the channel's three events run on the channel server's thread; pay windows run on the
// session thread, posted to it. `End` runs on the user-interface thread as the launcher
// closes. Values shared between these threads are the session's own atomics; the game's
// process id is written before the watchers start.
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

class GameSession {
 public:
  /// Pay windows run on `session`, which outlives the session. `endLauncher` ends the
  /// launcher (the close message to the main window); called from any thread.
  GameSession(SessionThread& session, std::function<void()> endLauncher);
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;

  /// Takes the channel's port, starts its server, then the game `exePath` with
  /// `commandLine` in the game's own folder, and the watchers. `promptOwner` (the login
  /// window) owns the system's prompt of a game that asks for elevation. False, with the
  /// reason written to the debugger output, when the game was not started.
  bool Start(const std::wstring& exePath, const std::wstring& commandLine, HWND promptOwner);
  /// Keeps the game's window in GameWindow() while the launcher runs: searches until a
  /// window of the game's processes is found, then rests. The window watcher's body.
  void WatchWindow();
  /// A channel connection opened: the session now lasts until it closes.
  void OnChannelOpened();
  /// Acts on a game message: a pay request opens a pay window on the session thread (the
  /// channel goes on reading meanwhile), the game's exit ends the launcher.
  void OnGameMessage(const platform::Gbk936Text& message);
  /// The channel connection closed: the launcher ends.
  void OnChannelClosed();
  /// The launcher closes: gives the game's window its input back if a pay window still
  /// holds it, stops the watchers and the channel server's event loop. Safe before the
  /// session ever started and more than once.
  void End();

  /// The game's top-level window once found, else null.
  std::atomic<HWND>& GameWindow() { return gameWindow_; }
  /// Set while the launcher lives.
  std::atomic<bool>& Running() { return running_; }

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

  SessionThread& session_;
  const std::function<void()> endLauncher_;
  std::atomic<HWND> gameWindow_{nullptr};
  std::atomic<bool> running_{true};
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
