// Lifetime of the COM-style objects exchanged with the 7-Zip library: a reference-counted
// base for the layer's own objects; references are held by platform::ComPtr.
#pragma once

#include <windows.h>

#include <atomic>

#include "platform/com_ptr.h"

namespace unpack {

/// The reference count of one of the layer's objects. The library may hold and release
/// references from its own threads, so the count is atomic. A new object starts with one
/// reference, which its creator owns (see ComPtr::Adopt). Classes name it as their first
/// base: `delete this` then needs no pointer adjustment (which GCC warns about).
class RefCounted {
 public:
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;

 protected:
  RefCounted() = default;
  virtual ~RefCounted() = default;
  ULONG AddReference() { return ++references_; }
  ULONG ReleaseReference() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> references_{1};
};

/// The launcher's one owner of a COM reference.
using platform::ComPtr;

}  // namespace unpack
