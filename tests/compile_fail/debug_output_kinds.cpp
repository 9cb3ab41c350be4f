// Compiled, not run: each CASE hands the debugger output a text it must refuse, and the
// build must fail; CASE 0 is the same code with the conversions written, and must build.
#include <string>

#include "platform/debug_output.h"
#include "platform/text_encoding.h"

void Line(const platform::Utf8Text& utf8, const platform::Gbk936Text& gbk,
          const std::string& unknown, const std::wstring& wide) {
#if CASE == 0
  platform::DebugOutput("page: " + platform::Utf8DisplayText(utf8));
  platform::DebugOutput(platform::GbkDisplayText(gbk));
  platform::DebugOutput("unknown: " + platform::AnsiText(unknown));
  platform::DebugOutput("path: " + platform::DisplayText(wide) + ", " + platform::Decimal(7));
#elif CASE == 1
  platform::DebugOutput(utf8);  // UTF-8 without its conversion
#elif CASE == 2
  platform::DebugOutput("page: " + utf8);  // joined to a literal, still UTF-8
#elif CASE == 3
  platform::DebugOutput(gbk);  // code page 936 without its conversion
#elif CASE == 4
  platform::DebugOutput(unknown);  // bytes of no known kind
#elif CASE == 5
  platform::DebugOutput(platform::DisplayText(wide) + utf8);  // two kinds joined
#elif CASE == 6
  platform::DebugOutput("count: " + std::to_string(7));  // a std::string by another road
#endif
}
