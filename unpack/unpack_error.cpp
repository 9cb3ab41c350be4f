#include "unpack/unpack_error.h"

#include <cstdint>

#include "platform/text_encoding.h"

namespace unpack {

namespace {

// HRESULT_FROM_WIN32 of the system's error codes (as 7-Zip hands them on), unsigned.
constexpr std::uint32_t FromWin32(std::uint32_t error) { return 0x80070000u | error; }

}  // namespace

bool IsWriteFailure(HResult code) {
  switch (static_cast<std::uint32_t>(code)) {
    case FromWin32(3):     // ERROR_PATH_NOT_FOUND: a file where a folder must be
    case FromWin32(5):     // ERROR_ACCESS_DENIED
    case FromWin32(19):    // ERROR_WRITE_PROTECT
    case FromWin32(29):    // ERROR_WRITE_FAULT
    case FromWin32(39):    // ERROR_HANDLE_DISK_FULL
    case FromWin32(82):    // ERROR_CANNOT_MAKE
    case FromWin32(111):   // ERROR_BUFFER_OVERFLOW: a file name too long
    case FromWin32(112):   // ERROR_DISK_FULL
    case FromWin32(206):   // ERROR_FILENAME_EXCED_RANGE
    case FromWin32(267):   // ERROR_DIRECTORY
    case FromWin32(1295):  // ERROR_DISK_QUOTA_EXCEEDED
    case FromWin32(1816):  // ERROR_NOT_ENOUGH_QUOTA
      return true;
    default:
      return false;
  }
}

std::uint32_t SystemErrorOf(HResult code) {
  const auto value = static_cast<std::uint32_t>(code);
  return (value & 0xFFFF0000u) == 0x80070000u ? value & 0xFFFFu : 0;
}

bool IsAntivirusVerdict(HResult code) {
  const auto value = static_cast<std::uint32_t>(code);
  return value == FromWin32(225) || value == FromWin32(226);
}

UnpackError::UnpackError(const std::wstring& message, HResult code, bool damaged)
    : std::runtime_error(platform::WideToUtf8(message).Bytes()), code_(code), damaged_(damaged) {}

FailureKind UnpackError::Kind() const {
  if (damaged_) return FailureKind::kDamagedArchive;
  if (IsAntivirusVerdict(code_)) return FailureKind::kBlocked;
  return IsWriteFailure(code_) ? FailureKind::kCannotWrite : FailureKind::kTryAgain;
}

}  // namespace unpack
