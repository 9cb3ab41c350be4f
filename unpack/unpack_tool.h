// One extraction job of the launcher: unpacks an archive (every item, or those listed)
// into a folder on a worker thread of its own, through the runner every extraction uses
// (unpack/extraction_run.h), and reports progress and the outcome through callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <vector>

#include "platform/text_encoding.h"
#include "unpack/extraction_run.h"
#include "unpack/unpack_error.h"

namespace TamsuSdk {

class UnpackTool {
 public:
  /// A tool that will load the 7-Zip extraction library from `libraryPath`.
  explicit UnpackTool(std::wstring libraryPath);

  /// Set before extract(): the catalogue paths of the items to write (a repair from a
  /// package downloaded whole); empty, the default: every item.
  std::vector<std::wstring> items;

  // Set by the caller before extract(); an empty callback is skipped. All run on the
  // worker thread.
  /// Share of the bytes done, 0 to 1.
  std::function<void(double)> progressCallback;
  /// Name (last path component, with extension) of each file about to be written.
  std::function<void(std::wstring)> fileCallback;
  /// The archive path, once everything is unpacked.
  std::function<void(std::wstring)> successCallback;
  /// The archive path and the failure text (UTF-8, like every failure text of the layer).
  /// With retryFailureCallback set, only for an archive the library judged damaged
  /// (unpack::FailureKind::kDamagedArchive).
  std::function<void(std::wstring, platform::Utf8Text)> failureCallback;
  /// Called instead of failureCallback when the archive may well be sound and a later try
  /// may work (unpack::FailureKind::kTryAgain: a file another program still holds after
  /// the wait, a library that cannot be loaded, memory). The archive path and the text.
  /// When empty, such failures go to failureCallback.
  std::function<void(std::wstring, platform::Utf8Text)> retryFailureCallback;
  /// Called instead of failureCallback when the output could not be written (a full
  /// disk, access denied, a path too long: unpack::IsWriteFailure): the archive is sound
  /// and worth keeping. The archive path, the failure text and the system's error code.
  /// When empty, such failures go to failureCallback like any other.
  std::function<void(std::wstring, platform::Utf8Text, std::uint32_t)> writeFailureCallback;
  /// Called instead of failureCallback when an antivirus program refused a file
  /// (unpack::FailureKind::kBlocked): the archive is kept, and the verdict is final. The
  /// archive path, the failure text and the system's error code. When empty, such
  /// failures go where a failure that may pass goes (retryFailureCallback, else
  /// failureCallback).
  std::function<void(std::wstring, platform::Utf8Text, std::uint32_t)> blockedCallback;

  /// Copies this tool (callbacks, library path) with both paths into a new detached
  /// thread and returns at once; this object may be destroyed right afterwards. The thread
  /// calls progressCallback any number of times, then exactly one of successCallback,
  /// failureCallback, retryFailureCallback, writeFailureCallback or blockedCallback. Every failure
  /// (the layer's UnpackError, memory exhaustion, a thread the system will not start) reaches
  /// failureCallback (or writeFailureCallback) with its text, which also goes to standard output
  /// (UTF-8) and the debugger output (in its code page); none ends the process. When the system
  /// will not start the thread, failureCallback runs on the calling thread.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  void extract(const std::wstring& archivePath, const std::wstring& outputFolder);

  // The extractor's report slots are bound to these on the worker's copy.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  void onTotal(std::uint64_t total);
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  void onProgress(std::uint64_t done);
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  void onFile(std::wstring name);

 private:
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  unpack::ExtractionVerdict run(const std::wstring& archivePath, const std::wstring& outputFolder);
  /// Tells `verdict` to the callback it belongs to.
  void Report(const std::wstring& archivePath, const unpack::ExtractionVerdict& verdict) const;
  /// `kind` says what the failure means for the archive; `systemError` is the system's
  /// error code behind a failure to write or an antivirus verdict, else 0.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  void reportFailure(const std::wstring& archivePath, const platform::Utf8Text& text,
                     unpack::FailureKind kind = unpack::FailureKind::kTryAgain,
                     std::uint32_t systemError = 0) const;

  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  std::wstring libraryPath;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  std::uint64_t totalSize = 0;
};

}  // namespace TamsuSdk
