// The extraction worker: one detached thread per job, progress shares ending at 1, and
// exactly one of success or failure, whatever goes wrong.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "unpack/unpack_tool.h"
#include "unpack_test_support.h"
#include "wait_limit.h"

namespace {

using unpack_test::Fixture;
using unpack_test::ScratchFolder;

// What one job reported, recorded from the worker thread.
class JobRecord {
 public:
  JobRecord() = default;
  JobRecord(const JobRecord&) = delete;
  JobRecord& operator=(const JobRecord&) = delete;
  // Closes the handle that KeepWorker opened with SYNCHRONIZE access; it stays null when no
  // outcome arrived, or when the outcome arrived on the constructing thread.
  ~JobRecord() {
    if (worker_) ::CloseHandle(worker_);
  }

  // A tool whose callbacks record into this object.
  TamsuSdk::UnpackTool Tool(const std::wstring& libraryPath) {
    // Each callback captures this, so the record must outlive the job; copying is deleted for that
    // reason, since a copy would leave the callbacks pointing at the original.
    TamsuSdk::UnpackTool tool(libraryPath);
    tool.progressCallback = [this](double share) {
      std::lock_guard<std::mutex> lock(mutex_);
      progress.push_back(share);
      threads.insert(::GetCurrentThreadId());
    };
    tool.successCallback = [this](std::wstring archive) {
      std::lock_guard<std::mutex> lock(mutex_);
      successes.push_back(archive);
      threads.insert(::GetCurrentThreadId());
      // The worker's handle is taken before notify_all and under the same mutex, so by the time
      // WaitForOutcome sees an outcome, worker_ already holds the thread to wait on.
      KeepWorker();
      done_.notify_all();
    };
    tool.failureCallback = [this](std::wstring archive, const platform::Utf8Text& text) {
      std::lock_guard<std::mutex> lock(mutex_);
      // The text is stored as its UTF-8 bytes, so the tests compare it with plain std::string
      // values.
      failures.push_back({archive, text.Bytes()});
      threads.insert(::GetCurrentThreadId());
      KeepWorker();
      done_.notify_all();
    };
    return tool;
  }

  // Waits for the outcome, then for the job's thread to end: the thread runs one job
  // and ends after its outcome, so nothing can come after that.
  bool WaitForOutcome() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers an outcome that arrived before the wait began, and spurious wakeups as
    // well; the limit is 60 seconds, scaled.
    const bool ended = done_.wait_for(lock, wait_limit::Scaled(std::chrono::seconds(60)),
                                      [this] { return !successes.empty() || !failures.empty(); });
    // The handle is copied under the lock, then the lock is dropped before waiting on the thread,
    // so a callback still running there can take the mutex and return.
    const HANDLE worker = worker_;
    lock.unlock();
    // A null worker means no other thread reported, and only the outcome wait counts; otherwise
    // WAIT_OBJECT_0 means the job's thread has ended.
    return ended &&
           (!worker || ::WaitForSingleObject(worker, wait_limit::ScaledMs(60000)) == WAIT_OBJECT_0);
  }

  // Written by the worker under mutex_; tests read these fields only after WaitForOutcome has
  // returned true.
  std::vector<double> progress;
  std::vector<std::wstring> successes;
  std::vector<std::pair<std::wstring, std::string>> failures;
  // The ids of every thread that ran a callback; a size of 1 means the whole job reported from one
  // thread.
  std::set<DWORD> threads;

 private:
  // The job's own thread, under the lock; not the caller's, which reports a thread the
  // system would not start.
  void KeepWorker() {
    if (!worker_ && ::GetCurrentThreadId() != caller_) {
      worker_ = ::OpenThread(SYNCHRONIZE, FALSE, ::GetCurrentThreadId());
    }
  }

  std::mutex mutex_;
  std::condition_variable done_;
  // Set when the record is built on the test thread; KeepWorker compares against it.
  const DWORD caller_ = ::GetCurrentThreadId();
  HANDLE worker_ = nullptr;
};

TEST(UnpackTool, UnpacksOnItsOwnThreadWithProgressEndingAtOne) {
  ScratchFolder out;
  JobRecord job;
  const std::wstring archive = Fixture(L"progress.7z");
  {
    // The caller's tool may go right after the start, as the main window's does.
    TamsuSdk::UnpackTool tool = job.Tool(unpack_test::LibraryPath());
    // The tool is destroyed at the closing brace while the job may still be running, so the job
    // must not depend on the tool object.
    tool.extract(archive, out / L"marvane");
  }
  ASSERT_TRUE(job.WaitForOutcome());
  EXPECT_EQ(job.successes, std::vector<std::wstring>{archive});
  EXPECT_TRUE(job.failures.empty());
  ASSERT_FALSE(job.progress.empty());
  for (size_t i = 0; i < job.progress.size(); ++i) {
    EXPECT_GE(job.progress[i], 0.0);
    EXPECT_LE(job.progress[i], 1.0);
    if (i > 0) {
      EXPECT_GE(job.progress[i], job.progress[i - 1]);
    }
  }
  EXPECT_EQ(job.progress.back(), 1.0);
  EXPECT_EQ(job.threads.size(), 1u);
  // The one reporting thread must not be the test's own thread.
  EXPECT_EQ(job.threads.count(::GetCurrentThreadId()), 0u);
  // 3 << 20 is 3,145,728, so the archive unpacks to 3 MiB of zero bytes.
  EXPECT_EQ(unpack_test::FileBytes(out / L"marvane\\zeros.bin"), std::string(3 << 20, '\0'));
}

