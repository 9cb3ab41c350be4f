// Files another program holds for a moment, and paths past the classic length limit: the
// rules the downloader, the unpacking and the placement share.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "platform/held_file.h"
#include "platform/long_path.h"

namespace {

using std::chrono::milliseconds;

constexpr unsigned long kAccessDenied = 5;
constexpr unsigned long kSharingViolation = 32;
constexpr unsigned long kDiskFull = 112;

struct Recorder {
  std::vector<std::string> lines;
  platform::DebugOutputCapture capture{[this](const std::string& l) { lines.push_back(l); }};
};

TEST(HeldFile, WhatCountsAsHeldDependsOnWhatIsDone) {
  using platform::HeldFileUse;
  const struct {
    unsigned long error;
    bool open;
    bool replace;
  } cases[] = {
      {32, true, true},     // sharing violation
      {33, true, true},     // lock violation
      {225, false, false},  // virus infected: final, never waited on
      {226, false, false},  // virus deleted
      {5, false, true},     // access denied: a replaced file pending deletion
      {112, false, false},  // disk full
      {3, false, false},    // path not found
      {2, false, false},    // file not found
      {0, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::IsHeldFileError(c.error, HeldFileUse::kOpen), c.open) << c.error;
    EXPECT_EQ(platform::IsHeldFileError(c.error, HeldFileUse::kReplace), c.replace) << c.error;
  }
}

TEST(HeldFile, WaitsWithGrowingPausesUntilTheFileIsFree) {
  Recorder out;
  std::vector<milliseconds> pauses;
  platform::HeldFileWait wait;
  wait.sleep = [&](milliseconds pause) { pauses.push_back(pause); };
  int attempts = 0;
  const unsigned long result = platform::RetryWhileHeld(
      L"C:\\\u6e38\u620f\\\ud55c\\a.pak", platform::HeldFileUse::kOpen,
      [&] { return ++attempts < 4 ? kSharingViolation : 0ul; }, wait);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(attempts, 4);
  EXPECT_EQ(pauses,
            (std::vector<milliseconds>{milliseconds(100), milliseconds(200), milliseconds(400)}));
  ASSERT_EQ(out.lines.size(), 4u);
  // The path in the debugger's code page (936 here): the Chinese folder as it is, the
  // Hangul one, which the code page cannot write, as one visible "?".
  const std::string shown = "C:\\\xd3\xce\xcf\xb7\\?\\a.pak";
  EXPECT_EQ(out.lines[0],
            shown + " is held by another program (a sharing violation), trying again in 100 ms");
  EXPECT_EQ(out.lines[3], shown + " is free again after 700 ms");
}

TEST(HeldFile, GivesUpWithinTheBudgetAndNeverWaitsForOtherFailures) {
  Recorder out;
  milliseconds slept{0};
  platform::HeldFileWait wait;
  wait.sleep = [&](milliseconds pause) { slept += pause; };
  int attempts = 0;
  EXPECT_EQ(platform::RetryWhileHeld(
                L"f", platform::HeldFileUse::kReplace,
                [&] {
                  ++attempts;
                  return kAccessDenied;
                },
                wait),
            kAccessDenied);
  // Pauses of 100, 200, ... 1600 ms, then 2 s each, cut to end at the budget exactly.
  EXPECT_EQ(slept, wait.budget);
  EXPECT_EQ(attempts, 5 + 13 + 1 + 1);  // 19 pauses, and the attempt after each
  EXPECT_EQ(out.lines.back(),
            "f is still held by another program after 30000 ms (access denied): giving up");

  // A full disk, or access denied while only opening, is given back at once, silently.
  out.lines.clear();
  for (auto [error, use] : {std::pair{kDiskFull, platform::HeldFileUse::kReplace},
                            std::pair{kAccessDenied, platform::HeldFileUse::kOpen}}) {
    attempts = 0;
    EXPECT_EQ(platform::RetryWhileHeld(
                  L"f", use,
                  [&] {
                    ++attempts;
                    return error;
                  },
                  wait),
              error);
    EXPECT_EQ(attempts, 1);
  }
  EXPECT_TRUE(out.lines.empty());
}

TEST(LongPath, PathsNearTheLimitTakeTheExtendedForm) {
  const std::wstring deep(260, L'd');
  const struct {
    std::wstring in;
    std::wstring out;
  } cases[] = {
      {L"C:\\g\\short.pak", L"C:\\g\\short.pak"},  // short: as it is
      {L"C:\\g\\" + deep, L"\\\\?\\C:\\g\\" + deep},
      {L"d:/g/x/" + deep, L"\\\\?\\d:\\g\\x\\" + deep},
      {L"C:\\g\\\\.\\x\\..\\" + deep + L"\\", L"\\\\?\\C:\\g\\" + deep + L"\\"},
      {L"C:\\..\\..\\" + deep, L"\\\\?\\C:\\" + deep},  // never above the root
      {L"\\\\server\\share\\..\\" + deep, L"\\\\?\\UNC\\server\\share\\" + deep},
      {L"\\\\?\\C:\\" + deep, L"\\\\?\\C:\\" + deep},  // already extended
      {L"\\\\.\\pipe\\" + deep, L"\\\\.\\pipe\\" + deep},
      {L"relative\\" + deep, L"relative\\" + deep},  // no extended form exists
      {L"\\rooted\\" + deep, L"\\rooted\\" + deep},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::LongPathForm(c.in), c.out) << c.in.size();
  // The threshold is the folder limit, below MAX_PATH.
  const std::wstring at = L"C:\\" + std::wstring(platform::kLongPathFrom - 3, L'a');
  EXPECT_EQ(platform::LongPathForm(at), L"\\\\?\\" + at);
  EXPECT_EQ(platform::LongPathForm(at.substr(1)), at.substr(1));
}

}  // namespace
