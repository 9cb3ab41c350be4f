// The channel's conversion of a game's message bytes: UTF-8 to code page 936, and the
// hex dump of data messages. The conversion is judged against rules written out here,
// not against the system conversions it is built on: which bytes are UTF-8 (RFC 3629),
// and that code page 936 text holds one character for each one sent.
#include <cstddef>
#include <cstdint>
#include <string>

#include "channel/channel_text.h"
#include "fuzz_support.h"

namespace {

// The number of characters of well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF), or -1 when `bytes` is not UTF-8.
long Utf8Characters(const std::string& bytes) {
  long count = 0;
  for (size_t i = 0; i < bytes.size(); ++count) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    size_t length = 0;
    unsigned long code = 0;
    if (lead < 0x80) {
      length = 1;
      code = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
    } else {
      return -1;
    }
    if (i + length > bytes.size()) return -1;
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return -1;
      code = (code << 6) | (next & 0x3F);
    }
    const unsigned long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return -1;
    }
    i += length;
  }
  return count;
}

// The number of characters of code page 936 text: a byte below 0x80 alone, a lead byte
// 0x81-0xFE with a trail byte 0x40-0xFE other than 0x7F; -1 for anything else.
long Gbk936Characters(const std::string& text) {
  long count = 0;
  for (size_t i = 0; i < text.size(); ++count) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    if (lead < 0x81 || lead > 0xFE || i + 1 >= text.size()) return -1;
    const unsigned char trail = static_cast<unsigned char>(text[i + 1]);
    if (trail < 0x40 || trail > 0xFE || trail == 0x7F) return -1;
    i += 2;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const long characters = Utf8Characters(bytes);
  platform::Gbk936Text converted("stale");
  const TamsuSdk::TextConversion result =
      TamsuSdk::Utf8ToCodePage936(platform::Utf8Text(bytes), &converted);
  const std::string& text = converted.Bytes();
  switch (result) {
    case TamsuSdk::TextConversion::kOk:
      FUZZ_CHECK(characters >= 0);
      // One character for each one sent.
      FUZZ_CHECK(Gbk936Characters(text) == characters);
      // Pure ASCII (every byte one character; also the empty text) passes through.
      if (Gbk936Characters(bytes) == static_cast<long>(bytes.size())) FUZZ_CHECK(text == bytes);
      break;
    case TamsuSdk::TextConversion::kInvalidUtf8:
      FUZZ_CHECK(characters < 0);
      FUZZ_CHECK(text.empty());
      break;
    case TamsuSdk::TextConversion::kNotEncodable:
      FUZZ_CHECK(characters > 0);  // valid, but a character code page 936 lacks
      FUZZ_CHECK(text.empty());
      break;
  }
  // Each byte as two upper-case hex digits and a space.
  const std::string dump = TamsuSdk::HexDump(bytes);
  FUZZ_CHECK(dump.size() == 3 * bytes.size());
  const char digits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    FUZZ_CHECK(dump[3 * i] == digits[b >> 4] && dump[3 * i + 1] == digits[b & 0xF] &&
               dump[3 * i + 2] == ' ');
  }
  return 0;
}
