/*
 * Wires the one-time peer check into libcurl's header callback or, when a CA bundle is given, lets
 * libcurl verify against it and only swallows headers.
 */
#include "sdk/peer_check.h"

namespace TamsuSdk {
namespace {

size_t DiscardHeader(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

void PeerCheck::Attach(CURL* curl) {
  curl_ = curl;
  // Reset, so an object attached to a new transfer checks again.
  checked_ = false;
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &PeerCheck::OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
}

size_t PeerCheck::OnHeader(char*, size_t size, size_t count, void* check) {
  auto* self = static_cast<PeerCheck*>(check);
  if (!self->checked_) {
    self->checked_ = true;
    // Returning less than given makes libcurl end the transfer with an error.
    if (!PeerIsTrusted(self->curl_)) return 0;
  }
  return size * count;
}

void VerifyPeerOf(CURL* curl, PeerCheck& check, const std::string& caBundlePath) {
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caBundlePath.empty()) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, caBundlePath.c_str());
    // Replaces any PeerCheck attached earlier, so the bundle alone decides trust.
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, DiscardHeader);
  } else {
    check.Attach(curl);
  }
}

}  // namespace TamsuSdk
