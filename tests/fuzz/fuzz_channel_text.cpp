// The channel's conversion of a game's message bytes: UTF-8 to code page 936, and the
// hex dump of data messages.
#include <cstddef>
#include <cstdint>
#include <string>

#include "channel/channel_text.h"
#include "fuzz_support.h"
#include "platform/text_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string text = "stale";
  switch (TamsuSdk::Utf8ToCodePage936(bytes, &text)) {
    case TamsuSdk::TextConversion::kOk: {
      // Nothing replaced or dropped: the code page 936 text reads back as the same
      // characters the game sent.
      bool ok = false;
      const std::wstring sent = platform::ToWide(bytes, platform::kCodePageUtf8, &ok);
      FUZZ_CHECK(ok);
      FUZZ_CHECK(platform::ToWide(text, platform::kCodePageGbk) == sent);
      FUZZ_CHECK(text.empty() == bytes.empty());
      break;
    }
    case TamsuSdk::TextConversion::kInvalidUtf8:
    case TamsuSdk::TextConversion::kNotEncodable:
      FUZZ_CHECK(text.empty());
      break;
  }
  const std::string dump = TamsuSdk::HexDump(bytes);
  FUZZ_CHECK(dump.size() == 3 * bytes.size());
  return 0;
}
