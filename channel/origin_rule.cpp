/*
 * Decides by a handshake's Origin header whether the channel opens: a missing header, "null" and
 * non-http(s) schemes pass, and an http(s) origin passes only when its host, port dropped, is
 * localhost, [::1] or a 127.x.x.x quad. Text is lower-cased first.
 */
#include "channel/origin_rule.h"

#include <algorithm>
#include <cctype>

namespace TamsuSdk {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A dotted-quad IPv4 address whose first number is 127.
bool IsLoopbackIpv4(const std::string& host) {
  int parts = 0;
  std::size_t at = 0;
  int first = -1;
  while (at <= host.size()) {
    const std::size_t dot = std::min(host.find('.', at), host.size());
    const std::string part = host.substr(at, dot - at);
    if (part.empty() || part.size() > 3 ||
        !std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); })) {
      return false;
    }
    // At most three digits, so stoi cannot overflow; 256 to 999 are refused next.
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

}  // namespace

bool IsOriginAllowed(bool hasOrigin, const std::string& origin) {
  if (!hasOrigin) return true;
  const std::string lower = Lower(origin);
  if (lower == "null") return true;
  const std::size_t schemeEnd = lower.find("://");
  if (schemeEnd == std::string::npos) return false;  // not an origin at all
  const std::string scheme = lower.substr(0, schemeEnd);
  if (scheme != "http" && scheme != "https") return true;
  std::string authority = lower.substr(schemeEnd + 3);
  // An origin is scheme, host and port only: anything more is not a browser's origin.
  if (authority.empty() || authority.find_first_of("/?#@\\ ") != std::string::npos) return false;
  std::string host = authority;
  const std::size_t bracket = authority.rfind(']');
  // Only a colon after the last bracket separates a port; inside "[::1]" it belongs to the
  // address.
  const std::size_t colon = authority.rfind(':');
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
    const std::string port = authority.substr(colon + 1);
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) {
      return false;
    }
    host = authority.substr(0, colon);
  }
  return IsLoopbackHost(host);
}

}  // namespace TamsuSdk
