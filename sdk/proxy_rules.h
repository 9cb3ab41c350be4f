// Which proxy a request goes through: the player's system settings in the form Windows
// keeps them (the Internet settings' proxy list and bypass list), unless the environment
// names a proxy, which libcurl then uses by itself. Portable rules, tested natively; the
// system's settings are read by system_proxy (WinHTTP on Windows).
#pragma once

#include <functional>
#include <string>

namespace TamsuSdk {

/// Whether the environment names a proxy libcurl would use for a `scheme` ("http" or
/// "https") address: http_proxy (lower case only, as libcurl reads it) for http,
/// https_proxy or HTTPS_PROXY for https, all_proxy or ALL_PROXY for both. Empty values
/// do not count. `getenv` stands for the process environment.
bool EnvironmentNamesProxy(const std::string& scheme,
                           const std::function<const char*(const char*)>& getenv);

/// The proxy for a `scheme` address from a system proxy list, as libcurl takes it
/// ("http://host:port", "socks4://host:port"), or empty for a direct connection. The
/// list holds entries separated by ';' or white space: "host:port" serves every scheme,
/// "http=host:port" and "https=host:port" their own scheme, "socks=host:port" every scheme
/// through SOCKS (version 4, as the system uses it); a scheme's own entry wins over a
/// plain one, a plain one over SOCKS. An entry that already names its protocol
/// ("http://host:port") is kept as it is.
std::string ChooseProxy(const std::string& proxyList, const std::string& scheme);

/// Whether `host` goes direct by a system bypass list: entries separated by ';', ',' or
/// white space, compared without regard to ASCII case, '*' matching any run of
/// characters; "<local>" matches every host name without a dot. An address on the
/// loopback interface is not bypassed unless the list says so.
bool BypassesProxy(const std::string& bypassList, const std::string& host);

/// The scheme ("http", "https", ...) and the host of an address, lower case, without the
/// brackets of an IPv6 literal; empty parts when the address has none.
struct AddressParts {
  std::string scheme;
  std::string host;
};
AddressParts SplitAddress(const std::string& url);

}  // namespace TamsuSdk
