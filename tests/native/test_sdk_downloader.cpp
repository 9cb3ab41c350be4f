// The package downloader against a loopback server: fresh, partial, complete and
// over-long local files, slices cut by time-outs and dropped connections, servers
// without length or ranges, files beyond 2 and 4 GiB and HTTPS verification.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/text_encoding.h"
#include "sdk/file_downloader.h"
#include "sdk/md5.h"
#include "sdk_test_support.h"
#include "../sdk/tls_cases.h"

namespace {

using sdk_test::DebugLog;
using sdk_test::FileBytes;
using sdk_test::PatternBytes;
using sdk_test::RefusingUrl;
using sdk_test::TempDir;
using sdk_test::TestServer;

// 需要下载文件总大小：
const std::string kTotalSize =
    "\xd0\xe8\xd2\xaa\xcf\xc2\xd4\xd8\xce\xc4\xbc\xfe\xd7\xdc\xb4\xf3\xd0\xa1\xa3\xba";
// 本地已下载文件大小：
const std::string kLocalSize =
    "\xb1\xbe\xb5\xd8\xd2\xd1\xcf\xc2\xd4\xd8\xce\xc4\xbc\xfe\xb4\xf3\xd0\xa1\xa3\xba";
// 无法访问文件：
const std::string kCannotOpen = "\xce\xde\xb7\xa8\xb7\xc3\xce\xca\xce\xc4\xbc\xfe\xa3\xba";
// 本地文件大于远程文件，从头重新下载：
const std::string kLocalTooLong =
    "\xb1\xbe\xb5\xd8\xce\xc4\xbc\xfe\xb4\xf3\xd3\xda\xd4\xb6\xb3\xcc\xce\xc4\xbc\xfe\xa3\xac"
    "\xb4\xd3\xcd\xb7\xd6\xd8\xd0\xc2\xcf\xc2\xd4\xd8\xa3\xba";
// 无法获取下载文件大小：
const std::string kNoSize =
    "\xce\xde\xb7\xa8\xbb\xf1\xc8\xa1\xcf\xc2\xd4\xd8\xce\xc4\xbc\xfe\xb4\xf3\xd0\xa1\xa3\xba";
// 下载速度
const std::string kSpeed = "\xcf\xc2\xd4\xd8\xcb\xd9\xb6\xc8";

// Runs the package downloader synchronously against the shared loopback TestServer and checks what
// it did from outside. Each test builds a Reports whose Downloader() routes the start, progress,
// success and failure callbacks into one ordered event list. It then runs downloadWorker or
// downloadSlice on a file in a TempDir and compares four things: that event list, the methods and
// Range headers the server logged for the test's file id, the lines DebugLog counted, and the
// bytes on disk against PatternBytes for the same seed. The startDownload tests use promises to
// see the worker's own thread, and the SpeedLog test checks the unit scaling of the speed text.
struct Progress {
  double percent, total, done, speed;
};

// Everything one download reports, in order. Runs of progress reports appear once in
// Order().
class Reports {
 public:
  // Takes the options by value and always replaces their onFailure, so a failure callable the
  // caller set is never used. Every callback captures this, so the Reports must outlive each run
  // of the returned downloader.
  TamsuSdk::FileDownloader Downloader(TamsuSdk::DownloadOptions options = {}) {
    options.onFailure = [this](const platform::AnsiText& message) {
      // The message bytes go in unconverted, so tests can match them byte for byte against the
      // fixed byte prefixes above plus the URL.
      Add("failure(" + message.Bytes() + ")");
    };
    return TamsuSdk::FileDownloader(
        [this](std::int64_t local, std::int64_t total) {
          std::lock_guard<std::mutex> lock(mutex_);
          starts.emplace_back(local, total);
          order_.push_back("start(" + std::to_string(local) + "," + std::to_string(total) + ")");
        },
        [this](double percent, double total, double done, double speed) {
          std::lock_guard<std::mutex> lock(mutex_);
          progress.push_back({percent, total, done, speed});
          // Only consecutive progress reports merge: start, progress, progress, start, progress
          // gives start, progress, start, progress.
          if (order_.empty() || order_.back() != "progress") order_.push_back("progress");
        },
        [this](std::wstring path) { Add("success(" + platform::WideToUtf8(path).Bytes() + ")"); },
        std::move(options));
  }

