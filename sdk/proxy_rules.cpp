/*
 * Text rules for choosing a proxy: whether the environment already names one, which entry of a
 * system proxy list fits a scheme, whether a host is on the bypass list, and the scheme and host
 * of an address. Lists are split on their separators with empty pieces dropped, and host
 * comparisons are case-insensitive because both sides are lowered.
 */
#include "sdk/proxy_rules.h"

#include <cctype>
#include <vector>

namespace TamsuSdk {
namespace {

std::string Lower(std::string text) {
  for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return text;
}

// Runs of separators yield no empty parts: "a;;b" splits into "a" and "b".
std::vector<std::string> Split(const std::string& text, const char* separators) {
  std::vector<std::string> parts;
  std::string current;
  for (char ch : text) {
    if (std::string(separators).find(ch) != std::string::npos) {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current.push_back(ch);
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

// '*' matches any run of characters (none included); both sides are lower case.
bool WildcardMatch(const std::string& pattern, const std::string& text) {
  // On a mismatch after a '*', the star takes one more text character and matching resumes behind
  // it; for "*.lan" against "pc.lan" the star ends up taking "pc".
  size_t p = 0, t = 0, star = std::string::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string WithProtocol(const std::string& entry, const char* protocol) {
  if (entry.find("://") != std::string::npos) return entry;
  return std::string(protocol) + "://" + entry;
}

}  // namespace

bool EnvironmentNamesProxy(const std::string& scheme,
                           const std::function<const char*(const char*)>& getenv) {
  // A variable that is set but empty does not count.
  auto named = [&](const char* name) {
    const char* value = getenv(name);
    return value && *value;
  };
  if (named("all_proxy") || named("ALL_PROXY")) return true;
  if (scheme == "https") return named("https_proxy") || named("HTTPS_PROXY");
  // Only the lower-case http_proxy counts for http, as libcurl itself reads it.
  if (scheme == "http") return named("http_proxy");
  return false;
}

std::string ChooseProxy(const std::string& proxyList, const std::string& scheme) {
  std::string own, plain, socks;
  for (const std::string& entry : Split(proxyList, "; \t\r\n")) {
    const size_t equals = entry.find('=');
    if (equals == std::string::npos) {
      if (plain.empty()) plain = entry;
      continue;
    }
    const std::string which = Lower(entry.substr(0, equals));
    const std::string where = entry.substr(equals + 1);
    // An entry such as "https=" with nothing after it is skipped.
    if (where.empty()) continue;
    if (which == scheme && own.empty()) own = where;
    if (which == "socks" && socks.empty()) socks = where;
  }
  if (!own.empty()) return WithProtocol(own, "http");
  if (!plain.empty()) return WithProtocol(plain, "http");
  if (!socks.empty()) return WithProtocol(socks, "socks4");
  return std::string();
}

bool BypassesProxy(const std::string& bypassList, const std::string& host) {
  const std::string name = Lower(host);
  if (name.empty()) return false;
  for (const std::string& entry : Split(bypassList, ";, \t\r\n")) {
    const std::string pattern = Lower(entry);
    if (pattern == "<local>") {
      // <local> matches only names with neither a dot nor a colon, so dotted names and IPv6
      // literals are left out.
      if (name.find('.') == std::string::npos && name.find(':') == std::string::npos) return true;
      continue;
    }
    if (WildcardMatch(pattern, name)) return true;
  }
  return false;
}

AddressParts SplitAddress(const std::string& url) {
  AddressParts parts;
  const size_t colon = url.find("://");
  if (colon == std::string::npos) return parts;
  parts.scheme = Lower(url.substr(0, colon));
  size_t start = colon + 3;
  size_t end = url.find_first_of("/?#", start);
  std::string authority =
      url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  const size_t at = authority.rfind('@');
  // The last '@' ends any user info, so an '@' inside a password does not become part of the host.
  if (at != std::string::npos) authority = authority.substr(at + 1);
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    parts.host =
        Lower(authority.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return parts;
  }
  const size_t port = authority.find(':');
  parts.host = Lower(authority.substr(0, port));
  return parts;
}

}  // namespace TamsuSdk
