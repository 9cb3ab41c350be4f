#include "channel/handshake_rule.h"

#include <algorithm>
#include <cctype>

namespace TamsuSdk {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool AllDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A host name or IPv4 address (letters, digits, dots, hyphens), or an IPv6 address in
// brackets. Anything else is not a host a browser would write into an Origin.
bool IsWellFormedHost(const std::string& host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    return host.size() > 2 && host.back() == ']' &&
           std::all_of(host.begin() + 1, host.end() - 1,
                       [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; });
  }
  return std::all_of(host.begin(), host.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-' || c == '_';
  });
}

// A dotted-quad IPv4 address whose first number is 127.
bool IsLoopbackIpv4(const std::string& host) {
  int parts = 0;
  std::size_t at = 0;
  int first = -1;
  while (at <= host.size()) {
    const std::size_t dot = std::min(host.find('.', at), host.size());
    const std::string part = host.substr(at, dot - at);
    if (part.size() > 3 || !AllDigits(part)) return false;
    const int value = std::stoi(part);
    if (value > 255) return false;
    if (parts == 0) first = value;
    ++parts;
    at = dot + 1;
  }
  return parts == 4 && first == 127;
}

bool IsLoopbackHost(const std::string& host) {
  return host == "localhost" || host == "[::1]" || IsLoopbackIpv4(host);
}

// Scheme and host of "scheme://authority[rest]"; `rest` (path, query, fragment) is
// allowed only when `originOnly` is false.
std::optional<WebSite> ParseSite(const std::string& text, bool originOnly) {
  const std::string lower = Lower(text);
  const std::size_t schemeEnd = lower.find("://");
  if (schemeEnd == std::string::npos) return std::nullopt;
  WebSite site;
  site.scheme = lower.substr(0, schemeEnd);
  if (site.scheme != "http" && site.scheme != "https") return std::nullopt;
  const std::size_t authorityAt = schemeEnd + 3;
  std::size_t authorityEnd = lower.find_first_of("/?#", authorityAt);
  if (authorityEnd == std::string::npos) authorityEnd = lower.size();
  if (originOnly && authorityEnd != lower.size()) return std::nullopt;
  const std::string authority = lower.substr(authorityAt, authorityEnd - authorityAt);
  // User information, spaces or back slashes: not an origin, and not an address whose
  // host could be told safely.
  if (authority.find_first_of("@\\ \t") != std::string::npos) return std::nullopt;
  site.host = authority;
  const std::size_t bracket = authority.rfind(']');
  const std::size_t colon = authority.rfind(':');
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
    const std::string port = authority.substr(colon + 1);
    if (port.size() > 5 || !AllDigits(port)) return std::nullopt;
    site.host = authority.substr(0, colon);
  }
  if (!IsWellFormedHost(site.host)) return std::nullopt;
  return site;
}

}  // namespace

std::optional<WebSite> SiteOfAddress(const std::string& address) {
  return ParseSite(address, false);
}

bool IsOriginServed(bool hasOrigin, const std::string& origin,
                    const std::vector<WebSite>& platformSites) {
  if (!hasOrigin) return true;
  const std::optional<WebSite> site = ParseSite(origin, true);
  if (!site) return false;  // "null", other schemes, anything unreadable
  if (IsLoopbackHost(site->host)) return true;
  return std::any_of(platformSites.begin(), platformSites.end(), [&](const WebSite& own) {
    // A page of the platform's host over plain http could be anyone's on the way; it
    // counts only where the platform itself is reached over http.
    return own.host == site->host && (site->scheme == "https" || own.scheme == "http");
  });
}

HandshakeVerdict JudgeHandshake(const Handshake& handshake, const std::string& channelPath,
                                const std::vector<WebSite>& platformSites) {
  if (handshake.resource != channelPath) return HandshakeVerdict::kNotTheChannel;
  if (handshake.owner == PeerOwner::kGame) return HandshakeVerdict::kServed;
  return IsOriginServed(handshake.hasOrigin, handshake.origin, platformSites)
             ? HandshakeVerdict::kServed
             : HandshakeVerdict::kOriginRefused;
}

}  // namespace TamsuSdk
