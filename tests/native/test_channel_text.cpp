// The text a game message becomes before it reaches the launcher's owner: UTF-8 text in
// code page 936, data as a hex dump. Built natively and for Windows, where the system's
// own conversions are used.
#include <gtest/gtest.h>

#include <string>

#include "channel/channel_text.h"

namespace {

using TamsuSdk::TextConversion;

struct ConversionCase {
  const char* name;
  std::string utf8;
  TextConversion result;
  std::string cp936;
};

TEST(ChannelText, Utf8ToCodePage936) {
  const ConversionCase cases[] = {
      {"ascii json unchanged", R"({"cmd":"game_exit"})", TextConversion::kOk,
       R"({"cmd":"game_exit"})"},
      {"empty", "", TextConversion::kOk, ""},
      {"chinese", "\xe6\x94\xaf\xe4\xbb\x98\xe7\xaa\x97\xe5\x8f\xa3",  // 支付窗口
       TextConversion::kOk, "\xd6\xa7\xb8\xb6\xb4\xb0\xbf\xda"},
      {"embedded nul kept", std::string("a\0b", 3), TextConversion::kOk, std::string("a\0b", 3)},
      {"stray continuation byte", "a\x80", TextConversion::kInvalidUtf8, ""},
      {"truncated sequence", "\xe6\x94", TextConversion::kInvalidUtf8, ""},
      {"overlong slash", "\xc0\xaf", TextConversion::kInvalidUtf8, ""},
      {"encoded surrogate", "\xed\xa0\x80", TextConversion::kInvalidUtf8, ""},
      {"not utf-8 at all (gbk bytes)", "\xd6\xa7\xb8\xb6", TextConversion::kInvalidUtf8, ""},
      {"thai", "\xe0\xb8\x81", TextConversion::kNotEncodable, ""},
      {"emoji", "ok \xf0\x9f\x98\x80", TextConversion::kNotEncodable, ""},
      // Latin letters with no code in 936 that a best-fit table would turn into plain
      // letters (A with macron is in 936 only in lower case).
      {"capital a with macron", "\xc4\x80", TextConversion::kNotEncodable, ""},
      {"o with stroke", "\xc3\xb8", TextConversion::kNotEncodable, ""},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Gbk936Text out("left over");
    EXPECT_EQ(TamsuSdk::Utf8ToCodePage936(platform::Utf8Text(c.utf8), &out), c.result);
    EXPECT_EQ(out.Bytes(), c.cp936);
  }
}

TEST(ChannelText, HexDumpGivesUpperCaseDigitsEachFollowedBySpace) {
  const struct {
    std::string bytes;
    std::string dump;
  } cases[] = {
      {"AB", "41 42 "},
      {"", ""},
      {std::string("\x00\xff\x7f\x80\x0a", 5), "00 FF 7F 80 0A "},
  };
  for (const auto& c : cases) EXPECT_EQ(TamsuSdk::HexDump(c.bytes), c.dump);
}

}  // namespace
