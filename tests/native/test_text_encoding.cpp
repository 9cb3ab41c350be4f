// Text conversions between UTF-8, the Chinese ANSI code page and wide text.
#include <gtest/gtest.h>

#include "platform/text_encoding.h"

namespace {

TEST(TextEncoding, ChineseRoundTripsThroughCodePage936) {
  const std::string utf8 = "微端正在运行";
  const std::string gbk = "\xce\xa2\xb6\xcb\xd5\xfd\xd4\xda\xd4\xcb\xd0\xd0";
  const std::wstring wide = platform::Utf8ToWide(utf8);
  EXPECT_EQ(wide.size(), 6u);
  EXPECT_EQ(platform::FromWide(wide, platform::kCodePageGbk), gbk);
  EXPECT_EQ(platform::ToWide(gbk, platform::kCodePageGbk), wide);
  EXPECT_EQ(platform::WideToUtf8(wide), utf8);
}

TEST(TextEncoding, InvalidInputFails) {
  bool ok = true;
  EXPECT_TRUE(platform::ToWide("\xff\xfe", platform::kCodePageUtf8, &ok).empty());
  EXPECT_FALSE(ok);
  // Beyond U+10FFFF, and a surrogate: not UTF-8, as Windows decides too.
  for (const char* bad : {"a\xf4\x90\x80\x80", "\xed\xa0\x80"}) {
    ok = true;
    EXPECT_TRUE(platform::ToWide(bad, platform::kCodePageUtf8, &ok).empty()) << bad;
    EXPECT_FALSE(ok) << bad;
  }
  ok = true;
  // U+0E01 (Thai) has no code in code page 936.
  EXPECT_TRUE(platform::FromWide(L"\u0e01", platform::kCodePageGbk, &ok).empty());
  EXPECT_FALSE(ok);
  EXPECT_TRUE(platform::ToWide("", platform::kCodePageUtf8, &ok).empty());
  EXPECT_TRUE(ok);
}

}  // namespace