  // Returns a copy taken under the lock rather than a reference to the guarded list.
  std::vector<std::string> Order() {
    std::lock_guard<std::mutex> lock(mutex_);
    return order_;
  }

  // One (bytes already on disk, remote total) pair per slice start, in call order. The tests read
  // this and progress directly, after the run has returned.
  std::vector<std::pair<std::int64_t, std::int64_t>> starts;
  std::vector<Progress> progress;

 private:
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    order_.push_back(event);
  }
  std::mutex mutex_;
  std::vector<std::string> order_;
};

// The server's file `id` of `size` bytes, with extra query options.
std::string FileUrl(const std::string& id, std::int64_t size, int seed,
                    const std::string& options = "") {
  // The seed picks the content that PatternBytes(seed, offset, count) reproduces. The id is what
  // the server files the requests under, and options are appended as they are, so each must begin
  // with '&'.
  return TestServer::Instance().Url("/file?id=" + id + "&size=" + std::to_string(size) +
                                    "&seed=" + std::to_string(seed) + options);
}

// The Range headers of the GETs the server saw for `id` ("" for none).
std::vector<std::string> Ranges(const std::string& id) {
  std::vector<std::string> ranges;
  for (const Json::Value& request : TestServer::Instance().FileRequests(id)) {
    // A null range means the request carried no Range header. Both the size probe and a GET from
    // byte 0 show up as "".
    ranges.push_back(request["range"].isNull() ? "" : request["range"].asString());
  }
  return ranges;
}

