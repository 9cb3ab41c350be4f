// The guard at a thread's edge: whatever the work throws stops there, written to the
// debugger output as one line, and the caller learns whether the work ran to its end.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "platform/thread_guard.h"

namespace {

TEST(ThreadGuard, StopsWhatTheWorkThrowsAndSaysSoInOneLine) {
  struct Case {
    const char* name;
    std::function<void()> work;
    bool ranToItsEnd;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a standard exception",
       [] { throw std::runtime_error("disk full"); },
       false,
       {"The worker ended by an unexpected failure: disk full"}},
      {"anything else", [] { throw 7; }, false, {"The worker ended by an unexpected failure"}},
      {"no throw", [] {}, true, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    const platform::DebugOutputCapture capture(
        [&](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(platform::RunGuarded("The worker", c.work), c.ranToItsEnd) << c.name;
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

}  // namespace
