// The web-service client built for Windows (static libcurl over Schannel, CNG digest,
// Win32 file handles) against the loopback test server running beside Wine. The server's
// address comes from SDK_TEST_SERVER (tests/sdk/sdk_test_server.py -- <this test>).
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <winhttp.h>

#include <cstdlib>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "debug_output_listener.h"
#include "../sdk/pattern_bytes.h"
#include "../sdk/tls_cases.h"
#include "platform/text_encoding.h"
#include "sdk/api.h"
#include "sdk/file_downloader.h"
#include "sdk/form_post.h"
#include "sdk/network_options.h"
#include "wait_limit.h"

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
    return changed_.wait_for(lock, wait_limit::Scaled(std::chrono::seconds(60)), [&] {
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
  api.m_GetPackSuccCallBack = [&](TamsuSdk::PackageAnswer a) {
    events.Add("succ(" + a.versionName + "," + (a.updatesAllowed ? "1" : "0") + "," +
               a.packageLink + "," + a.updatePackageLink + ")");
  };
  // The server answers a wrong signature with the failure "sign mismatch".
  api.m_GetPackFailCallBack = [&](const platform::AnsiText& message) {
    events.Add("fail(" + message.Bytes() + ")");
  };
  api.getBrisolGamePackage();

  const std::string expected =
      "succ(1.0.0.5,1,http://127.0.0.1/full.7z,http://127.0.0.1/update.7z)";
  ASSERT_TRUE(events.WaitFor(expected));
  EXPECT_TRUE(debug.WaitFor(
      "Api::getBrisolGamePackage, postUrl = " + server + "/api/Package/getBrisolGamePackage",
      5000));
  EXPECT_TRUE(debug.WaitFor("res == CURLE_OK\n", 5000));
  EXPECT_TRUE(debug.WaitFor("NULL != m_GetPackSuccCallBack", 5000));
  EXPECT_EQ(events.All(), std::vector<std::string>{expected});
}

TEST(SdkUnderWine, DownloadResumesAcrossDroppedConnectionsAndBeyond4GiB) {
  const std::string server = ServerUrl();
  ASSERT_FALSE(server.empty()) << "run through tests/sdk/sdk_test_server.py";
  struct Case {
    const char* name;
    std::int64_t local;  // bytes already on disk (the pattern's own where small)
    std::int64_t total;
    const char* options;  // for the server
    std::vector<std::int64_t> starts;
  };
  const std::int64_t kHuge = std::int64_t{5} << 30;
  const Case cases[] = {
      {"partial file, two dropped connections",
       250000,
       3000000,
       "&drop=400000&drops=2",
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
        url, platform::AnsiToWide(platform::AnsiText(file.Path())),
        [&](std::int64_t local, std::int64_t total) {
          starts.push_back(local);
          reportedTotal = total;
        },
        {},
        [&](std::wstring path) {
          events.Add("success(" + platform::WideToAnsi(path).Bytes() + ")");
        });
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
    options.onFailure = [&](const platform::AnsiText& text) { failures.push_back(text.Bytes()); };
    bool succeeded = false;
    TamsuSdk::FileDownloader downloader([](std::int64_t, std::int64_t) {}, {},
                                        [&](std::wstring) { succeeded = true; }, options);
    downloader.downloadWorker(url, platform::AnsiToWide(platform::AnsiText(file.Path())));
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
      EXPECT_FALSE(downloader.downloadSlice(20000, 30, url,
                                            platform::AnsiToWide(platform::AnsiText(file.Path()))))
          << c.name;
      EXPECT_EQ(file.Size(), 0) << c.name;
    }
  }
  // The package query is held to the same rule: its answer names what gets downloaded.
  std::vector<std::string> replies;
  TamsuSdk::postForm(
      "https://localhost:" + port + "/echo", "a=1",
      [&](const std::string& text) { replies.push_back("ok " + text); },
      [&](const platform::AnsiText&) { replies.push_back("failed"); });
  EXPECT_EQ(replies, std::vector<std::string>{"failed"});
}

// --- Proxies ---------------------------------------------------------------------------

