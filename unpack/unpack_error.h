// The one error type of the extraction layer: every failure of loading the 7-Zip library,
// opening an archive or writing its items ends up as a UnpackError whose text the
// launcher hands on to the launch flow.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/text_encoding.h"

namespace unpack {

/// An HRESULT as the 7-Zip library and Win32 report it (a Win32 error code in its HRESULT
/// form where the failure came from the system).
using HResult = std::int32_t;

/// The generic failure code the layer uses when no more specific one exists
/// (HRESULT_FROM_WIN32(ERROR_OPEN_FAILED)).
constexpr HResult kOpenFailed = static_cast<HResult>(0x8007006E);

/// Whether `code` is a failure to write the output rather than a fault of the archive: a
/// full disk or quota, access denied, a path too long or naming no folder, a
/// write-protected medium. Such an archive is worth keeping; a damaged one is not. A file
/// another program holds (a sharing or lock violation) is not one: it is waited for, and
/// if it is still held, tried again later.
bool IsWriteFailure(HResult code);

/// Whether `code` is an antivirus program's verdict on a file (ERROR_VIRUS_INFECTED,
/// ERROR_VIRUS_DELETED): final, neither waited on nor tried again by itself.
bool IsAntivirusVerdict(HResult code);

/// The Win32 error code inside `code` when it is a Win32 error in its HRESULT form
/// (0x8007xxxx), else 0.
std::uint32_t SystemErrorOf(HResult code);

/// What a failed extraction says about the archive, which decides what becomes of it.
enum class FailureKind {
  /// The 7-Zip library's own verdict on the data (data or CRC error, unsupported method,
  /// not an archive of the format): the archive is worth nothing.
  kDamagedArchive,
  /// The output could not be written (IsWriteFailure): the archive is sound; asking again
  /// cannot help until the player makes room or mends the folder.
  kCannotWrite,
  /// An antivirus program refused a file (IsAntivirusVerdict): the archive is kept, and
  /// the player is told; trying again by itself would only meet the same verdict.
  kBlocked,
  /// Anything else (a file another program still holds after the wait, a library that
  /// cannot be loaded, memory): the archive may be sound and is kept; a later try may work.
  kTryAgain,
  /// The package read at its link: its server serves no byte ranges, so it can be read
  /// whole only (told by the source, never by the library).
  kNoRanges,
};

/// A failure of the extraction layer. what() is the UTF-8 form of the wide message.
class UnpackError : public std::runtime_error {
 public:
  /// `damaged`: the library's own verdict that the archive's data is bad.
  explicit UnpackError(const std::wstring& message, HResult code = kOpenFailed,
                       bool damaged = false);

  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  HResult code() const { return code_; }
  /// The message as given, in UTF-8.
  platform::Utf8Text Message() const { return platform::Utf8Text(what()); }
  /// The library's verdict first, then the antivirus verdicts, then the write failures;
  /// everything else is kTryAgain.
  FailureKind Kind() const;

 private:
  HResult code_;
  bool damaged_;
};

}  // namespace unpack