// Lists the methods in the same order that Ranges lists the headers, so the two lists can be read
// side by side.
std::vector<std::string> Methods(const std::string& id) {
  std::vector<std::string> methods;
  for (const Json::Value& request : TestServer::Instance().FileRequests(id)) {
    methods.push_back(request["method"].asString());
  }
  return methods;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // The temporary stream truncates any existing file and is flushed and closed when the statement
  // ends, before the downloader opens the path.
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(Download, FreshFileIsCreatedAndFilledInOneSlice) {
  TempDir dir;
  const std::string path = dir.Path() + "/marvane.cache";
  const std::int64_t size = 300000;
  Reports reports;
  DebugLog debug;
  reports.Downloader().downloadWorker(FileUrl("fresh", size, 1),
                                      platform::Utf8ToWide(platform::Utf8Text(path)));

  EXPECT_EQ(reports.Order(),
            (std::vector<std::string>{"start(0,300000)", "progress", "success(" + path + ")"}));
  EXPECT_EQ(FileBytes(path), PatternBytes(1, 0, size));
  // The size asked with a HEAD (no body sent for nothing), then one slice from the start.
  EXPECT_EQ(Ranges("fresh"), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(Methods("fresh"), (std::vector<std::string>{"HEAD", "GET"}));
  // A count of exactly one shows that the total and the local size were each logged once, as a
  // fixed prefix followed by the number.
  EXPECT_EQ(debug.Count(kTotalSize + "300000"), 1);
  EXPECT_EQ(debug.Count(kLocalSize + "0"), 1);
  ASSERT_FALSE(reports.progress.empty());
  // Progress must never go backwards and must always report the same total, ending at 300000 of
  // 300000, which is 100 percent.
  double previous = 0;
  for (const Progress& p : reports.progress) {
    EXPECT_EQ(p.total, 300000.0);
    EXPECT_GE(p.done, previous);
    previous = p.done;
  }
  EXPECT_EQ(reports.progress.back().done, 300000.0);
  EXPECT_EQ(reports.progress.back().percent, 100.0);
}

TEST(Download, PartialFileResumesAtItsEnd) {
  TempDir dir;
  const std::string path = dir.Path() + "/partial.cache";
  const std::int64_t size = 300000;
  // An odd offset makes the resume point show up exactly in the Range header, bytes=123457-.
  const std::int64_t local = 123457;
  WriteFile(path, PatternBytes(2, 0, local));
  Reports reports;
  reports.Downloader().downloadWorker(FileUrl("partial", size, 2),
                                      platform::Utf8ToWide(platform::Utf8Text(path)));

  EXPECT_EQ(reports.Order().front(), "start(123457,300000)");
  EXPECT_EQ(Ranges("partial"), (std::vector<std::string>{"", "bytes=123457-"}));
  ASSERT_FALSE(reports.progress.empty());
  // Progress counts the bytes on disk: what was there plus what came in.
  for (const Progress& p : reports.progress) EXPECT_GE(p.done, 123457.0);
  EXPECT_EQ(reports.progress.back().done, 300000.0);
  EXPECT_EQ(FileBytes(path), PatternBytes(2, 0, size));
}

TEST(Download, CompleteFileIsNotTransferredAgain) {
  TempDir dir;
  const std::string path = dir.Path() + "/complete.cache";
  WriteFile(path, PatternBytes(3, 0, 50000));
  Reports reports;
  reports.Downloader().downloadWorker(FileUrl("complete", 50000, 3),
                                      platform::Utf8ToWide(platform::Utf8Text(path)));

  // A file that is already whole still gets a start report with local equal to total, but no
  // progress events and no GET.
  EXPECT_EQ(reports.Order(),
            (std::vector<std::string>{"start(50000,50000)", "success(" + path + ")"}));
  EXPECT_EQ(Ranges("complete"), std::vector<std::string>{""});  // the probe only
  EXPECT_EQ(FileBytes(path), PatternBytes(3, 0, 50000));
}

TEST(Download, SlicesCutByTheirTimeLimitEndInTheWholeFile) {
  TempDir dir;
  const std::string path = dir.Path() + "/slow.cache";
  const std::int64_t size = 400000;
  TamsuSdk::DownloadOptions options;
  options.sliceTimeoutSeconds = 1;
  // A one-second limit on each slice forces the file to be fetched in several slices.
  Reports reports;
  // 150 KB/s with one-second slices: three or more slices.
  reports.Downloader(options).downloadWorker(FileUrl("slow", size, 4, "&rate=150000"),
                                             platform::Utf8ToWide(platform::Utf8Text(path)));

  ASSERT_GE(reports.starts.size(), 3u);
  EXPECT_EQ(reports.starts.front().first, 0);
  // The first two entries are the HEAD probe and the first slice, which starts at 0 and sends no
  // Range. Each later slice asks from its own start offset; a slice starting at 150000, for
  // example, must send bytes=150000-.
  std::vector<std::string> expectedRanges = {"", ""};
  for (size_t i = 1; i < reports.starts.size(); ++i) {
    EXPECT_GT(reports.starts[i].first, reports.starts[i - 1].first);
    EXPECT_EQ(reports.starts[i].second, size);
    expectedRanges.push_back("bytes=" + std::to_string(reports.starts[i].first) + "-");
  }
  EXPECT_EQ(Ranges("slow"), expectedRanges);
  EXPECT_EQ(reports.Order().back(), "success(" + path + ")");
  EXPECT_EQ(TamsuSdk::md5Hex(FileBytes(path)), TamsuSdk::md5Hex(PatternBytes(4, 0, size)));
}

TEST(Download, DroppedConnectionsAreResumedAtOnce) {
  TempDir dir;
  const std::string path = dir.Path() + "/dropped.cache";
  Reports reports;
  // A slice that brought bytes is resumed without the pause failures get.
  TamsuSdk::DownloadOptions options;
  // A 30-second pause makes any pause measurable: if one were taken after a cut slice, the
  // elapsed-time check below would fail.
  options.firstRetryPause = std::chrono::seconds(30);
  const auto started = std::chrono::steady_clock::now();
  // The first two GETs (two slices; the size probe is a HEAD) are cut after 50000 body
  // bytes.
  reports.Downloader(options).downloadWorker(FileUrl("dropped", 200000, 5, "&drop=50000&drops=2"),
                                             platform::Utf8ToWide(platform::Utf8Text(path)));
  EXPECT_LT(std::chrono::steady_clock::now() - started, options.firstRetryPause)
      << "a pause was taken after a slice that brought bytes";

  // Each cut slice leaves 50000 more bytes on disk, so the slices start at 0, 50000 and 100000.
  // The third GET brings the remaining 100000 bytes.
  EXPECT_EQ(reports.starts, (std::vector<std::pair<std::int64_t, std::int64_t>>{
                                {0, 200000}, {50000, 200000}, {100000, 200000}}));
  EXPECT_EQ(Ranges("dropped"), (std::vector<std::string>{"", "", "bytes=50000-", "bytes=100000-"}));
  EXPECT_EQ(reports.Order().back(), "success(" + path + ")");
  EXPECT_EQ(TamsuSdk::md5Hex(FileBytes(path)), TamsuSdk::md5Hex(PatternBytes(5, 0, 200000)));
}

TEST(Download, LocalFileLongerThanTheRemoteOneStartsOver) {
  TempDir dir;
  const std::string path = dir.Path() + "/long.cache";
  // 70000 bytes are more than the remote 60000, so the downloader logs that local size and the
  // over-long message, then starts from 0. The equality check at the end shows the file was cut
  // back to exactly 60000 bytes.
  WriteFile(path, std::string(70000, 'x'));
  Reports reports;
  DebugLog debug;
  reports.Downloader().downloadWorker(FileUrl("long", 60000, 6),
                                      platform::Utf8ToWide(platform::Utf8Text(path)));

  EXPECT_EQ(reports.Order().front(), "start(0,60000)");
  EXPECT_EQ(reports.Order().back(), "success(" + path + ")");
  EXPECT_EQ(debug.Count(kLocalSize + "70000"), 1);
  EXPECT_EQ(debug.Count(kLocalTooLong + path), 1);
  EXPECT_EQ(FileBytes(path), PatternBytes(6, 0, 60000));
}

// Every case logs a total of -1 and reports only the failure, with no start report, and never
// creates the local file. An empty remote file counts as unusable as well.
TEST(Download, WithoutAUsableSizeNothingIsDownloadedAndTheOwnerIsTold) {
  struct Case {
    const char* name;
    std::string url;
    const char* total;
  };
  const Case cases[] = {
      {"no Content-Length and no ranges", FileUrl("nolength", 1000, 7, "&length=0&ranges=0"), "-1"},
      {"empty file", FileUrl("empty", 0, 7), "-1"},
      {"server down", RefusingUrl("/file"), "-1"},
      {"error page instead of the file", TestServer::Instance().Url("/missing.7z"), "-1"},
      // Accepts and never answers: the probe's stall limit (2 s here) ends the wait.
      {"silent server", TestServer::Instance().Url("/hang"), "-1"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.Path() + "/none.cache";
    Reports reports;
    DebugLog debug;
    TamsuSdk::DownloadOptions options;
    // Without this two-second limit the silent-server case would wait for the downloader's default
    // stall limit.
    options.probeStallSeconds = 2;
    reports.Downloader(options).downloadWorker(c.url,
                                               platform::Utf8ToWide(platform::Utf8Text(path)));
    EXPECT_EQ(reports.Order(), std::vector<std::string>{"failure(" + kNoSize + c.url + ")"})
        << c.name;
    EXPECT_EQ(debug.Count(kTotalSize + c.total), 1) << c.name;
    EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
  }
}

// What the server answers after a good size probe decides between retrying and giving up.
TEST(Download, LastingErrorsEndTheDownloadAndPassingOnesAreRetried) {
  struct Case {
    const char* name;
    std::string id;
    std::string options;
    bool completes;
    std::vector<std::string> ranges;  // the GETs the server saw, the probe first
  };
  // Lasting statuses (404, 410, 403) end the download after one GET: the probe plus one request. A
  // 503 given twice costs the probe, two failed GETs and the good one, which is four requests, and
  // a 500 given once costs three.
  const Case cases[] = {
      {"404 after the probe", "gone", "&status=404&status_from=0", false, {"", ""}},
      {"410 after the probe", "gone410", "&status=410&status_from=0", false, {"", ""}},
      {"403 after the probe", "forbidden", "&status=403&status_from=0", false, {"", ""}},
      {"503 twice, then the file",
       "busy",
       "&status=503&status_from=0&status_times=2",
       true,
       {"", "", "", ""}},
      {"500 once, then the file",
       "broken",
       "&status=500&status_from=0&status_times=1",
       true,
       {"", "", ""}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.Path() + "/p.cache";
    const std::string url = FileUrl(c.id, 5000, 9, c.options);
    Reports reports;
    DebugLog debug;
    TamsuSdk::DownloadOptions options;
    // A short pause keeps the retried cases quick.
    options.firstRetryPause = std::chrono::milliseconds(50);
    reports.Downloader(options).downloadWorker(url, platform::Utf8ToWide(platform::Utf8Text(path)));
    EXPECT_EQ(Ranges(c.id), c.ranges) << c.name;
    if (c.completes) {
      EXPECT_EQ(reports.Order().back(), "success(" + path + ")") << c.name;
      EXPECT_EQ(FileBytes(path), PatternBytes(9, 0, 5000)) << c.name;
    } else {
      // The status is the one the case's options name.
      const std::string status = c.options.substr(c.options.find('=') + 1, 3);
      // The status comes from the first value in the options: "&status=404&status_from=0" has '='
      // at index 7, so substr(8, 3) gives "404".
      const std::string message = "Download ended, HTTP status " + status + ": " + url;
      EXPECT_EQ(reports.Order(),
                (std::vector<std::string>{"start(0,5000)", "failure(" + message + ")"}))
          << c.name;
      EXPECT_EQ(debug.Count(message), 1) << c.name;
      // The file exists but is empty after a lasting error: the start report came, but no bytes
      // from the error response were written.
      EXPECT_EQ(FileBytes(path), "") << c.name;  // no error page in the package
    }
  }
}

TEST(Download, ServerIgnoringRangesGetsTheWholeFileAskedForAgain) {
  TempDir dir;
  const std::string path = dir.Path() + "/norange.cache";
  WriteFile(path, PatternBytes(10, 0, 1000));
  // The existing 1000 bytes make the first slice ask for bytes=1000-. The server ignores that and
  // sends the whole file, so the downloader logs that it is starting over and reports a second
  // start at 0.
  const std::string url = FileUrl("norange-worker", 5000, 10, "&ranges=0");
  Reports reports;
  DebugLog debug;
  TamsuSdk::DownloadOptions options;
  options.firstRetryPause = std::chrono::milliseconds(50);
  reports.Downloader(options).downloadWorker(url, platform::Utf8ToWide(platform::Utf8Text(path)));
  EXPECT_EQ(debug.Count("Download server ignores byte ranges, starting over: " + url), 1);
  EXPECT_EQ(reports.starts,
            (std::vector<std::pair<std::int64_t, std::int64_t>>{{1000, 5000}, {0, 5000}}));
  EXPECT_EQ(reports.Order().back(), "success(" + path + ")");
  EXPECT_EQ(FileBytes(path), PatternBytes(10, 0, 5000));
}

// A server that refuses HEAD, or names no length there: the size is read from a one-byte
// range, and the download goes on; no body is sent for the probe but that byte.
TEST(Download, AServerThatRefusesHeadIsAskedForOneByte) {
  // head=405 makes the server refuse HEAD, and length=0 leaves the length out. Either way the
  // downloader falls back to a GET for bytes=0-0 and still logs the total as 40000.
  const struct {
    const char* id;
    const char* options;
  } cases[] = {{"nohead", "&head=405"}, {"headnolength", "&length=0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    TempDir dir;
    const std::string path = dir.Path() + "/p.cache";
    Reports reports;
    DebugLog debug;
    reports.Downloader().downloadWorker(FileUrl(c.id, 40000, 11, c.options),
                                        platform::Utf8ToWide(platform::Utf8Text(path)));
    EXPECT_EQ(reports.Order().back(), "success(" + path + ")");
    EXPECT_EQ(FileBytes(path), PatternBytes(11, 0, 40000));
    EXPECT_EQ(debug.Count(kTotalSize + "40000"), 1);
    EXPECT_EQ(Methods(c.id), (std::vector<std::string>{"HEAD", "GET", "GET"}));
    EXPECT_EQ(Ranges(c.id), (std::vector<std::string>{"", "bytes=0-0", ""}));
  }
}

TEST(Download, WithoutAFailureCallableTheProbeEndsSilently) {
  TempDir dir;
  // All three callables are empty and the options are default, so there is no onFailure. The
  // unusable size must still be logged, and the run must return normally.
  TamsuSdk::FileDownloader downloader({}, {}, {});
  DebugLog debug;
  downloader.downloadWorker(FileUrl("silent", 1000, 7, "&length=0&ranges=0"),
                            platform::Utf8ToWide(platform::Utf8Text(dir.Path() + "/x")));
  EXPECT_EQ(debug.Count(kTotalSize + "-1"), 1);
}

TEST(DownloadSlice, ServerIgnoringTheRangeFailsAndLeavesTheFileAlone) {
  TempDir dir;
  const std::string path = dir.Path() + "/norange.cache";
  const std::string part = PatternBytes(8, 0, 1000);
  WriteFile(path, part);
  Reports reports;
  // The start report still comes, with the existing 1000 bytes as local. The full body the server
  // sends back is not appended, so the file keeps its original 1000 bytes.
  EXPECT_FALSE(reports.Downloader().downloadSlice(5000, 30,
                                                  FileUrl("norange", 5000, 8, "&ranges=0"),
                                                  platform::Utf8ToWide(platform::Utf8Text(path))));
  EXPECT_EQ(reports.starts, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1000, 5000}}));
  EXPECT_EQ(FileBytes(path), part);
}

TEST(DownloadSlice, UnopenableFileFailsBeforeAnyReport) {
  Reports reports;
  DebugLog debug;
  // The folder does not exist, so opening fails. The only debug line is the cannot-open prefix
  // followed by the path, and no callback runs.
  const std::string path = "/nonexistent-folder/x.cache";
  EXPECT_FALSE(reports.Downloader().downloadSlice(100, 30, FileUrl("unopenable", 100, 0),
                                                  platform::Utf8ToWide(platform::Utf8Text(path))));
  EXPECT_EQ(debug.Lines(), std::vector<std::string>{kCannotOpen + path});
  EXPECT_TRUE(reports.Order().empty());
}

// A file that cannot be written ends the download at once, with the system's reason; the
// part on disk is left as it is for a later start.
TEST(Download, AFileThatCannotBeWrittenEndsTheDownloadWithTheSystemsReason) {
  struct Case {
    const char* name;
    std::string path;
    std::string reason;
    std::vector<std::string> ranges;  // the GETs the server saw, the probe first
  };
  // Writes to /dev/full fail with ENOSPC after the file opens, so the server sees the probe and
  // one GET. Without the folder the open fails with ENOENT before any GET, so only the probe is
  // seen.
  const Case cases[] = {
      // Every write fails as on a full disk.
      {"full disk", "/dev/full", std::strerror(ENOSPC), {"", ""}},
      {"no folder", "/nonexistent-folder/x.cache", std::strerror(ENOENT), {""}},
  };
  for (const Case& c : cases) {
    // Each case gets its own id so that its request list holds only its own requests.
    const std::string id = std::string("unwritable-") + (c.path == "/dev/full" ? "full" : "none");
    const std::string url = FileUrl(id, 5000, 11);
    Reports reports;
    DebugLog debug;
    TamsuSdk::DownloadOptions options;
    options.firstRetryPause = std::chrono::milliseconds(50);
    std::vector<std::string> told;
    // The write failure goes to onWriteFailure. The Reports' onFailure must stay silent, which the
    // event check below confirms.
    options.onWriteFailure = [&told](const platform::AnsiText& message) {
      told.push_back(message.Bytes());
    };
    reports.Downloader(options).downloadWorker(url,
                                               platform::Utf8ToWide(platform::Utf8Text(c.path)));
    const std::string message = "Download cannot write " + c.path + ": " + c.reason;
    EXPECT_EQ(told, std::vector<std::string>{message}) << c.name;
    EXPECT_EQ(debug.Count(message), 1) << c.name;
    // Neither the owner's failure nor a success; no retry after the failed transfer.
    for (const std::string& event : reports.Order()) {
      // rfind with a start position of 0 is a prefix test: only start and progress events may
      // appear.
      EXPECT_TRUE(event.rfind("start(", 0) == 0 || event == "progress") << c.name << event;
    }
    EXPECT_EQ(Ranges(id), c.ranges) << c.name;
  }
}

// Files beyond 2 and 4 GiB: the local part is a sparse file, the server sends the rest.
TEST(Download, SizesAndOffsetsBeyond32BitsWork) {
  struct Case {
    std::int64_t local;
    std::int64_t total;
  };
  // The first case starts 1 MiB below 2^31 (2146435072) and ends 1 MiB above it (2148532224). The
  // second starts at 5 GiB (5368709120), beyond 2^32, and ends 777 bytes later.
  const Case cases[] = {
      {(std::int64_t{1} << 31) - (1 << 20), (std::int64_t{1} << 31) + (1 << 20)},
      {std::int64_t{5} << 30, (std::int64_t{5} << 30) + 777},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.Path() + "/huge.cache";
    WriteFile(path, "");
    // Resizing the empty file fills the local part with zeros rather than pattern bytes, so only
    // the part after c.local is compared with PatternBytes.
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(c.local));
    const std::string id = "huge" + std::to_string(c.total);
    Reports reports;
    DebugLog debug;
    reports.Downloader().downloadWorker(FileUrl(id, c.total, 9),
                                        platform::Utf8ToWide(platform::Utf8Text(path)));

    EXPECT_EQ(debug.Count(kTotalSize + std::to_string(c.total)), 1);
    ASSERT_EQ(reports.starts.size(), 1u) << c.total;
    EXPECT_EQ(reports.starts.front(), std::make_pair(c.local, c.total));
    EXPECT_EQ(Ranges(id), (std::vector<std::string>{"", "bytes=" + std::to_string(c.local) + "-"}));
    ASSERT_FALSE(reports.progress.empty());
    // The first progress report already counts the local part, so done is at least c.local.
    EXPECT_GE(reports.progress.front().done, static_cast<double>(c.local));
    EXPECT_EQ(reports.progress.back().done, static_cast<double>(c.total));
    EXPECT_EQ(reports.Order().back(), "success(" + path + ")");
    ASSERT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(path)), c.total);
    std::ifstream file(path, std::ios::binary);
    file.seekg(c.local);
    // The tail is 2 MiB in the first case and 777 bytes in the second, read from c.local onwards.
    std::string tail(static_cast<size_t>(c.total - c.local), '\0');
    file.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    EXPECT_TRUE(tail == PatternBytes(9, c.local, tail.size())) << c.total;
  }
}