// A request to the test server's control addresses, made directly, never through a proxy.
std::string Control(const wchar_t* method, const wchar_t* path, const std::string& body = "") {
  const std::string server = ServerUrl();  // http://127.0.0.1:PORT
  const int port = std::atoi(server.substr(server.rfind(':') + 1).c_str());
  std::string answer;
  HINTERNET session = ::WinHttpOpen(L"sdk_win_tests", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  HINTERNET connection =
      session ? ::WinHttpConnect(session, L"127.0.0.1", static_cast<INTERNET_PORT>(port), 0)
              : nullptr;
  HINTERNET request =
      connection ? ::WinHttpOpenRequest(connection, method, path, nullptr, WINHTTP_NO_REFERER,
                                        WINHTTP_DEFAULT_ACCEPT_TYPES, 0)
                 : nullptr;
  if (request &&
      ::WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                           const_cast<char*>(body.data()), static_cast<DWORD>(body.size()),
                           static_cast<DWORD>(body.size()), 0) &&
      ::WinHttpReceiveResponse(request, nullptr)) {
    char buffer[4096];
    DWORD read = 0;
    while (::WinHttpReadData(request, buffer, sizeof buffer, &read) && read > 0) {
      answer.append(buffer, read);
    }
  }
  for (HINTERNET handle : {request, connection, session}) {
    if (handle) ::WinHttpCloseHandle(handle);
  }
  return answer;
}

// What the test server's proxy carried so far.
std::string Proxied() { return Control(L"GET", L"/control/proxied"); }

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

bool WasProxied(const std::string& method, const std::string& target) {
  return Proxied().find("{\"method\": \"" + method + "\", \"target\": \"" + target + "\"}") !=
         std::string::npos;
}

// A proxy in the per-user Internet settings, as the system's settings dialog keeps it
// (the connection blob the system reads, and the plain values beside it); the settings
// before come back at the end.
class InternetSettingsProxy {
 public:
  explicit InternetSettingsProxy(const std::string& proxy) {
    ::RegCreateKeyExA(HKEY_CURRENT_USER, kConnections, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &connections_, nullptr);
    DWORD size = 0;
    if (::RegQueryValueExA(connections_, kBlob, nullptr, nullptr, nullptr, &size) ==
        ERROR_SUCCESS) {
      saved_.resize(size);
      ::RegQueryValueExA(connections_, kBlob, nullptr, nullptr, saved_.data(), &size);
      hadBlob_ = true;
    }
    Change(proxy);
    TamsuSdk::ForgetSystemProxyChoices();
  }
  /// Changes the settings as the player's system would (a laptop on another network),
  /// telling the launcher nothing: `proxy`, or none at all when it is empty.
  void Change(const std::string& proxy) {
    std::vector<BYTE> blob;
    auto dword = [&blob](DWORD value) {
      for (int i = 0; i < 4; ++i) blob.push_back(static_cast<BYTE>(value >> (8 * i)));
    };
    dword(0x46);                       // the settings' version
    dword(1);                          // change counter
    dword(proxy.empty() ? 0x1 : 0x3);  // direct connections allowed, proxy on
    dword(static_cast<DWORD>(proxy.size()));
    blob.insert(blob.end(), proxy.begin(), proxy.end());
    dword(0);  // no bypass list
    dword(0);  // no configuration script
    for (int i = 0; i < 8; ++i) dword(0);
    ::RegSetValueExA(connections_, kBlob, 0, REG_BINARY, blob.data(),
                     static_cast<DWORD>(blob.size()));
  }
  ~InternetSettingsProxy() {
    if (hadBlob_) {
      ::RegSetValueExA(connections_, kBlob, 0, REG_BINARY, saved_.data(),
                       static_cast<DWORD>(saved_.size()));
    } else {
      ::RegDeleteValueA(connections_, kBlob);
    }
    ::RegCloseKey(connections_);
    TamsuSdk::ForgetSystemProxyChoices();
  }

 private:
  static constexpr const char* kConnections =
      "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
  static constexpr const char* kBlob = "DefaultConnectionSettings";
  HKEY connections_ = nullptr;
  std::vector<BYTE> saved_;
  bool hadBlob_ = false;
};

