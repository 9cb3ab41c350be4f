// The web-service client built for Windows (static libcurl over Schannel, CNG digest,
// Win32 file handles) against the loopback test server running beside Wine. The server's
// address comes from SDK_TEST_SERVER (tests/sdk/sdk_test_server.py -- <this test>).
#include <gtest/gtest.h>
#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "debug_output_listener.h"
#include "../sdk/pattern_bytes.h"
#include "../sdk/tls_cases.h"
#include "sdk/api.h"
#include "sdk/file_downloader.h"
#include "sdk/form_post.h"

namespace {

// 需要下载文件总大小：
const std::string kTotalSize =
    "\xd0\xe8\xd2\xaa\xcf\xc2\xd4\xd8\xce\xc4\xbc\xfe\xd7\xdc\xb4\xf3\xd0\xa1\xa3\xba";

std::string Environment(const char* name) {
  char value[512] = {};
  const DWORD length = ::GetEnvironmentVariableA(name, value, sizeof value);
  return std::string(value, length < sizeof value ? length : 0);
}

std::string ServerUrl() { return Environment("SDK_TEST_SERVER"); }

using sdk_test::PatternBytes;

// A file path in the user's temporary folder, removed at the end.
class TempFile {
 public:
  explicit TempFile(const char* name) {
    char folder[MAX_PATH];
    ::GetTempPathA(MAX_PATH, folder);
    path_ = std::string(folder) + name;
    ::DeleteFileA(path_.c_str());
  }
  ~TempFile() { ::DeleteFileA(path_.c_str()); }
  const std::string& Path() const { return path_; }

  // Makes the file `size` bytes long, the first `prefix.size()` being `prefix`; the rest
  // is never written, so a large file costs no disk.
  void Fill(const std::string& prefix, std::int64_t size) const {
    HANDLE file = ::CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    ::WriteFile(file, prefix.data(), static_cast<DWORD>(prefix.size()), &written, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = size;
    ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
    ::SetEndOfFile(file);
    ::CloseHandle(file);
  }

  // `length` bytes from `offset`.
  std::string Read(std::int64_t offset, std::size_t length) const {
    HANDLE file = ::CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER at;
    at.QuadPart = offset;
    ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
    std::string bytes(length, '\0');
    DWORD read = 0;
    ::ReadFile(file, bytes.data(), static_cast<DWORD>(length), &read, nullptr);
    ::CloseHandle(file);
    bytes.resize(read);
    return bytes;
  }

  std::int64_t Size() const {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExA(path_.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }

 private:
  std::string path_;
};

// Events from another thread, waited for by the test.
class Events {
 public:
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
    changed_.notify_all();
  }
  bool WaitFor(const std::string& event) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] {
      for (const std::string& seen : events_) {
        if (seen == event || seen.rfind("fail", 0) == 0) return true;
      }
      return false;
    });
  }
  std::vector<std::string> All() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

TEST(SdkUnderWine, PackageQueryIsSignedAndAnswered) {
  const std::string server = ServerUrl();
  ASSERT_FALSE(server.empty()) << "run through tests/sdk/sdk_test_server.py";
  test_support::DebugOutputListener debug;
  ASSERT_TRUE(debug.IsListening());
  TamsuSdk::Api api(server);
  Events events;
  api.m_GetPackSuccCallBack = [&](std::string version, bool allowed, std::string link,
                                  std::string updateLink) {
    events.Add("succ(" + version + "," + (allowed ? "1" : "0") + "," + link + "," + updateLink +
               ")");
  };
  // The server answers a wrong signature with the failure "sign mismatch".
  api.m_GetPackFailCallBack = [&](std::string message) { events.Add("fail(" + message + ")"); };
  api.getBrisolGamePackage();

  const std::string expected =
      "succ(1.0.0.5,1,http://127.0.0.1/full.7z,http://127.0.0.1/update.7z)";
  ASSERT_TRUE(events.WaitFor(expected));
  EXPECT_EQ(events.All(), std::vector<std::string>{expected});
  EXPECT_TRUE(debug.WaitFor(
      "Api::getBrisolGamePackage, postUrl = " + server + "/api/Package/getBrisolGamePackage",
      5000));
  EXPECT_TRUE(debug.WaitFor("res == CURLE_OK\n", 5000));
  EXPECT_TRUE(debug.WaitFor("NULL != m_GetPackSuccCallBack", 5000));
}

