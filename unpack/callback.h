// What the open and extract callbacks share: the handler whose slots and password they
// use, the message a failed operation leaves for the caller, and the guard that keeps the
// caller's failures out of the library.
#pragma once

#include <windows.h>

#include <exception>
#include <mutex>
#include <string>

#include "unpack/archive_handler.h"

namespace unpack {

class Callback {
 public:
  /// The message the last failure left (empty when none was set).
  std::wstring ErrorMessage() const;
  /// Raises again, on the caller's thread, a failure that one of the handler's report
  /// slots threw while the library was running; does nothing when there was none.
  void RethrowSlotFailure() const;

 protected:
  explicit Callback(const ArchiveHandler& handler) : handler_(handler) {}
  ~Callback() = default;

  void SetErrorMessage(std::wstring message);
  /// The password to answer the library with: the handler's own, else the password slot's
  /// answer. False when neither exists.
  bool FindPassword(std::wstring* password);
  /// Runs a report slot. An exception must not travel through the library's frames: it is
  /// kept for RethrowSlotFailure() and the answer is E_ABORT, which stops the library.
  template <typename Slot>
  HRESULT CallSlot(Slot&& slot) noexcept {
    try {
      slot();
      return S_OK;
    } catch (...) {
      KeepSlotFailure(std::current_exception());
      return E_ABORT;
    }
  }
  void KeepSlotFailure(std::exception_ptr failure) noexcept;

  const ArchiveHandler& handler_;

 private:
  // The library may call back from its own threads.
  mutable std::mutex mutex_;
  std::wstring errorMessage_;
  std::exception_ptr slotFailure_;
};

}  // namespace unpack
