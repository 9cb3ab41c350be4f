// The one runner every extraction goes through: a list of items from a local archive, the
// package read at its link for a repair (its progress, its one outcome, a server without
// byte ranges told apart), and the worker's guard that always tells exactly one verdict.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/remote_package_win32.h"
#include "unpack/extraction_run.h"
#include "unpack_test_support.h"
#include "wait_limit.h"

namespace {

using unpack_test::FileBytes;
using unpack_test::Fixture;
using unpack_test::ScratchFolder;

std::string ServerUrl() {
  const char* url = std::getenv("UNPACK_SERVER");
  return url ? url : "";
}

// The reports of one repair, from its worker.
class RepairRecord {
 public:
  app::RepairReports Reports() {
    return {[this](double fraction) {
              std::lock_guard<std::mutex> lock(mutex_);
              progress.push_back(fraction);
            },
            [this](const app::ExtractionResult& result) {
              std::lock_guard<std::mutex> lock(mutex_);
              outcomes.push_back(result);
              changed_.notify_all();
            }};
  }
  // Waits for the first outcome, then a moment for a second one that must not come.
  bool WaitForOutcome() {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool told = changed_.wait_for(lock, wait_limit::Scaled(std::chrono::seconds(120)),
                                        [this] { return !outcomes.empty(); });
    changed_.wait_for(lock, std::chrono::milliseconds(300), [this] { return outcomes.size() > 1; });
    return told;
  }
  std::vector<double> progress;
  std::vector<app::ExtractionResult> outcomes;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

TEST(ExtractionRun, AListFromALocalArchiveWritesThoseItemsOnly) {
  ScratchFolder out;
  // The player's own version of a file the list leaves out.
  unpack_test::WriteBytes(out / L"top.txt", "the player's own\n");
  unpack::ArchiveFileSource source(Fixture(L"nested.7z"));
  std::uint64_t total = 0;
  std::uint64_t last = 0;
  unpack::ExtractionSlots slots;
  slots.total = [&](std::uint64_t bytes) { total = bytes; };
  slots.progress = [&](std::uint64_t done) { last = done; };
  // A path the package does not hold is skipped; whoever asked checks what was written.
  const unpack::ExtractionVerdict verdict = unpack::RunExtraction(
      unpack_test::LibraryPath(), source, {L"a\\d.txt", L"gone.txt"}, out.path(), slots);
  ASSERT_TRUE(verdict.done) << verdict.text;
  EXPECT_EQ(FileBytes(out / L"a\\d.txt"), "d\n");
  EXPECT_EQ(FileBytes(out / L"a\\b\\c.txt"), "<missing>");
  EXPECT_EQ(FileBytes(out / L"top.txt"), "the player's own\n");
  EXPECT_GT(total, 0u);
  EXPECT_EQ(last, total);
}

TEST(ExtractionRun, TheWorkerTellsExactlyOneVerdictWhateverHappens) {
  struct Told {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<unpack::ExtractionVerdict> verdicts;
  };
  const struct Case {
    const char* name;
    bool workThrows;
    bool tellThrows;
    const char* text;
  } cases[] = {
      {"done", false, false, ""},
      {"the work throws", true, false, "Test job ended by an unexpected failure"},
      {"the report throws", false, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto told = std::make_shared<Told>();
    const bool workThrows = c.workThrows;
    const bool tellThrows = c.tellThrows;
    unpack::StartExtractionWorker(
        "Test job",
        [workThrows]() -> unpack::ExtractionVerdict {
          if (workThrows) throw std::runtime_error("out of luck");
          return {true, unpack::FailureKind::kTryAgain, "", 0};
        },
        [told, tellThrows](const unpack::ExtractionVerdict& verdict) {
          {
            std::lock_guard<std::mutex> lock(told->mutex);
            told->verdicts.push_back(verdict);
          }
          told->changed.notify_all();
          if (tellThrows) throw std::runtime_error("the caller's own trouble");
        });
    std::unique_lock<std::mutex> lock(told->mutex);
    ASSERT_TRUE(told->changed.wait_for(lock, wait_limit::Scaled(std::chrono::seconds(60)),
                                       [&] { return !told->verdicts.empty(); }));
    told->changed.wait_for(lock, std::chrono::milliseconds(300),
                           [&] { return told->verdicts.size() > 1; });
    ASSERT_EQ(told->verdicts.size(), 1u);
    EXPECT_EQ(told->verdicts[0].done, !c.workThrows);
    EXPECT_EQ(told->verdicts[0].text.Bytes(), c.text);
  }
}

// The repair reads the package where it lies: only the listed file is written, its bar
// moves up to the end, and one outcome is told.
TEST(RemoteRepair, WritesTheListedFilesWithItsProgressAndOneOutcome) {
  ASSERT_FALSE(ServerUrl().empty()) << "UNPACK_SERVER is not set: run through unpack_driver.py";
  ScratchFolder out;
  RepairRecord record;
  app::RemotePackageReader reader(record.Reports());
  reader.Repair(ServerUrl() + "/progress.7z?token=1", {L"random.bin"}, out.path(),
                unpack_test::LibraryPath());
  ASSERT_TRUE(record.WaitForOutcome());
  ASSERT_EQ(record.outcomes.size(), 1u);
  EXPECT_EQ(record.outcomes[0].outcome, app::ExtractionOutcome::kDone)
      << record.outcomes[0].message;
  EXPECT_EQ(FileBytes(out / L"random.bin"), FileBytes(Fixture(L"src\\progress\\random.bin")));
  EXPECT_EQ(FileBytes(out / L"zeros.bin"), "<missing>");
  ASSERT_GE(record.progress.size(), 2u);
  for (std::size_t i = 1; i < record.progress.size(); ++i) {
    EXPECT_GE(record.progress[i], record.progress[i - 1]);
  }
  EXPECT_EQ(record.progress.back(), 1.0);
}

// What cannot be read ends with its own outcome, once: a server that answers a range with
// the whole file (the flow then fetches the package whole), a link that names nothing.
TEST(RemoteRepair, AServerWithoutRangesAndAMissingPackageEachEndOnce) {
  ASSERT_FALSE(ServerUrl().empty()) << "UNPACK_SERVER is not set: run through unpack_driver.py";
  const struct Case {
    const char* path;
    app::ExtractionOutcome outcome;
  } cases[] = {
      {"/whole/progress.7z", app::ExtractionOutcome::kNoRanges},
      {"/nothing-here.7z", app::ExtractionOutcome::kTryAgain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ScratchFolder out;
    RepairRecord record;
    app::RemotePackageReader reader(record.Reports());
    reader.Repair(ServerUrl() + c.path, {L"random.bin"}, out.path(), unpack_test::LibraryPath());
    ASSERT_TRUE(record.WaitForOutcome());
    ASSERT_EQ(record.outcomes.size(), 1u);
    EXPECT_EQ(record.outcomes[0].outcome, c.outcome) << record.outcomes[0].message;
    EXPECT_EQ(FileBytes(out / L"random.bin"), "<missing>");
  }
}

}  // namespace
