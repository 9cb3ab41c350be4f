// The launcher's owners of Win32 resources: a handle owner whose traits say what an
// invalid handle is and how one is closed (files, kernel objects, LocalAlloc'd memory,
// modules, registry keys, GDI objects and memory device contexts), a window's device
// context, an object selected into a device context, VARIANT and BSTR, and the COM/OLE
// initialisation of a thread as a scope. Nothing else in the launcher calls CloseHandle,
// FreeLibrary, RegCloseKey, DeleteObject, DeleteDC, ReleaseDC, VariantClear,
// SysFreeString, CoUninitialize or OleUninitialize by hand, so no early return forgets
// one. (The extraction layer's PROPVARIANT has its owner beside its one user,
// unpack/prop_value.h.)
#pragma once

#include <windows.h>

#include <objbase.h>
#include <ole2.h>
#include <oleauto.h>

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
  /// Closes the handle held (if any) and gives the place for an API that fills one in.
  Handle* Receive() {
    Reset();
    return &handle_;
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

/// A DLL the launcher loaded itself (LoadLibrary): freed when its owner goes.
struct ModuleTraits {
  using Handle = HMODULE;
  static Handle Invalid() { return nullptr; }
  static bool Close(Handle module) { return ::FreeLibrary(module) != FALSE; }
};

/// An opened or created registry key.
struct RegistryKeyTraits {
  using Handle = HKEY;
  static Handle Invalid() { return nullptr; }
  static bool Close(Handle key) { return ::RegCloseKey(key) == ERROR_SUCCESS; }
};

/// A GDI object the launcher made (a font, a bitmap, a brush); deleted when its owner
/// goes, which must be after it was selected out of every device context.
template <typename Object>
struct GdiObjectTraits {
  using Handle = Object;
  static Handle Invalid() { return nullptr; }
  static bool Close(Handle object) { return ::DeleteObject(object) != FALSE; }
};

/// A memory device context (CreateCompatibleDC).
struct MemoryDcTraits {
  using Handle = HDC;
  static Handle Invalid() { return nullptr; }
  static bool Close(Handle dc) { return ::DeleteDC(dc) != FALSE; }
};

using FileHandle = UniqueHandle<FileHandleTraits>;
using KernelHandle = UniqueHandle<KernelHandleTraits>;
using LocalMemory = UniqueHandle<LocalMemoryTraits>;
using Module = UniqueHandle<ModuleTraits>;
using RegistryKey = UniqueHandle<RegistryKeyTraits>;
using Font = UniqueHandle<GdiObjectTraits<HFONT>>;
using Bitmap = UniqueHandle<GdiObjectTraits<HBITMAP>>;
using MemoryDc = UniqueHandle<MemoryDcTraits>;

/// A window's device context (GetDC), released to its window when the owner goes; null
/// window: the screen's.
class WindowDc {
 public:
  WindowDc() = default;
  explicit WindowDc(HWND window) : window_(window), dc_(::GetDC(window)) {}
  WindowDc(WindowDc&& other) noexcept
      : window_(other.window_), dc_(std::exchange(other.dc_, nullptr)) {}
  WindowDc& operator=(WindowDc&& other) noexcept {
    if (this != &other) {
      Reset();
      window_ = other.window_;
      dc_ = std::exchange(other.dc_, nullptr);
    }
    return *this;
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  ~WindowDc() { Reset(); }

  HDC Get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }
  void Reset() {
    if (dc_) ::ReleaseDC(window_, std::exchange(dc_, nullptr));
  }

 private:
  HWND window_ = nullptr;
  HDC dc_ = nullptr;
};

/// `object` selected into `dc` for the scope's life; what was selected before comes back
/// when it ends (before the object may be deleted).
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(::SelectObject(dc, object)) {}
  SelectedObject(SelectedObject&& other) noexcept
      : dc_(other.dc_), previous_(std::exchange(other.previous_, nullptr)) {}
  SelectedObject& operator=(SelectedObject&&) = delete;
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;
  ~SelectedObject() {
    if (previous_ && previous_ != HGDI_ERROR) ::SelectObject(dc_, previous_);
  }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

/// A VARIANT, empty at first, cleared (its string freed, its object released) when the
/// owner goes. Pass Out() where an API fills one in.
class Variant {
 public:
  Variant() { ::VariantInit(&value_); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  ~Variant() { ::VariantClear(&value_); }

  VARIANT* Out() {
    ::VariantClear(&value_);
    return &value_;
  }
  VARIANT& Get() { return value_; }
  const VARIANT& Get() const { return value_; }

 private:
  VARIANT value_;
};

/// A BSTR, freed when the owner goes. Pass Out() where an API fills one in.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const wchar_t* text) : value_(::SysAllocString(text)) {}
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { ::SysFreeString(value_); }

  BSTR* Out() {
    ::SysFreeString(std::exchange(value_, nullptr));
    return &value_;
  }
  BSTR Get() const { return value_; }
  /// Hands the string to the caller (an API that takes it over).
  BSTR Release() { return std::exchange(value_, nullptr); }

 private:
  BSTR value_ = nullptr;
};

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
