#include "game_actions.h"

#include <cstdio>

#include "platform/text_encoding.h"

namespace fake_game {
namespace {

std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  // The byte is read as unsigned so that bytes of 0x80 and above cannot come out negative and be
  // taken for control characters.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      quoted += escape;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "\"";
}

}  // namespace

std::vector<GameAction> ParseGameActions(const std::wstring& script, std::wstring* error) {
  struct Verb {
    const wchar_t* name;
    GameAction::Kind kind;
    bool takesArgument;
  };
  static const Verb kVerbs[] = {
      {L"pay", GameAction::kPay, true},      {L"exit", GameAction::kExit, false},
      {L"text", GameAction::kText, true},    {L"wait", GameAction::kWait, true},
      {L"paid", GameAction::kPaid, false},   {L"modal", GameAction::kModal, false},
      {L"close", GameAction::kClose, false}, {L"drop", GameAction::kDrop, false},
      {L"quit", GameAction::kQuit, false},
  };
  std::vector<GameAction> actions;
  error->clear();
  size_t pos = 0;
  while (pos < script.size()) {
    size_t end = script.find(L';', pos);
    if (end == std::wstring::npos) end = script.size();
    const std::wstring item = script.substr(pos, end - pos);
    // With no ';' left, pos goes one past the end and the loop stops. For example, "pay=x;;exit"
    // gives "pay=x", then an empty item that is skipped, then "exit".
    pos = end + 1;
    if (item.empty()) continue;
    const size_t equals = item.find(L'=');
    const std::wstring name = item.substr(0, equals);
    // Without '=', name is the whole item. So "exit=1" matches no verb, while "wait=" matches with
    // an empty argument.
    const bool hasArgument = equals != std::wstring::npos;
    bool known = false;
    for (const Verb& verb : kVerbs) {
      if (name == verb.name && hasArgument == verb.takesArgument) {
        actions.push_back({verb.kind, hasArgument
                                          ? platform::WideToUtf8(item.substr(equals + 1)).Bytes()
                                          : std::string()});
        known = true;
        break;
      }
    }
    // The actions parsed before the unknown item are still returned alongside the error.
    if (!known) {
      *error = item;
      break;
    }
  }
  return actions;
}

std::string PayMessage(const std::string& url) {
  return "{\"cmd\":\"pay\",\"param\":{\"url\":" + JsonString(url) + "}}";
}

std::string ExitMessage() { return "{\"cmd\":\"game_exit\"}"; }

}  // namespace fake_game
