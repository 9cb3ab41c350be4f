// The one error type of the extraction layer: every failure of loading the 7-Zip library,
// opening an archive or writing its items ends up as a UnpackError whose text the
// launcher hands on to the main window.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace unpack {

/// An HRESULT as the 7-Zip library and Win32 report it (a Win32 error code in its HRESULT
/// form where the failure came from the system).
using HResult = std::int32_t;

/// The generic failure code the layer uses when no more specific one exists
/// (HRESULT_FROM_WIN32(ERROR_OPEN_FAILED)).
constexpr HResult kOpenFailed = static_cast<HResult>(0x8007006E);

/// Whether `code` is a failure to write the output rather than a fault of the archive: a
/// full disk or quota, access denied, a path too long or naming no folder, a file locked
/// or on a write-protected medium. Such an archive is worth keeping; a damaged one is not.
bool IsWriteFailure(HResult code);

/// A failure of the extraction layer. what() is the UTF-8 form of the wide message.
class UnpackError : public std::runtime_error {
 public:
  explicit UnpackError(const std::wstring& message, HResult code = kOpenFailed);

  HResult code() const { return code_; }

 private:
  HResult code_;
};

}  // namespace unpack
