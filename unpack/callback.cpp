/*
 * State shared by the open and extract callbacks, guarded by one mutex because the library may
 * call from its own threads. It holds the last error message, the first failure a report slot
 * threw, and the password lookup that prefers the handler's password to its slot.
 */
#include "unpack/callback.h"

namespace unpack {

std::wstring Callback::ErrorMessage() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return errorMessage_;
}

void Callback::RethrowSlotFailure() const {
  std::exception_ptr failure;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The failure is copied under the lock and rethrown outside it, so the mutex is not held while
    // the exception unwinds.
    failure = slotFailure_;
  }
  if (failure) std::rethrow_exception(failure);
}

void Callback::SetErrorMessage(std::wstring message) {
  std::lock_guard<std::mutex> lock(mutex_);
  errorMessage_ = std::move(message);
}

bool Callback::FindPassword(std::wstring* password) {
  // A password set on the handler wins, and the slot is asked only when none is set. An empty
  // answer from the slot still counts as found.
  if (handler_.isPasswordDefined()) {
    *password = handler_.password();
    return true;
  }
  if (!handler_.passwordCallback()) return false;
  *password = handler_.passwordCallback()();
  return true;
}

void Callback::KeepSlotFailure(std::exception_ptr failure) noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the first failure is kept; later ones are dropped.
  if (!slotFailure_) slotFailure_ = std::move(failure);
}

}  // namespace unpack
