// The reference count of the launcher's own COM objects (the 7-Zip library's callbacks
// and streams, the browser host's roles, the ActiveX site). References to them are held
// by platform::ComPtr.
#pragma once

#include <windows.h>

#include <atomic>

namespace platform {

/// A new object starts with one reference, which its creator owns (ComPtr::Adopt). The
/// count is atomic: the 7-Zip library and the browser may release from other threads.
/// Classes name it as their first base, so `delete this` needs no pointer adjustment.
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

}  // namespace platform
