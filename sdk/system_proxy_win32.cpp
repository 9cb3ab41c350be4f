#include "sdk/system_proxy.h"

#include <windows.h>
#include <winhttp.h>

#include "platform/text_encoding.h"

namespace TamsuSdk {
namespace {

// Strings the system hands out with GlobalAlloc.
class GlobalText {
 public:
  GlobalText() = default;
  ~GlobalText() {
    if (text_) ::GlobalFree(text_);
  }
  GlobalText(const GlobalText&) = delete;
  GlobalText& operator=(const GlobalText&) = delete;
  LPWSTR* Receive() { return &text_; }
  LPWSTR Get() const { return text_; }
  std::string Ansi() const { return text_ ? platform::WideToAnsi(text_) : std::string(); }

 private:
  LPWSTR text_ = nullptr;
};

class InternetHandle {
 public:
  explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
  ~InternetHandle() {
    if (handle_) ::WinHttpCloseHandle(handle_);
  }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  HINTERNET Get() const { return handle_; }

 private:
  HINTERNET handle_;
};

// Time limits for finding, fetching and running a configuration script.
constexpr int kScriptTimeoutMs = 5000;

bool ResolveScript(const std::string& url, LPCWSTR scriptUrl, bool autoDetect,
                   SystemProxySettings* out) {
  InternetHandle session(::WinHttpOpen(L"MarvaneLauncher", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                       WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session.Get()) return false;
  ::WinHttpSetTimeouts(session.Get(), kScriptTimeoutMs, kScriptTimeoutMs, kScriptTimeoutMs,
                       kScriptTimeoutMs);
  WINHTTP_AUTOPROXY_OPTIONS options = {};
  if (scriptUrl) {
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = scriptUrl;
  } else if (autoDetect) {
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  } else {
    return false;
  }
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info = {};
  const std::wstring wideUrl = platform::AnsiToWide(url);
  if (!::WinHttpGetProxyForUrl(session.Get(), wideUrl.c_str(), &options, &info)) return false;
  GlobalText proxy, bypass;
  *proxy.Receive() = info.lpszProxy;
  *bypass.Receive() = info.lpszProxyBypass;
  if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
    out->proxyList = proxy.Ansi();
    out->bypassList = bypass.Ansi();
  }
  out->source = scriptUrl ? "configuration script" : "detected configuration script";
  return true;
}

}  // namespace

SystemProxySettings ReadSystemProxy(const std::string& url) {
  SystemProxySettings settings;
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie = {};
  if (!::WinHttpGetIEProxyConfigForCurrentUser(&ie)) return settings;
  GlobalText scriptUrl, proxy, bypass;
  *scriptUrl.Receive() = ie.lpszAutoConfigUrl;
  *proxy.Receive() = ie.lpszProxy;
  *bypass.Receive() = ie.lpszProxyBypass;
  if ((scriptUrl.Get() || ie.fAutoDetect) &&
      ResolveScript(url, scriptUrl.Get(), ie.fAutoDetect != FALSE, &settings)) {
    return settings;
  }
  settings.proxyList = proxy.Ansi();
  settings.bypassList = bypass.Ansi();
  settings.source = "Internet settings";
  return settings;
}

}  // namespace TamsuSdk
