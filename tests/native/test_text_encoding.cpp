// Text conversions between UTF-8, the Chinese ANSI code page and wide text.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/text_encoding.h"

namespace {

TEST(TextEncoding, ChineseRoundTripsThroughCodePage936) {
  const std::string utf8 = "微端正在运行";
  const std::string gbk = "\xce\xa2\xb6\xcb\xd5\xfd\xd4\xda\xd4\xcb\xd0\xd0";
  const std::wstring wide = platform::Utf8ToWide(platform::Utf8Text(utf8));
  EXPECT_EQ(wide.size(), 6u);
  EXPECT_EQ(platform::WideToGbk(wide).Bytes(), gbk);
  EXPECT_EQ(platform::GbkToWide(platform::Gbk936Text(gbk)), wide);
  EXPECT_EQ(platform::WideToUtf8(wide).Bytes(), utf8);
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

namespace {

// The text rule's edges: what a debugger line shows of a path, and what the exact
// conversions refuse. The ANSI code page is 936 natively, as on the target systems.
TEST(TextEncoding, DisplayTextShowsWhatTheCodePageCannotWriteAsOneQuestionMarkEach) {
  const struct {
    const char* name;
    std::wstring wide;
    std::string shown;
  } cases[] = {
      {"empty", L"", ""},
      {"ascii", L"C:\\a b#1", "C:\\a b#1"},
      {"chinese, in the code page", L"\u5f20\u4e09", "\xd5\xc5\xc8\xfd"},
      {"hangul, outside it", L"\ud55c\uad6d", "??"},
      {"accented latin outside the code page: no look-alike", L"K\u00f6ln", "K?ln"},
      // A character beyond the basic plane (a surrogate pair in UTF-16).
      {"beyond the basic plane", L"a\U00020000b", "a?b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::DisplayText(c.wide).Bytes(), c.shown) << c.name;
    bool exact = false;
    const std::string ansi = platform::WideToAnsi(c.wide, &exact).Bytes();
    // Exact conversion either gives the same bytes or refuses: never a "?" in a path.
    EXPECT_EQ(exact, ansi == c.shown && c.shown.find('?') == std::string::npos) << c.name;
    if (!exact) {
      EXPECT_TRUE(ansi.empty()) << c.name;
    }
  }
  // UTF-8 text (the unpacking's messages) reaches a debugger line in the same code page;
  // bytes that are not UTF-8 are shown as they are rather than dropped.
  EXPECT_EQ(platform::Utf8DisplayText("Cannot open C:\\\xe5\xbc\xa0\\\xed\x95\x9c.pak"),
            "Cannot open C:\\\xd5\xc5\\?.pak");
  EXPECT_EQ(platform::Utf8DisplayText("raw \xff\xfe"), "raw \xff\xfe");
  EXPECT_EQ(platform::Utf8DisplayText(""), "");
}

// The kinds' own pieces: numbers join any kind, code page 936 text reaches a debugger line
// through its conversion (natively the ANSI code page is 936 as well: the same bytes).
TEST(TextEncoding, NumbersAndCodePage936ForDebuggerLines) {
  EXPECT_EQ("exit code " + platform::Decimal(-1), "exit code -1");
  EXPECT_EQ(platform::Decimal(std::uint64_t{1} << 40), "1099511627776");
  EXPECT_EQ(platform::Hex(0x8007000Eu, 8), "0x8007000E");
  EXPECT_EQ(platform::Hex(0x5, 2), "0x05");
  EXPECT_EQ(platform::Hex(0x12345, 2), "0x12345");
  EXPECT_EQ(platform::GbkDisplayText(platform::Gbk936Text("\xd6\xa7\xb8\xb6 ok")),
            "\xd6\xa7\xb8\xb6 ok");
  const platform::AnsiText line = "pay_url: " + platform::GbkDisplayText(platform::Gbk936Text("a"));
  EXPECT_EQ(line, "pay_url: a");
}

TEST(TextEncoding, PathsRoundTripThroughUtf8Exactly) {
  const std::wstring path = L"C:\\\u5f20\\\ud55c\\\u0416\\a b#\U00020000";
  EXPECT_EQ(platform::Utf8ToWide(platform::WideToUtf8(path)), path);
}

}  // namespace
