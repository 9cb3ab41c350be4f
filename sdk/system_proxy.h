// The player's proxy settings as the system keeps them (on Windows the per-user Internet
// settings, with an automatic configuration script resolved by the system). Natively
// there are none: libcurl reads the environment by itself.
#pragma once

#include <string>

namespace TamsuSdk {

/// A proxy list and a bypass list in the system's own syntax (see proxy_rules.h); both
/// empty when requests go direct.
struct SystemProxySettings {
  std::string proxyList;
  std::string bypassList;
  std::string source;  // where they came from, for the debugger line
};

/// The settings for requests to `url`. A script that cannot be fetched or run falls
/// back to the static settings; may take a few seconds when the system must look for
/// a script on the network.
SystemProxySettings ReadSystemProxy(const std::string& url);

}  // namespace TamsuSdk