std::string WindowsPath(const std::string& unixPath) {
  std::string path = "Z:" + unixPath;  // Wine's drive Z: is the Unix root
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Players who reach the internet only through a proxy: the package query, the download
// and an https server behind the proxy (our own peer check looks at the server's
// certificate, not at the proxy's answer) all go through the proxy of the system's
// settings, or through one named in the environment instead.
TEST(SdkUnderWine, RequestsGoThroughTheSystemProxyOrTheEnvironmentsOne) {
  const std::string server = ServerUrl();
  const std::string proxyPort = Environment("SDK_TEST_PROXY_PORT");
  const std::string tlsPort = Environment("SDK_TEST_TLS_PORT");
  ASSERT_FALSE(proxyPort.empty() || tlsPort.empty())
      << "run through tests/sdk/sdk_test_server.py --tls-dir DIR";
  const std::string proxy = "127.0.0.1:" + proxyPort;
  auto post = [](const std::string& url, const std::string& body) {
    std::string reply = "nothing";
    TamsuSdk::postForm(
        url, body, [&](const std::string& text) { reply = text; },
        [&](const platform::AnsiText& text) { reply = "failed: " + text.Bytes(); });
    return reply;
  };
  auto download = [](const std::string& url, int seed, const std::string& caBundle = "") {
    TempFile file("sdk_wine_proxy.cache");
    file.Fill("", 0);
    bool succeeded = false;
    TamsuSdk::DownloadOptions options;
    options.caBundlePath = caBundle;
    TamsuSdk::FileDownloader downloader([](std::int64_t, std::int64_t) {}, {},
                                        [&](std::wstring) { succeeded = true; }, options);
    downloader.downloadWorker(url, platform::AnsiToWide(platform::AnsiText(file.Path())));
    return succeeded && file.Read(0, 30000) == PatternBytes(seed, 0, 30000);
  };
  {
    SCOPED_TRACE("system settings");
    InternetSettingsProxy settings(proxy);
    test_support::DebugOutputListener debug;
    EXPECT_EQ(post(server + "/echo?half=system", "through=system"), "through=system");
    EXPECT_TRUE(WasProxied("POST", server + "/echo?half=system")) << Proxied();
    EXPECT_TRUE(debug.WaitFor(
        "Proxy for http://127.0.0.1: http://" + proxy + " (Internet settings)", 5000));
    const std::string file = server + "/file?size=30000&seed=21";
    EXPECT_TRUE(download(file, 21));
    EXPECT_TRUE(WasProxied("GET", file)) << Proxied();

    // Through the proxy's tunnel our own peer check examines the server's certificate,
    // not the proxy's answer to CONNECT: the run's authority is unknown to the system, so
    // it refuses it for that reason, as it does without a proxy. (Wine's chain engine
    // takes no root a test adds, so the passing half needs the authority as a bundle.)
    const std::string secure = "https://localhost:" + tlsPort + "/file?size=30000&seed=22";
    EXPECT_FALSE(download(secure, 22));
    EXPECT_TRUE(debug.WaitFor(
        "TLS certificate of localhost rejected: certificate chain not trusted (0x00000020)", 5000))
        << Joined(debug.Lines());
    EXPECT_EQ(debug.Count(
                  "TLS certificate of localhost rejected: no TLS session to examine (0x00000000)"),
              0);
    EXPECT_TRUE(WasProxied("CONNECT", "localhost:" + tlsPort)) << Proxied();
    EXPECT_TRUE(download(secure, 22, WindowsPath(Environment("SDK_TEST_CA"))))
        << Joined(debug.Lines());
  }
  {
    // A request of its own, so that only the environment's proxy can have carried it.
    SCOPED_TRACE("environment");
    ASSERT_EQ(_putenv_s("http_proxy", ("http://" + proxy).c_str()), 0);
    EXPECT_EQ(post(server + "/echo?half=environment", "through=environment"),
              "through=environment");
    _putenv_s("http_proxy", "");
    EXPECT_TRUE(WasProxied("POST", server + "/echo?half=environment"))
        << "the environment's http_proxy did not carry the request: " << Proxied();
  }
  // Without either, the same request goes direct.
  const size_t before = Proxied().size();
  EXPECT_EQ(post(server + "/echo", "direct"), "direct");
  EXPECT_EQ(Proxied().size(), before);
}

// A laptop taken from the office home: the proxy of the system settings no longer
// answers. A request that brought nothing makes the next one read the settings again, so
// the launcher gets through without being started again.
TEST(SdkUnderWine, AProxyThatNoLongerAnswersIsLookedUpAgain) {
  // A port nobody listens on any more: the office's proxy, out of reach.
  SOCKET probe = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ::closesocket(probe);
  const std::string office = "127.0.0.1:" + std::to_string(::ntohs(address.sin_port));

  InternetSettingsProxy settings(office);
  const std::string url = ServerUrl() + "/file?size=30000&seed=23";
  auto download = [&url] {
    TempFile file("sdk_wine_moved.cache");
    file.Fill("", 0);
    bool succeeded = false;
    TamsuSdk::FileDownloader downloader([](std::int64_t, std::int64_t) {}, {},
                                        [&](std::wstring) { succeeded = true; });
    downloader.downloadWorker(url, platform::AnsiToWide(platform::AnsiText(file.Path())));
    return succeeded && file.Read(0, 30000) == PatternBytes(23, 0, 30000);
  };
  test_support::DebugOutputListener debug;
  EXPECT_FALSE(download());
  EXPECT_TRUE(
      debug.WaitFor("Proxy for http://127.0.0.1: http://" + office + " (Internet settings)", 5000))
      << Joined(debug.Lines());
  // At home: no proxy. The next round goes direct without anyone telling the launcher.
  settings.Change("");
  EXPECT_TRUE(download()) << Joined(debug.Lines());
}

// Proxies that ask who the player is (schools, offices, some internet cafés): a proxy
// that refuses the sign-in is named, with the schemes it asked for, in a debugger line and
// in the round's failure text, for the query and the download alike. That each request
// offered the player's own Windows sign-in is seen in Wine's security trace (the CTest
// entry proxy_sign_in_under_wine): Wine's security provider has no signed-in domain user
// to sign in with, so no proxy here can be satisfied by it.
TEST(SdkUnderWine, AProxyThatRefusesTheSignInIsNamedWithItsSchemes) {
  const std::string server = ServerUrl();
  const std::string proxyPort = Environment("SDK_TEST_PROXY_PORT");
  ASSERT_FALSE(proxyPort.empty()) << "run through tests/sdk/sdk_test_server.py";
  const std::string proxy = "127.0.0.1:" + proxyPort;
  InternetSettingsProxy settings(proxy);
  Control(L"POST", L"/control/proxy-auth", "{\"mode\": \"refuse\"}");
  test_support::DebugOutputListener debug;
  const std::string refusal =
      "the proxy http://" + proxy + " refused the sign-in (it asks for Negotiate, NTLM)";

  std::string reply = "nothing";
  TamsuSdk::postForm(
      server + "/echo?auth=refuse", "signed=in", [&](const std::string& text) { reply = text; },
      [&](const platform::AnsiText& text) { reply = "failed: " + text.Bytes(); });
  // The query's failure text, then the proxy's words: its page is no answer of the platform's.
  EXPECT_EQ(reply,
            "failed: \xc7\xeb\xc7\xf3\xba\xf3\xb6\xcb\xb7\xfe\xce\xf1\xca\xa7\xb0\xdc\xa1\xa3 " +
                refusal);
  EXPECT_TRUE(debug.WaitFor(
      "Proxy http://" + proxy + " refused the sign-in; it asks for Negotiate, NTLM", 5000))
      << Joined(debug.Lines());

  TempFile file("sdk_wine_proxy_auth.cache");
  file.Fill("", 0);
  std::string failure;
  TamsuSdk::DownloadOptions options;
  options.onFailure = [&failure](const platform::AnsiText& text) { failure = text.Bytes(); };
  bool succeeded = false;
  TamsuSdk::FileDownloader downloader([](std::int64_t, std::int64_t) {}, {},
                                      [&](std::wstring) { succeeded = true; }, options);
  const std::string url = server + "/file?size=30000&seed=23";
  downloader.downloadWorker(url, platform::AnsiToWide(platform::AnsiText(file.Path())));
  EXPECT_FALSE(succeeded);
  EXPECT_EQ(failure, refusal + ": " + url);
  Control(L"POST", L"/control/proxy-auth", "{\"mode\": \"off\"}");
}

}  // namespace
