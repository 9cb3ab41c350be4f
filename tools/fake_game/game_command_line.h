// The keys the launcher puts on the game's command line: after the executable's path and
// one space, a comma-separated list of key!=!value items (web_socket, uid, login_token,
// device). The stand-in game also reads an optional "actions" key of its own.
#pragma once

#include <map>
#include <string>

namespace fake_game {

/// The key!=!value items of `commandLine`, from the first "web_socket!=!" on. Items
/// without the separator are skipped; a value runs to the next comma.
std::map<std::wstring, std::wstring> ParseGameKeys(const std::wstring& commandLine);

}  // namespace fake_game
