// Lifetime of the COM-style objects exchanged with the 7-Zip library: a reference-counted
// base for the layer's own objects and an owner of one reference.
#pragma once

#include <windows.h>

#include <atomic>
#include <utility>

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

/// Owns one reference to a COM-style object and releases it when it goes.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  /// Takes over a reference the caller already holds (a new object's first reference, or
  /// an interface just handed out).
  static ComPtr Adopt(T* object) {
    ComPtr result;
    result.object_ = object;
    return result;
  }
  ComPtr(const ComPtr& other) : object_(other.object_) {
    if (object_) object_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ComPtr() { Reset(); }

  void Reset() {
    if (object_) std::exchange(object_, nullptr)->Release();
  }
  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  /// Where a function that hands out a reference writes it; drops the current one first.
  T** Receive() {
    Reset();
    return &object_;
  }
  /// A new reference for a caller that takes one (an out parameter of the library).
  T* AddRefed() const {
    if (object_) object_->AddRef();
    return object_;
  }

 private:
  T* object_ = nullptr;
};

}  // namespace unpack