TEST(Download, HttpsChecksTheCertificateAndTheHostName) {
  TestServer& server = TestServer::Instance();
  // A rejected certificate or host name must show up as this curl error text in the first debug
  // line.
  const std::string rejected = curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION);
  for (const sdk_test::TlsCase& c : sdk_test::kTlsCases) {
    TempDir dir;
    const std::string path = dir.Path() + "/tls.cache";
    const std::string url = server.TlsUrl(c.host, "/file?size=20000&seed=10");
    TamsuSdk::DownloadOptions options;
    // The test authority's bundle is passed only in the cases that trust it. The other cases fall
    // back to the downloader's default trust.
    if (c.trustTestAuthority) options.caBundlePath = server.CaFile();
    Reports reports;
    DebugLog debug;
    reports.Downloader(options).downloadWorker(url, platform::Utf8ToWide(platform::Utf8Text(path)));
    if (c.downloads) {
      EXPECT_EQ(reports.Order().back(), "success(" + path + ")") << c.name;
      EXPECT_EQ(FileBytes(path), PatternBytes(10, 0, 20000)) << c.name;
    } else {
      EXPECT_EQ(debug.Lines().front(), rejected) << c.name;
      EXPECT_EQ(reports.Order(), std::vector<std::string>{"failure(" + kNoSize + url + ")"})
          << c.name;
      // The slices check as well as the probe does.
      EXPECT_FALSE(reports.Downloader(options).downloadSlice(
          20000, 30, url, platform::Utf8ToWide(platform::Utf8Text(path))))
          << c.name;
      // file_size needs the file to exist, so the slice must leave an existing but empty file
      // after being refused.
      EXPECT_EQ(std::filesystem::file_size(path), 0u) << c.name;
    }
  }
}

