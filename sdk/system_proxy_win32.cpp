/*
 * Reads the current user's proxy settings through WinHTTP. When a configuration script address is
 * set or automatic detection is on, WinHTTP resolves the proxy for the given address through that
 * script. Otherwise, or when that resolution fails, the static proxy and bypass lists are
 * returned. Strings from WinHTTP are held by GlobalText so that GlobalFree releases them, and they
 * are turned into UTF-8 for matching.
 */
#include "sdk/system_proxy.h"

#include <windows.h>
#include <winhttp.h>

#include "platform/text_encoding.h"
#include "platform/win32_owners.h"

namespace TamsuSdk {
namespace {

// Strings the system hands out with GlobalAlloc.
struct GlobalTextTraits {
  using Handle = LPWSTR;
  static Handle Invalid() { return nullptr; }
  // GlobalFree returns null when it succeeds.
  static bool Close(Handle text) { return ::GlobalFree(text) == nullptr; }
};
using GlobalText = platform::UniqueHandle<GlobalTextTraits>;

// The settings as UTF-8, as the addresses they are matched against (and handed to curl).
std::string Utf8Of(const GlobalText& text) {
  return text ? platform::WideToUtf8(text.Get()).Bytes() : std::string();
}

// WinHTTP's session handles.
struct InternetHandleTraits {
  using Handle = HINTERNET;
  static Handle Invalid() { return nullptr; }
  static bool Close(Handle handle) { return ::WinHttpCloseHandle(handle) != FALSE; }
};
using InternetHandle = platform::UniqueHandle<InternetHandleTraits>;

// Time limits for finding, fetching and running a configuration script.
constexpr int kScriptTimeoutMs = 5000;

bool ResolveScript(const std::string& url, LPCWSTR scriptUrl, bool autoDetect,
                   SystemProxySettings* out) {
  // The session itself uses no proxy, so the script is fetched directly.
  const InternetHandle session(::WinHttpOpen(L"MarvaneLauncher", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                             WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return false;
  ::WinHttpSetTimeouts(session.Get(), kScriptTimeoutMs, kScriptTimeoutMs, kScriptTimeoutMs,
                       kScriptTimeoutMs);
  WINHTTP_AUTOPROXY_OPTIONS options = {};
  // A script address wins over automatic detection when both are set. With neither, nothing is
  // resolved and the caller falls back to the static lists.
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
  const std::wstring wideUrl = platform::Utf8ToWide(platform::Utf8Text(url));
  if (!::WinHttpGetProxyForUrl(session.Get(), wideUrl.c_str(), &options, &info)) return false;
  // Both strings are owned right after the call, so they are freed on every path, including a
  // direct answer.
  const GlobalText proxy(info.lpszProxy);
  const GlobalText bypass(info.lpszProxyBypass);
  // A script that answers direct leaves both lists empty but still counts as resolved, so the
  // static lists are not used.
  if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
    out->proxyList = Utf8Of(proxy);
    out->bypassList = Utf8Of(bypass);
  }
  out->source = scriptUrl ? "configuration script" : "detected configuration script";
  return true;
}

}  // namespace

SystemProxySettings ReadSystemProxy(const std::string& url) {
  SystemProxySettings settings;
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie = {};
  // When the user's settings cannot be read, the empty settings mean requests go direct.
  if (!::WinHttpGetIEProxyConfigForCurrentUser(&ie)) return settings;
  const GlobalText scriptUrl(ie.lpszAutoConfigUrl);
  const GlobalText proxy(ie.lpszProxy);
  const GlobalText bypass(ie.lpszProxyBypass);
  if ((scriptUrl.Get() || ie.fAutoDetect) &&
      ResolveScript(url, scriptUrl.Get(), ie.fAutoDetect != FALSE, &settings)) {
    return settings;
  }
  settings.proxyList = Utf8Of(proxy);
  settings.bypassList = Utf8Of(bypass);
  settings.source = "Internet settings";
  return settings;
}

}  // namespace TamsuSdk
