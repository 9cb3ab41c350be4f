#include "sdk/network_options.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include "platform/debug_output.h"
#include "platform/text_encoding.h"
#include "sdk/proxy_rules.h"
#include "sdk/system_proxy.h"

namespace TamsuSdk {
namespace {

// The proxy chosen per scheme and host: a configuration script may take seconds, and a
// download asks again for each slice.
std::mutex mutex;
std::map<std::pair<std::string, std::string>, std::string> chosen;

std::string SystemProxyFor(const std::string& url, const AddressParts& parts) {
  const auto key = std::make_pair(parts.scheme, parts.host);
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = chosen.find(key);
    if (it != chosen.end()) return it->second;
  }
  const SystemProxySettings settings = ReadSystemProxy(url);
  std::string proxy;
  if (!BypassesProxy(settings.bypassList, parts.host)) {
    proxy = ChooseProxy(settings.proxyList, parts.scheme);
  }
  if (!proxy.empty()) {
    // Addresses and the system's proxy settings are UTF-8 here.
    platform::DebugOutput("Proxy for " + platform::Utf8DisplayText(platform::Utf8Text(
                                             parts.scheme + "://" + parts.host + ": " + proxy +
                                             " (" + settings.source + ")")));
  }
  std::lock_guard<std::mutex> lock(mutex);
  return chosen.emplace(key, proxy).first->second;
}

}  // namespace

void ForgetSystemProxyChoices() {
  std::lock_guard<std::mutex> lock(mutex);
  chosen.clear();
}

std::string ApplyNetworkOptions(CURL* curl, const std::string& url) {
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  const AddressParts parts = SplitAddress(url);
  // No thread of the launcher changes its environment, so reading it is safe anywhere.
  if (EnvironmentNamesProxy(parts.scheme, [](const char* name) {
        return std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
      })) {
    return {};
  }
  std::string proxy = SystemProxyFor(url, parts);
  if (proxy.empty()) return {};
  curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
  // Only asked for when the proxy answers 407. An empty user and password make the
  // system's security provider sign in as the player (single sign-on); a proxy that
  // asks for nothing never sees them.
  curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_NEGOTIATE | CURLAUTH_NTLM));
  curl_easy_setopt(curl, CURLOPT_PROXYUSERPWD, ":");
  return proxy;
}

std::string ProxySchemeNames(unsigned long mask) {
  static const struct {
    unsigned long bit;
    const char* name;
  } kSchemes[] = {
      {CURLAUTH_NEGOTIATE, "Negotiate"},
      {CURLAUTH_NTLM, "NTLM"},
      {CURLAUTH_DIGEST, "Digest"},
      {CURLAUTH_BASIC, "Basic"},
  };
  if (mask == 0) return "none named";
  std::string names;
  for (const auto& scheme : kSchemes) {
    if (!(mask & scheme.bit)) continue;
    if (!names.empty()) names += ", ";
    names += scheme.name;
    mask &= ~scheme.bit;
  }
  if (mask != 0) names += names.empty() ? "other" : ", other";
  return names;
}

platform::Utf8Text ProxyRefusal(CURL* curl, const std::string& proxy) {
  long connectCode = 0;
  long responseCode = 0;
  curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectCode);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &responseCode);
  if (connectCode != 407 && responseCode != 407) return {};
  long available = 0;
  curl_easy_getinfo(curl, CURLINFO_PROXYAUTH_AVAIL, &available);
  const std::string schemes = ProxySchemeNames(static_cast<unsigned long>(available));
  const platform::Utf8Text name(proxy.empty() ? "of the environment" : proxy);
  const platform::Utf8Text asks(schemes);
  platform::DebugOutput(
      platform::Utf8DisplayText("Proxy " + name + " refused the sign-in; it asks for " + asks));
  return "the proxy " + name + " refused the sign-in (it asks for " + asks + ")";
}

}  // namespace TamsuSdk