TEST(StartDownload, ReturnsAtOnceAndReportsOnItsOwnThread) {
  TempDir dir;
  const std::string path = dir.Path() + "/async.cache";
  std::promise<void> returned;
  // The promise is fulfilled only after startDownload returns. If the download ran on the caller's
  // thread, the success callback would wait its five seconds and find the future not ready.
  std::shared_future<void> callerReturned = returned.get_future().share();
  struct Outcome {
    std::thread::id thread;
    bool callerHadReturned;
    std::string path;
  };
  std::promise<Outcome> finished;
  TamsuSdk::startDownload(
      FileUrl("async", 10000, 11), platform::Utf8ToWide(platform::Utf8Text(path)), {}, {},
      [&finished, callerReturned](std::wstring savePath) {
        const bool hadReturned =
            callerReturned.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        finished.set_value(
            {std::this_thread::get_id(), hadReturned, platform::WideToUtf8(savePath).Bytes()});
      });
  returned.set_value();
  std::future<Outcome> outcome = finished.get_future();
  // 20 seconds bounds the wait, so a download that never reports fails here instead of hanging.
  ASSERT_EQ(outcome.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  const Outcome result = outcome.get();
  EXPECT_NE(result.thread, std::this_thread::get_id());
  EXPECT_TRUE(result.callerHadReturned);
  EXPECT_EQ(result.path, path);
  EXPECT_EQ(FileBytes(path), PatternBytes(11, 0, 10000));
}

// A worker that dies before telling an outcome (here the owner's start report throws)
// stops at the thread's guard and still tells the flow that the download failed.
TEST(StartDownload, AWorkerThatDiesBeforeItsOutcomeStillTellsTheFailure) {
  TempDir dir;
  const std::string path = dir.Path() + "/dies.cache";
  const std::string url = FileUrl("dies", 1000, 12);
  DebugLog debug;
  std::promise<std::string> told;
  TamsuSdk::DownloadOptions options;
  options.onFailure = [&told](const platform::AnsiText& message) {
    told.set_value("failure(" + message.Bytes() + ")");
  };
  // The start callable throws. The failure must still reach onFailure with the fixed message, and
  // the exception's text must appear in the debug log.
  TamsuSdk::startDownload(
      url, platform::Utf8ToWide(platform::Utf8Text(path)),
      [](std::int64_t, std::int64_t) { throw std::runtime_error("start report broke"); }, {},
      [&told](std::wstring) { told.set_value("success"); }, std::move(options));
  std::future<std::string> outcome = told.get_future();
  ASSERT_EQ(outcome.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(outcome.get(), "failure(Download ended by an unexpected failure: " + url + ")");
  EXPECT_EQ(debug.Count("Download " + url + " ended by an unexpected failure: start report broke"),
            1);
}

// A value moves up a unit only when it is strictly larger than 1024 of the current one, and it is
// printed with six decimals. 1024 stays "1024.000000B", while 1025 / 1024 gives "1.000977KB".
// 1572864 / 1048576 gives "1.500000M", and 3221225472 / 2^30 gives "3.000000G".
TEST(SpeedLog, ScalesToTheLargestUnitItExceeds) {
  struct Case {
    double speed;
    const char* text;
  };
  const Case cases[] = {
      {0, "0.000000B"},
      {1024, "1024.000000B"},
      {1025, "1.000977KB"},
      {2048, "2.000000KB"},
      {1048576, "1024.000000KB"},
      {1572864, "1.500000M"},
      {1073741824, "1024.000000M"},
      {3221225472.0, "3.000000G"},
  };
  for (const Case& c : cases) {
    // The expected text is the fixed speed prefix bytes followed directly by the number and unit.
    EXPECT_EQ(TamsuSdk::speedLogText(c.speed).Bytes(), kSpeed + c.text) << c.speed;
  }
}

}  // namespace
