#include "sdk/form_post.h"

#include <curl/curl.h>

#include <memory>

#include "platform/debug_output.h"
#include "platform/detached_thread.h"
#include "platform/text_encoding.h"
#include "platform/thread_guard.h"
#include "sdk/curl_global.h"
#include "sdk/network_options.h"
#include "sdk/peer_check.h"
#include "sdk/shown_address.h"

namespace TamsuSdk {
namespace {

// Texts in code page 936, as the launcher's other messages.
// curl初始化失败。
const char kCurlInitFailed[] = "curl\xb3\xf5\xca\xbc\xbb\xaf\xca\xa7\xb0\xdc\xa1\xa3";
// 请求后端服务失败。
const char kRequestFailed[] =
    "\xc7\xeb\xc7\xf3\xba\xf3\xb6\xcb\xb7\xfe\xce\xf1\xca\xa7\xb0\xdc\xa1\xa3";

// Time limits, in seconds: for the connection, and for the whole request. The reply is a
// few hundred bytes; a platform that takes longer has failed for this round, and the
// caller asks again (the launch flow does, with growing pauses).
constexpr long kConnectTimeoutSeconds = 10;
constexpr long kRequestTimeoutSeconds = 30;

size_t AppendToText(char* data, size_t size, size_t count, void* text) {
  static_cast<std::string*>(text)->append(data, size * count);
  return size * count;
}

}  // namespace

void postFormAsync(const std::string& url, const std::string& body, TextCallback onSuccess,
                   const FailureTextCallback& onFailure) {
  EnsureCurlReady();
  // The failure callable stays here as well, for a thread that cannot be started.
  const bool started = platform::StartDetachedThread(
      "Request", [url, body, onSuccess = std::move(onSuccess), onFailure] {
        // One outcome each: a request that dies before telling one still tells the
        // failure; one whose handler threw has told its outcome already.
        bool told = false;
        const TextCallback tellSuccess = [&](const std::string& reply) {
          told = true;
          if (onSuccess) onSuccess(reply);
        };
        const FailureTextCallback tellFailure = [&](const platform::AnsiText& message) {
          told = true;
          if (onFailure) onFailure(message);
        };
        const bool ended = platform::RunGuarded(
            "Request " + ShownAddress(url), [&] { postForm(url, body, tellSuccess, tellFailure); });
        if (!ended && !told && onFailure) onFailure(kRequestFailed);
      });
  if (!started) {
    platform::DebugOutput("Request thread cannot be started: " + ShownAddress(url));
    if (onFailure) onFailure(kRequestFailed);
  }
}

void postForm(const std::string& url, const std::string& body, const TextCallback& onSuccess,
              const FailureTextCallback& onFailure) {
  EnsureCurlReady();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
  if (!handle) {
    if (onFailure) onFailure(kCurlInitFailed);
    return;
  }
  CURL* curl = handle.get();
  std::string response;
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded"),
      &curl_slist_free_all);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  const std::string proxy = ApplyNetworkOptions(curl, url);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  // The length is given, so the whole body goes out, however long and whatever bytes it
  // holds. `body` outlives the transfer.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kRequestTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendToText);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
  // The answer names the package to download and run: its server must be the platform.
  PeerCheck peerCheck;
  peerCheck.Attach(curl);

  const CURLcode result = curl_easy_perform(curl);
  const platform::Utf8Text refusal = ProxyRefusal(curl, proxy);
  if (!refusal.Empty()) {
    // The proxy's own page is no answer of the platform's.
    if (onFailure)
      onFailure(kRequestFailed + platform::AnsiText(" ") + platform::Utf8DisplayText(refusal));
    return;
  }
  if (result != CURLE_OK) {
    platform::DebugOutput("res != CURLE_OK\n");
    platform::DebugOutput(platform::AnsiText(curl_easy_strerror(result)));
    if (onFailure) onFailure(kRequestFailed);
  } else {
    platform::DebugOutput("res == CURLE_OK\n");
    platform::DebugOutput(platform::AnsiText(curl_easy_strerror(result)));
    if (onSuccess) onSuccess(response);
    platform::DebugOutput(platform::Utf8DisplayText(platform::Utf8Text(response)));
  }
}

}  // namespace TamsuSdk
