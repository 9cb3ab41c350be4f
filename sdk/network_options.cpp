#include "sdk/network_options.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include "platform/debug_output.h"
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
    platform::DebugOutput("Proxy for " + parts.scheme + "://" + parts.host + ": " + proxy + " (" +
                          settings.source + ")");
  }
  std::lock_guard<std::mutex> lock(mutex);
  return chosen.emplace(key, proxy).first->second;
}

}  // namespace

void ForgetSystemProxyChoices() {
  std::lock_guard<std::mutex> lock(mutex);
  chosen.clear();
}

void ApplyNetworkOptions(CURL* curl, const std::string& url) {
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  const AddressParts parts = SplitAddress(url);
  // No thread of the launcher changes its environment, so reading it is safe anywhere.
  if (EnvironmentNamesProxy(parts.scheme, [](const char* name) {
        return std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
      })) {
    return;
  }
  const std::string proxy = SystemProxyFor(url, parts);
  if (!proxy.empty()) curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
}

}  // namespace TamsuSdk
