/*
 * Reads a remote file over HTTP through one reused libcurl easy handle: Probe sends a HEAD request
 * for the file's size and modification time, and ReadRange asks for one byte range at a time. Each
 * public call loops over a single-request method and tries again after a pause that grows with the
 * attempt number, unless a 4xx status was seen. Before each new try it calls
 * ForgetSystemProxyChoices. Each request resets the handle and sets all its options again, so
 * nothing carries over from the request before. lastStatus_ carries a single request's status back
 * to its retry loop, while received_ and requests_ count over the object's whole life.
 */
#include "sdk/remote_file.h"

#include <chrono>
#include <thread>
#include <utility>

#include "platform/debug_output.h"
#include "sdk/curl_global.h"
#include "sdk/network_options.h"
#include "sdk/peer_check.h"
#include "sdk/shown_address.h"

namespace TamsuSdk {

/// One range request in progress, as the body function sees it.
struct RemoteFile::Transfer {
  CURL* curl;
  std::string* data;
  std::size_t wanted;
  // Points at the object's received_, so every body byte is counted, including the bytes of a
  // whole-file answer that is cut off.
  std::uint64_t* received;
  // Set by OnBody when a 200 answer arrives; ReadOnce then reports kNotServed instead of a plain
  // failure.
  bool wholeFile = false;
};

RemoteFile::RemoteFile(std::string url, std::string caBundlePath, RemoteFileLimits limits)
    : url_(std::move(url)),
      caBundlePath_(std::move(caBundlePath)),
      limits_(limits),
      curl_(nullptr, &curl_easy_cleanup) {}

RemoteFile::~RemoteFile() = default;

// curl_easy_reset clears the options but keeps the open connection for the next request. If
// curl_easy_init fails, this returns null and tries to make the handle again on the next call.
CURL* RemoteFile::Handle() {
  if (!curl_) {
    EnsureCurlReady();
    curl_.reset(curl_easy_init());
  }
  if (curl_) curl_easy_reset(curl_.get());
  return curl_.get();
}

bool RemoteFile::Probe(RemoteFileFacts* facts, platform::Utf8Text* failure) {
  // With a retryPause of 500 ms and 3 tries, a failing probe sleeps 500 ms after the first attempt
  // and 1000 ms after the second, then returns the third attempt's failure. At least one request
  // is always made.
  for (int attempt = 1;; ++attempt) {
    if (ProbeOnce(facts, failure)) return true;
    // A 4xx answer (the package is gone) will not change.
    const bool lasting = lastStatus_ >= 400 && lastStatus_ < 500;
    if (attempt >= limits_.tries || lasting) return false;
    platform::DebugOutput("Probe of " + ShownAddress(url_) +
                          " failed, asking again: " + platform::Utf8DisplayText(*failure));
    ForgetSystemProxyChoices();
    std::this_thread::sleep_for(limits_.retryPause * attempt);
  }
}

bool RemoteFile::ProbeOnce(RemoteFileFacts* facts, platform::Utf8Text* failure) {
  CURL* curl = Handle();
  if (!curl) {
    *failure = platform::Utf8Text(curl_easy_strerror(CURLE_FAILED_INIT));
    return false;
  }
  curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
  const std::string proxy = ApplyNetworkOptions(curl, url_);
  // HEAD: a GET whose body is left unread would cost the server (and a metered player)
  // the bytes it sends before the connection closes, at every start.
  curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_FILETIME, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits_.connectSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits_.stallSeconds);
  PeerCheck peerCheck;
  VerifyPeerOf(curl, peerCheck, caBundlePath_);
  const CURLcode result = curl_easy_perform(curl);
  // Cleared first so that a failed getinfo cannot leave the previous request's status behind,
  // which could wrongly end the retries as a lasting 4xx.
  lastStatus_ = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &lastStatus_);
  // When the proxy refused the request, its reason replaces curl's generic error text.
  const platform::Utf8Text refusal = ProxyRefusal(curl, proxy);
  if (result != CURLE_OK) {
    *failure = refusal.Empty() ? platform::Utf8Text(curl_easy_strerror(result)) : refusal;
    return false;
  }
  // Both stay at -1 when the server names no length or no time: the size is then -1 and the date
  // stays empty.
  curl_off_t length = -1;
  curl_off_t time = -1;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  curl_easy_getinfo(curl, CURLINFO_FILETIME_T, &time);
  facts->size = static_cast<std::int64_t>(length);
  facts->date = time >= 0 ? std::to_string(static_cast<long long>(time)) : std::string();
  return true;
}

