// The narrow text a game message becomes before it is handed on: text messages move from
// UTF-8 to code page 936 (the Chinese code page the rest of the launcher works in), data
// messages become a hex dump.
#pragma once

#include <string>

#include "platform/text_encoding.h"

namespace TamsuSdk {

/// How a UTF-8 text fared on its way to code page 936.
enum class TextConversion {
  kOk,
  kInvalidUtf8,   // the bytes are not UTF-8
  kNotEncodable,  // a character has no code in code page 936
};

/// Re-encodes the UTF-8 text `utf8` in code page 936 into *out. On failure *out is empty:
/// no character is replaced or dropped silently.
TextConversion Utf8ToCodePage936(const platform::Utf8Text& utf8, platform::Gbk936Text* out);

/// Every byte as two upper-case hex digits followed by one space: "AB" gives "41 42 ".
std::string HexDump(const std::string& bytes);

}  // namespace TamsuSdk