TEST(SdkUnderWine, DownloadResumesAcrossDroppedConnectionsAndBeyond4GiB) {
  const std::string server = ServerUrl();
  ASSERT_FALSE(server.empty()) << "run through tests/sdk/sdk_test_server.py";
  struct Case {
    const char* name;
    std::int64_t local;   // bytes already on disk (the pattern's own where small)
    std::int64_t total;
    const char* options;  // for the server
    std::vector<std::int64_t> starts;
  };
  const std::int64_t kHuge = std::int64_t{5} << 30;
  const Case cases[] = {
      {"partial file, two dropped connections", 250000, 3000000, "&drop=400000&drops=3",
       {250000, 650000, 1050000}},
      {"sparse file beyond 4 GiB", kHuge, kHuge + 777, "", {kHuge}},
  };
  int seed = 20;
  for (const Case& c : cases) {
    ++seed;
    TempFile file("sdk_wine_download.cache");
    file.Fill(c.local < (1 << 20) ? PatternBytes(seed, 0, static_cast<size_t>(c.local)) : "",
              c.local);
    const std::string url = server + "/file?id=wine" + std::to_string(seed) +
                            "&size=" + std::to_string(c.total) + "&seed=" + std::to_string(seed) +
                            c.options;
    test_support::DebugOutputListener debug;
    Events events;
    std::vector<std::int64_t> starts;
    std::int64_t reportedTotal = 0;
    TamsuSdk::startDownload(
        url, file.Path(),
        [&](std::int64_t local, std::int64_t total) {
          starts.push_back(local);
          reportedTotal = total;
        },
        {}, [&](std::string path) { events.Add("success(" + path + ")"); });
    ASSERT_TRUE(events.WaitFor("success(" + file.Path() + ")")) << c.name;
    EXPECT_EQ(starts, c.starts) << c.name;
    EXPECT_EQ(reportedTotal, c.total) << c.name;
    EXPECT_TRUE(debug.WaitFor(kTotalSize + std::to_string(c.total), 5000)) << c.name;
    ASSERT_EQ(file.Size(), c.total) << c.name;
    const std::int64_t from = c.local < (1 << 20) ? 0 : c.local;
    EXPECT_TRUE(file.Read(from, static_cast<size_t>(c.total - from)) ==
                PatternBytes(seed, from, static_cast<size_t>(c.total - from)))
        << c.name;
  }
}

// The Windows build checks the package server's certificate chain and name: a
// certificate from an authority the system does not know, or one made out for another
// name, downloads nothing; with the authority named explicitly the same file downloads.
TEST(SdkUnderWine, HttpsChecksTheCertificateAndTheHostName) {
  const std::string port = Environment("SDK_TEST_TLS_PORT");
  const std::string caUnix = Environment("SDK_TEST_CA");
  ASSERT_FALSE(port.empty()) << "run through tests/sdk/sdk_test_server.py --tls-dir DIR";
  // Wine's drive Z: is the Unix root.
  std::string ca = "Z:" + caUnix;
  for (char& c : ca) {
    if (c == '/') c = '\\';
  }
  for (const sdk_test::TlsCase& c : sdk_test::kTlsCases) {
    TempFile file("sdk_wine_tls.cache");
    file.Fill("", 0);
    const std::string url =
        std::string("https://") + c.host + ":" + port + "/file?size=20000&seed=10";
    TamsuSdk::DownloadOptions options;
    if (c.trustTestAuthority) options.caBundlePath = ca;
    test_support::DebugOutputListener debug;
    std::vector<std::string> failures;
    options.onFailure = [&](const std::string& text) { failures.push_back(text); };
    bool succeeded = false;
    TamsuSdk::FileDownloader downloader([](std::int64_t, std::int64_t) {}, {},
                                        [&](std::string) { succeeded = true; }, options);
    downloader.downloadWorker(url, file.Path());
    EXPECT_EQ(succeeded, c.downloads) << c.name;
    if (c.downloads) {
      EXPECT_TRUE(file.Read(0, 20000) == PatternBytes(10, 0, 20000)) << c.name;
    } else {
      EXPECT_EQ(failures.size(), 1u) << c.name;
      if (!c.trustTestAuthority) {
        // Our own check speaks here (the server sends no chain to a known root); with a
        // bundle libcurl's does.
        EXPECT_TRUE(debug.WaitFor(
            "TLS certificate of localhost rejected: certificate chain not trusted (0x00000020)",
            5000))
            << c.name;
      }
      // The slices check as well as the size probe does.
      EXPECT_FALSE(downloader.downloadSlice(20000, 30, url, file.Path())) << c.name;
      EXPECT_EQ(file.Size(), 0) << c.name;
    }
  }
  // The package query is held to the same rule: its answer names what gets downloaded.
  std::vector<std::string> replies;
  TamsuSdk::postForm("https://localhost:" + port + "/echo", "a=1",
                     [&](const std::string& text) { replies.push_back("ok " + text); },
                     [&](const std::string&) { replies.push_back("failed"); });
  EXPECT_EQ(replies, std::vector<std::string>{"failed"});
}

}  // namespace
