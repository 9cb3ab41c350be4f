// Windows side of the digest: the system's CNG provider (bcrypt.dll, Windows Vista and
// later), so no digest code of our own ships in the launcher.
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

#include "sdk/md5.h"

namespace TamsuSdk {
namespace {

bool Succeeded(NTSTATUS status) { return status >= 0; }

// Owns an algorithm provider and one hash object on it.
class CngHash {
 public:
  CngHash() {
    if (!Succeeded(::BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_MD5_ALGORITHM, nullptr, 0))) {
      algorithm_ = nullptr;
      return;
    }
    // A null object buffer lets CNG manage the hash object's memory (Windows 7 and later).
    if (!Succeeded(::BCryptCreateHash(algorithm_, &hash_, nullptr, 0, nullptr, 0, 0))) {
      hash_ = nullptr;
    }
  }
  ~CngHash() {
    if (hash_) ::BCryptDestroyHash(hash_);
    if (algorithm_) ::BCryptCloseAlgorithmProvider(algorithm_, 0);
  }
  CngHash(const CngHash&) = delete;
  CngHash& operator=(const CngHash&) = delete;

  BCRYPT_HASH_HANDLE Handle() const { return hash_; }

 private:
  BCRYPT_ALG_HANDLE algorithm_ = nullptr;
  BCRYPT_HASH_HANDLE hash_ = nullptr;
};

}  // namespace

bool Md5Digest(const void* data, std::size_t size, Md5Value* digest) {
  digest->fill(0);
  CngHash hash;
  if (!hash.Handle()) return false;
  // BCryptHashData takes at most a ULONG of bytes per call.
  auto* bytes = static_cast<unsigned char*>(const_cast<void*>(data));
  while (size > 0) {
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(size, 0x40000000));
    if (!Succeeded(::BCryptHashData(hash.Handle(), bytes, chunk, 0))) return false;
    bytes += chunk;
    size -= chunk;
  }
  return Succeeded(
      ::BCryptFinishHash(hash.Handle(), digest->data(), static_cast<ULONG>(digest->size()), 0));
}

}  // namespace TamsuSdk
