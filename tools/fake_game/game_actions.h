// What the stand-in game does once it is connected, as a script a test or a demo gives it
// (its "actions" key, or the MARVANE_GAME_ACTIONS environment variable, which a game
// started by the launcher inherits): items separated by ';', run in order:
//
//   pay=<url>    send {"cmd":"pay","param":{"url":<url>}}
//   exit         send {"cmd":"game_exit"}
//   text=<text>  send <text> as it is (UTF-8)
//   wait=<ms>    pause
//   paid         pause until a pay window over the game's window has come and gone (the
//                window was disabled and takes input again), as a game waits for the payment
//   modal        pause until a pay window is over the game's window (the window is
//                disabled), then log "a pay window is over the game"
//   close        close the connection with a WebSocket close handshake
//   drop         end the TCP connection without a close handshake
//   quit         close the window and end the process
#pragma once

#include <string>
#include <vector>

namespace fake_game {

struct GameAction {
  enum Kind { kPay, kExit, kText, kWait, kPaid, kModal, kClose, kDrop, kQuit };
  Kind kind;
  std::string argument;  // UTF-8: the address, the text or the milliseconds
};

/// Parses a script; an item it does not know stops parsing and is named in *error.
std::vector<GameAction> ParseGameActions(const std::wstring& script, std::wstring* error);

/// The game's messages as the launcher expects them: JSON objects in UTF-8.
std::string PayMessage(const std::string& url);
std::string ExitMessage();

}  // namespace fake_game
