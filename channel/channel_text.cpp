#include "channel/channel_text.h"

#include "platform/text_encoding.h"

namespace TamsuSdk {

TextConversion Utf8ToCodePage936(const platform::Utf8Text& utf8, platform::Gbk936Text* out) {
  *out = {};
  bool ok = false;
  const std::wstring wide = platform::Utf8ToWide(utf8, &ok);
  if (!ok) return TextConversion::kInvalidUtf8;
  platform::Gbk936Text encoded = platform::WideToGbk(wide, &ok);
  // Windows may map a character it has no code for to a look-alike ("best fit") without
  // reporting it; only text that decodes back to the same characters counts as encoded.
  if (!ok || platform::GbkToWide(encoded) != wide) {
    return TextConversion::kNotEncodable;
  }
  *out = std::move(encoded);
  return TextConversion::kOk;
}

std::string HexDump(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string dump;
  dump.reserve(bytes.size() * 3);
  for (unsigned char byte : bytes) {
    dump += kDigits[byte >> 4];
    dump += kDigits[byte & 0x0f];
    dump += ' ';
  }
  return dump;
}

}  // namespace TamsuSdk