// Adds each chunk to the byte count before any check. Returning 0 aborts the transfer, and the
// perform then ends with a write error. For example, when 100 bytes were asked for, 80 are held
// and a chunk of 30 arrives, 110 is more than 100, so the transfer stops.
size_t RemoteFile::OnBody(char* data, size_t size, size_t count, void* context) {
  auto* transfer = static_cast<Transfer*>(context);
  long status = 0;
  curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
  const size_t bytes = size * count;
  *transfer->received += bytes;
  if (status != 206) {
    // The whole file instead of the range: reading on would fetch the package.
    transfer->wholeFile = status == 200;
    return 0;
  }
  if (transfer->data->size() + bytes > transfer->wanted) return 0;  // not the range asked for
  transfer->data->append(data, bytes);
  return bytes;
}

RemoteFile::RangeResult RemoteFile::ReadOnce(std::uint64_t offset, std::size_t length,
                                             std::string* data, platform::Utf8Text* failure) {
  data->clear();
  CURL* curl = Handle();
  if (!curl) {
    *failure = platform::Utf8Text(curl_easy_strerror(CURLE_FAILED_INIT));
    return RangeResult::kFailed;
  }
  ++requests_;
  // The end is inclusive: offset 1000 with length 24 gives "1000-1023". The length is never zero
  // here, because ReadRange returns early on zero.
  const std::string range = std::to_string(offset) + "-" + std::to_string(offset + length - 1);
  curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
  const std::string proxy = ApplyNetworkOptions(curl, url_);
  curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits_.connectSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits_.stallSeconds);
  Transfer transfer{curl, data, length, &received_};
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &RemoteFile::OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  PeerCheck peerCheck;
  VerifyPeerOf(curl, peerCheck, caBundlePath_);
  const CURLcode result = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &lastStatus_);
  // Checked before the result, because the abort in OnBody turns a whole-file answer into a write
  // error.
  if (transfer.wholeFile) {
    *failure = "the server answers a byte range with the whole file";
    return RangeResult::kNotServed;
  }
  // Success needs both CURLE_OK and exactly the requested size. A short body that still ends with
  // CURLE_OK falls through to the "sent N of M bytes" message.
  if (result == CURLE_OK && data->size() == length) return RangeResult::kRead;
  const platform::Utf8Text refusal = ProxyRefusal(curl, proxy);
  if (!refusal.Empty()) {
    *failure = refusal;
  } else if (result != CURLE_OK) {
    *failure = platform::Utf8Text(curl_easy_strerror(result));
  } else {
    *failure = "the server sent " + platform::Decimal(data->size()) + " of " +
               platform::Decimal(length) + " bytes asked for";
  }
  return RangeResult::kFailed;
}

RemoteFile::RangeResult RemoteFile::ReadRange(std::uint64_t offset, std::size_t length,
                                              std::string* data, platform::Utf8Text* failure) {
  // No request is made for a zero length: its range end would fall below its start.
  if (length == 0) {
    data->clear();
    return RangeResult::kRead;
  }
  RangeResult result = RangeResult::kFailed;
  for (int attempt = 1; attempt <= limits_.tries; ++attempt) {
    result = ReadOnce(offset, length, data, failure);
    // A 4xx answer (the package is gone, the range beyond it) will not change.
    const bool lasting = lastStatus_ >= 400 && lastStatus_ < 500;
    // Only kFailed is tried again; kRead and kNotServed end the loop at once.
    if (result != RangeResult::kFailed || attempt == limits_.tries || lasting) break;
    platform::DebugOutput("Range " + platform::Decimal(offset) + "+" + platform::Decimal(length) +
                          " of " + ShownAddress(url_) +
                          " failed, asking again: " + platform::Utf8DisplayText(*failure));
    ForgetSystemProxyChoices();
    std::this_thread::sleep_for(limits_.retryPause * attempt);
  }
  return result;
}

}  // namespace TamsuSdk
