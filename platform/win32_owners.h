// The launcher's owners of Win32 resources: a handle owner whose traits say what an
// invalid handle is and how one is closed, and the COM/OLE initialisation of a thread as
// a scope. Nothing else in the launcher calls CloseHandle, CoUninitialize or
// OleUninitialize by hand, so no early return forgets one.
#pragma once

#include <windows.h>

#include <objbase.h>
#include <ole2.h>

#include <utility>

namespace platform {

/// Owns one handle of the kind `Traits` describes: `Traits::Invalid()` is the value that
/// owns nothing, `Traits::Close(handle)` closes one and says whether the system agreed.
template <typename Traits>
class UniqueHandle {
 public:
  using Handle = typename Traits::Handle;

  UniqueHandle() = default;
  /// Takes over `handle` (the invalid value owns nothing).
  explicit UniqueHandle(Handle handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { Reset(); }

  bool Valid() const { return handle_ != Traits::Invalid(); }
  explicit operator bool() const { return Valid(); }
  Handle Get() const { return handle_; }
  /// Hands the handle to the caller, who closes it.
  Handle Release() { return std::exchange(handle_, Traits::Invalid()); }
  /// Closes the handle held (if any) and takes `handle`.
  void Reset(Handle handle = Traits::Invalid()) {
    const Handle old = std::exchange(handle_, handle);
    if (old != Traits::Invalid()) Traits::Close(old);
  }
  /// Closes now and reports whether the close itself succeeded (a file's last write
  /// errors show here); true when nothing was held.
  bool Close() {
    const Handle old = Release();
    return old == Traits::Invalid() || Traits::Close(old);
  }

 private:
  Handle handle_ = Traits::Invalid();
};

/// CreateFile's and CreateToolhelp32Snapshot's handles: INVALID_HANDLE_VALUE owns nothing.
struct FileHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return INVALID_HANDLE_VALUE; }
  static bool Close(Handle handle) { return ::CloseHandle(handle) != FALSE; }
};
/// Process, thread, event and mutex handles: null owns nothing.
struct KernelHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return nullptr; }
  static bool Close(Handle handle) { return ::CloseHandle(handle) != FALSE; }
};

/// Memory the system hands out with LocalAlloc (security descriptors, SID strings).
struct LocalMemoryTraits {
  using Handle = HLOCAL;
  static Handle Invalid() { return nullptr; }
  static bool Close(Handle memory) { return ::LocalFree(memory) == nullptr; }
};

using FileHandle = UniqueHandle<FileHandleTraits>;
using KernelHandle = UniqueHandle<KernelHandleTraits>;
using LocalMemory = UniqueHandle<LocalMemoryTraits>;

/// COM (single-threaded apartment) or OLE on the calling thread for the scope's life.
/// A thread that had it already keeps it; only a successful initialisation is undone.
class ComScope {
 public:
  enum class Kind {
    kCom,  // CoInitializeEx, apartment-threaded: shell objects
    kOle,  // OleInitialize: windows that host a browser (drag and drop, clipboard)
  };
  explicit ComScope(Kind kind) : kind_(kind) {
    result_ = kind == Kind::kOle ? ::OleInitialize(nullptr)
                                 : ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  ~ComScope() {
    if (FAILED(result_)) return;
    if (kind_ == Kind::kOle) {
      ::OleUninitialize();
    } else {
      ::CoUninitialize();
    }
  }
  /// Whether COM can be used on this thread (initialised here or before).
  bool Ready() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
  HRESULT Result() const { return result_; }

 private:
  Kind kind_;
  HRESULT result_ = E_FAIL;
};

}  // namespace platform
