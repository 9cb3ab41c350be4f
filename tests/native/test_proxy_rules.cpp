// Which proxy a request takes, from settings in the form the system keeps them.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "sdk/proxy_rules.h"

namespace {

using TamsuSdk::BypassesProxy;
using TamsuSdk::ChooseProxy;
using TamsuSdk::EnvironmentNamesProxy;
using TamsuSdk::SplitAddress;

TEST(ProxyRules, TheSchemesOwnEntryThenAPlainOneThenSocks) {
  const struct {
    const char* list;
    const char* scheme;
    const char* proxy;
  } cases[] = {
      {"", "https", ""},
      {"proxy.corp:8080", "https", "http://proxy.corp:8080"},
      {"proxy.corp:8080", "http", "http://proxy.corp:8080"},
      {"http=web:80;https=secure:443", "https", "http://secure:443"},
      {"http=web:80;https=secure:443", "http", "http://web:80"},
      {"http=web:80", "https", ""},  // the list names no proxy for https
      {"HTTPS=secure:443 plain:3128", "https", "http://secure:443"},
      {"plain:3128;https=secure:443", "https", "http://secure:443"},
      {"socks=sock:1080", "https", "socks4://sock:1080"},
      {"socks=sock:1080;plain:3128", "http", "http://plain:3128"},
      {"https=", "https", ""},  // an empty entry is none
      {"http://already:8080", "https", "http://already:8080"},
      {"https=socks5://s:1080", "https", "socks5://s:1080"},
  };
  for (const auto& c : cases) {
    // Each row's list and scheme are printed on failure, so a broken row names itself.
    EXPECT_EQ(ChooseProxy(c.list, c.scheme), c.proxy) << c.list << " / " << c.scheme;
  }
}

// Patterns split on ";" or ",", match without regard to case, and take "*" as a wildcard.
// "*.example.com" needs the dot, so the bare "example.com" stays proxied. "<local>" takes a plain
// name such as "intranet" but neither a dotted name nor "::1". Loopback is bypassed only when
// listed. An empty host never matches.
TEST(ProxyRules, BypassListMatchesNamesWithWildcardsAndLocal) {
  const struct {
    const char* list;
    const char* host;
    bool bypassed;
  } cases[] = {
      {"", "api.example.com", false},
      {"<local>", "intranet", true},
      {"<local>", "api.example.com", false},
      {"<local>", "::1", false},
      {"*.example.com", "api.example.com", true},
      {"*.example.com", "example.com", false},
      {"*.EXAMPLE.com", "Api.Example.Com", true},
      {"10.*;192.168.*", "192.168.1.9", true},
      {"10.*;192.168.*", "172.16.0.1", false},
      {"a.com, b.com", "b.com", true},
      {"api*", "api.example.com", true},
      {"*", "anything", true},
      {"", "127.0.0.1", false},  // loopback only when the list says so
      {"127.0.0.1", "127.0.0.1", true},
      {"example.com", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BypassesProxy(c.list, c.host), c.bypassed) << c.list << " / " << c.host;
  }
}

// For https, either case of HTTPS_PROXY counts. For http, only lower-case http_proxy counts.
// ALL_PROXY counts in either case for both schemes. An empty value names nothing.
TEST(ProxyRules, EnvironmentNamesAProxyAsLibcurlReadsIt) {
  const struct {
    std::map<std::string, std::string> environment;
    const char* scheme;
    bool named;
  } cases[] = {
      {{}, "https", false},
      {{{"https_proxy", "http://p:1"}}, "https", true},
      {{{"HTTPS_PROXY", "http://p:1"}}, "https", true},
      {{{"https_proxy", ""}}, "https", false},
      {{{"http_proxy", "http://p:1"}}, "https", false},
      {{{"http_proxy", "http://p:1"}}, "http", true},
      {{{"HTTP_PROXY", "http://p:1"}}, "http", false},  // libcurl ignores it (CGI safety)
      {{{"ALL_PROXY", "socks5://p:1"}}, "http", true},
      {{{"all_proxy", "socks5://p:1"}}, "https", true},
  };
  for (const auto& c : cases) {
    // Stands in for the process environment so each row sees only its own map, returning null for
    // an absent name as the C getenv does.
    auto getenv = [&](const char* name) -> const char* {
      auto it = c.environment.find(name);
      return it == c.environment.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(EnvironmentNamesProxy(c.scheme, getenv), c.named) << c.scheme;
  }
}

// Scheme and host come back lower-cased. User info, port, IPv6 brackets, path, query and fragment
// are dropped. Text without a scheme gives two empty parts.
TEST(ProxyRules, AddressesSplitIntoSchemeAndHost) {
  const struct {
    const char* url;
    const char* scheme;
    const char* host;
  } cases[] = {
      {"https://Api.Example.com:8443/path?q=1", "https", "api.example.com"},
      {"http://127.0.0.1:18080/api", "http", "127.0.0.1"},
      {"http://user:pw@host/x", "http", "host"},
      {"https://[::1]:66/quav", "https", "::1"},
      {"HTTP://host#frag", "http", "host"},
      {"no scheme here", "", ""},
  };
  for (const auto& c : cases) {
    const auto parts = SplitAddress(c.url);
    EXPECT_EQ(parts.scheme, c.scheme) << c.url;
    EXPECT_EQ(parts.host, c.host) << c.url;
  }
}

}  // namespace
