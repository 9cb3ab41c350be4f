// The settings file's text format: how lines become entries and entries become bytes.
#include <gtest/gtest.h>

#include "state/config_format.h"

namespace {

using state::ConfigMap;

// Each case pairs raw file bytes with the entries they must give; the name only labels a failure.
struct ParseCase {
  const char* name;
  std::string bytes;
  ConfigMap expected;
};

// A line ends at a line feed, and one carriage return just before it is dropped. The line splits
// at its first "=" and nothing is trimmed. Only a "#" in the first column makes a comment, the
// first occurrence of a key wins, and a line without "=" is skipped.
TEST(ConfigFormat, ParsesLinesIntoEntries) {
  const ParseCase cases[] = {
      {"comment and last line without line end", "b=2\r\n#note\r\na=1", {{"a", "1"}, {"b", "2"}}},
      {"empty file", "", {}},
      {"blank lines", "\r\n\r\na=1\r\n\r\n\n", {{"a", "1"}}},
      {"value keeps further equals signs",
       "install_path=D:\\games=x\r\n",
       {{"install_path", "D:\\games=x"}}},
      {"line ending in its first equals sign", "install_path=\r\n", {{"install_path", ""}}},
      {"first of two occurrences wins", "k=1\r\nk=2\r\n", {{"k", "1"}}},
      {"nothing trimmed", " k = v \r\n", {{" k ", " v "}}},
      {"only a leading # comments", "a=#1\r\n #b=2\r\n", {{"a", "#1"}, {" #b", "2"}}},
      {"line feeds alone end lines too", "a=1\nb=2\n", {{"a", "1"}, {"b", "2"}}},
      {"carriage return without line feed stays", "a=1\rx\r\n", {{"a", "1\rx"}}},
      {"line without equals sign holds no entry", "junk\r\na=1\r\n", {{"a", "1"}}},
      {"empty key", "=v\r\n", {{"", "v"}}},
      {"code page 936 path bytes kept",
       "install_path=D:\\\xd3\xce\xcf\xb7\r\n",
       {{"install_path", "D:\\\xd3\xce\xcf\xb7"}}},
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(state::ParseConfig(c.bytes), c.expected) << c.name;
  }
}

TEST(ConfigFormat, WritesEntriesInByteOrderWithCrLf) {
  EXPECT_EQ(state::FormatConfig({}), "");
  // Bytes compare unsigned: upper case before lower case, a prefix before its
  // extensions, bytes of 0x80 and above after ASCII.
  const ConfigMap entries = {{"\xb0\xb2", "x"}, {"ab", "2"}, {"a", "1"}, {"B", "0"}, {"z", ""}};
  EXPECT_EQ(state::FormatConfig(entries), "B=0\r\na=1\r\nab=2\r\nz=\r\n\xb0\xb2=x\r\n");
}

TEST(ConfigFormat, RewriteDropsCommentsAndEndsEveryLine) {
  // Rewriting loses the comment, sorts the keys and adds the missing final CRLF; a duplicate key
  // keeps its first value.
  EXPECT_EQ(state::FormatConfig(state::ParseConfig("b=2\r\n#note\r\na=1")), "a=1\r\nb=2\r\n");
  EXPECT_EQ(state::FormatConfig(state::ParseConfig("k=1\r\nk=2\r\n")), "k=1\r\n");
}

}  // namespace