TEST(UnpackTool, FileNamesReachTheFileCallback) {
  ScratchFolder out;
  JobRecord job;
  std::vector<std::wstring> names;
  TamsuSdk::UnpackTool tool = job.Tool(unpack_test::LibraryPath());
  // names is filled without a lock; it is read only after WaitForOutcome has seen the worker
  // thread end.
  tool.fileCallback = [&names](std::wstring name) { names.push_back(name); };
  tool.extract(Fixture(L"nested.7z"), out.path());
  ASSERT_TRUE(job.WaitForOutcome());
  ASSERT_EQ(job.successes.size(), 1u);
  // Sorted because the order in which the three files are reported is not part of the check.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"c.txt", L"d.txt", L"top.txt"}));
}

// Error 126 is the system's module-not-found code, for a library file that does not exist; 193 is
// its bad-image-format code, for a file that begins with MZ but is no library.
TEST(UnpackTool, EveryFailureReachesTheFailureCallbackOnce) {
  ScratchFolder folder;
  unpack_test::WriteBytes(folder / L"damaged.dll", "MZ this is not a library");
  const std::wstring notSevenZip = Fixture(L"package.zip");
  const std::wstring missing = folder / L"marvane.cache";
  const struct {
    std::wstring library;
    std::wstring archive;
    std::string text;
  } cases[] = {
      {folder / L"tm7zxa.dll", Fixture(L"nested.7z"), "Cannot load 7-zip library (error 126)"},
      {folder / L"damaged.dll", Fixture(L"nested.7z"), "Cannot load 7-zip library (error 193)"},
      {unpack_test::LibraryPath(), notSevenZip,
       "Cannot open archive '" + platform::WideToUtf8(notSevenZip).Bytes() + "'"},
      {unpack_test::LibraryPath(), missing,
       "Cannot open archive file '" + platform::WideToUtf8(missing).Bytes() + "'"},
      {unpack_test::LibraryPath(), Fixture(L"encrypted_data.7z"), "Password is not defined"},
  };
  for (const auto& c : cases) {
    JobRecord job;
    // The temporary tool is destroyed at the end of this statement, right after the job starts.
    job.Tool(c.library).extract(c.archive, folder / L"out");
    ASSERT_TRUE(job.WaitForOutcome()) << c.text;
    EXPECT_TRUE(job.successes.empty()) << c.text;
    ASSERT_EQ(job.failures.size(), 1u) << c.text;
    EXPECT_EQ(job.failures[0].first, c.archive);
    EXPECT_EQ(job.failures[0].second, c.text);
  }
}

TEST(UnpackTool, FailuresThatAreNotUnpackErrorsAreReportedToo) {
  ScratchFolder out;
  JobRecord job;
  const std::wstring archive = Fixture(L"progress.7z");
  TamsuSdk::UnpackTool tool = job.Tool(unpack_test::LibraryPath());
  auto recordProgress = tool.progressCallback;
  // The wrapper records the share first, then throws on the first share above zero, so the job
  // ends with the "Out of memory" failure and never reports success.
  tool.progressCallback = [recordProgress](double share) {
    recordProgress(share);
    if (share > 0.0) throw std::bad_alloc();
  };
  tool.extract(archive, out.path());
  ASSERT_TRUE(job.WaitForOutcome());
  EXPECT_TRUE(job.successes.empty());
  ASSERT_EQ(job.failures.size(), 1u);
  EXPECT_EQ(job.failures[0].first, archive);
  EXPECT_EQ(job.failures[0].second, "Out of memory");
}

TEST(UnpackTool, ThrowingHandlersDoNotEndTheProcess) {
  ScratchFolder out;
  // Each case throws from whichever handler runs; the test passes only if the process survives
  // both.
  for (const bool succeed : {true, false}) {
    JobRecord job;
    TamsuSdk::UnpackTool tool = job.Tool(unpack_test::LibraryPath());
    auto recordSuccess = tool.successCallback;
    auto recordFailure = tool.failureCallback;
    tool.successCallback = [recordSuccess](std::wstring archive) {
      recordSuccess(archive);
      throw std::runtime_error("handler failed");
    };
    tool.failureCallback = [recordFailure](std::wstring archive, const platform::Utf8Text& text) {
      recordFailure(archive, text);
      throw std::runtime_error("handler failed");
    };
    tool.extract(Fixture(succeed ? L"nested.7z" : L"garbage.7z"), out.path());
    ASSERT_TRUE(job.WaitForOutcome());
    // A throwing success handler does not turn into a failure report.
    EXPECT_EQ(job.successes.size(), succeed ? 1u : 0u);
    // Zero failures for the succeeding archive shows that an exception from the success handler is
    // not reported a second time as a failure.
    EXPECT_EQ(job.failures.size(), succeed ? 0u : 1u);
  }
}

TEST(UnpackTool, EmptyCallbacksAreSkipped) {
  ScratchFolder out;
  // A tool with no callbacks set runs two jobs into one folder; the damaged archive fails with no
  // one to tell.
  TamsuSdk::UnpackTool tool(unpack_test::LibraryPath());
  tool.extract(Fixture(L"nested.7z"), out.path());
  tool.extract(Fixture(L"garbage.7z"), out.path());
  // Nothing to wait on: the files appear once the worker is through.
  for (int i = 0; i < 100 && unpack_test::FileBytes(out / L"a\\b\\c.txt") != "c\n"; ++i) {
    ::Sleep(100);
  }
  // Checked once more after at most 100 polls of 100 ms, about 10 seconds.
  EXPECT_EQ(unpack_test::FileBytes(out / L"a\\b\\c.txt"), "c\n");
}

}  // namespace
