/*
 * Builds the login page's address and the client and device JSON texts, checks web addresses, and
 * parses the test hook's call blocks. The URL and both JSON texts are plain concatenations of
 * configured ids, screen size and device id, with no escaping, so every value must already be fit
 * for a URL or a JSON string. IsBrowsableWebAddress (narrow) and IsPayPageAddress (wide) accept
 * only http or https addresses whose host part is not missing. ParseBridgeCallText splits a call
 * block into a name and an optional argument.
 */
#include "web/client_data.h"

#include <cctype>

#include "launcher_config.h"

namespace web {
namespace {

// For example, 1920 and 1080 give "1920x1080".
std::string ScreenText(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// "key": "value" as the client reply writes its members (one space after the colon).
std::string SpacedMember(const char* key, const char* value) {
  return std::string("\"") + key + "\": \"" + value + "\"";
}

// "key":"value" as the device reply writes its members (no whitespace at all).
std::string TightMember(const char* key, const std::string& value) {
  return std::string("\"") + key + "\":\"" + value + "\"";
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i) {
    if (i >= text.size()) return false;
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::string LoginPageUrl(const std::string& webSdkBaseUrl, int screenWidth, int screenHeight,
                         const std::string& deviceId) {
  // Every parameter follows the '#', so all of them sit in the fragment; deviceId is written both
  // as mac and as uid.
  std::string url = webSdkBaseUrl;
  url += "#/login?app_id=";
  url += config::kLoginAppId;
  url += "&game_id=";
  url += config::kLoginGameId;
  url += "&app_key=";
  url += config::kLoginAppKey;
  url += "&facebook_app_id=";
  url += config::kLoginFacebookAppId;
  url += "&facebook_client_token=";
  url += config::kLoginFacebookClientToken;
  url += "&af_id=";
  url += config::kLoginAfId;
  url += "&system_name=windows&screen=";
  url += ScreenText(screenWidth, screenHeight);
  url += "&mac=";
  url += deviceId;
  url += "&package_version=20240108&package_name=com.dovrel.twpc&uid=";
  url += deviceId;
  return url;
}

std::string ClientInfoJson() {
  return "{" + SpacedMember("app_id", config::kClientAppId) + "," +
         SpacedMember("game_id", config::kClientGameId) + "," +
         SpacedMember("app_key", config::kClientAppKey) + "," +
         SpacedMember("facebook_app_id", config::kClientFacebookAppId) + "," +
         SpacedMember("facebook_client_token", config::kClientFacebookClientToken) + "," +
         SpacedMember("af_id", config::kClientAfId) + "}";
}

std::string DeviceInfoJson(int screenWidth, int screenHeight, const std::string& deviceId) {
  return "{" + TightMember("system_name", "windows") + "," +
         TightMember("screen", ScreenText(screenWidth, screenHeight)) + "," +
         TightMember("mac", deviceId) + "," + TightMember("package_version", "20220801") + "," +
         TightMember("package_name", "com.fennwick.pctw") + "," + TightMember("uid", deviceId) +
         "}";
}

namespace {

// The length of a leading "http://" or "https://" (any case), else 0.
size_t WebSchemeLength(const std::string& url) {
  if (StartsWithNoCase(url, "http://")) return 7;
  if (StartsWithNoCase(url, "https://")) return 8;
  return 0;
}

}  // namespace

bool IsBrowsableWebAddress(const std::string& url) {
  for (unsigned char c : url) {
    // Control characters, space, DEL, double quote and backslash are refused anywhere in the
    // address; bytes of 0x80 and above pass.
    if (c <= ' ' || c == 0x7F || c == '"' || c == '\\') return false;
  }
  const size_t hostStart = WebSchemeLength(url);
  if (hostStart == 0) return false;
  const size_t hostEnd = url.find_first_of("/?#", hostStart);
  const std::string authority =
      url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
  // The host is what follows any user part; it must not be empty.
  const size_t at = authority.rfind('@');
  const std::string host = at == std::string::npos ? authority : authority.substr(at + 1);
  return !host.empty() && host[0] != ':';
}

bool IsPayPageAddress(const std::wstring& url) {
  for (wchar_t c : url) {
    // Unlike in IsBrowsableWebAddress, a space passes this scan; it is refused only right after
    // the scheme, below.
    if (c < L' ' || c == 0x7F) return false;
  }
  // Only the scheme is compared, and it is ASCII: any other character stands as "?".
  std::string scheme;
  for (size_t i = 0; i < url.size() && i < 8; ++i) {
    scheme += url[i] < 0x80 ? static_cast<char>(url[i]) : '?';
  }
  const size_t hostStart = WebSchemeLength(scheme);
  if (hostStart == 0) return false;
  return hostStart < url.size() && url.find_first_of(L"/?#:@ ", hostStart) != hostStart;
}

}  // namespace web

namespace web {

BridgeCallText ParseBridgeCallText(const char* data, size_t size) {
  BridgeCallText call;
  if (!data) return call;
  const std::string text(data, size);
  const size_t zero = text.find('\0');
  call.name = text.substr(0, zero);
  if (zero != std::string::npos) {
    call.hasArgument = true;
    call.argument = text.substr(zero + 1);
  }
  return call;
}

}  // namespace web
