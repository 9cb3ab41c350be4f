#include "game_command_line.h"

namespace fake_game {

std::map<std::wstring, std::wstring> ParseGameKeys(const std::wstring& commandLine) {
  static const std::wstring kSeparator = L"!=!";
  std::map<std::wstring, std::wstring> keys;
  // The executable's path comes first, unquoted and possibly with spaces: the list is
  // found by its first key rather than by splitting at spaces.
  size_t pos = commandLine.find(L"web_socket" + kSeparator);
  while (pos != std::wstring::npos && pos < commandLine.size()) {
    size_t end = commandLine.find(L',', pos);
    if (end == std::wstring::npos) end = commandLine.size();
    const std::wstring item = commandLine.substr(pos, end - pos);
    const size_t split = item.find(kSeparator);
    if (split != std::wstring::npos) {
      keys[item.substr(0, split)] = item.substr(split + kSeparator.size());
    }
    pos = end + 1;
  }
  return keys;
}

}  // namespace fake_game
