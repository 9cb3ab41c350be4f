#include "sdk/peer_check.h"

namespace TamsuSdk {

void PeerCheck::Attach(CURL* curl) {
  curl_ = curl;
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

}  // namespace TamsuSdk
