// Native side of the digest: OpenSSL's libcrypto.
#include <openssl/evp.h>

#include "sdk/md5.h"

namespace TamsuSdk {

bool Md5Digest(const void* data, std::size_t size, Md5Value* digest) {
  digest->fill(0);
  unsigned int length = 0;
  return EVP_Digest(data, size, digest->data(), &length, EVP_md5(), nullptr) == 1 &&
         length == digest->size();
}

}  // namespace TamsuSdk
