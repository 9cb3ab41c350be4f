// One reference to a COM object, released when it goes: the one way the launcher holds
// COM references (the browser and its document, the shell link, the 7-Zip library's
// objects), so no path forgets a Release.
#pragma once

#include <windows.h>

#include <utility>

namespace platform {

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
  /// The same for QueryInterface-style functions that take a void**.
  void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }
  /// A new reference for a caller that takes one (an out parameter).
  T* AddRefed() const {
    if (object_) object_->AddRef();
    return object_;
  }

 private:
  T* object_ = nullptr;
};

}  // namespace platform
