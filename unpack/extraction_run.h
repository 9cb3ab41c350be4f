// One extraction, whatever it reads and however much of it it writes: the unpacking of a
// downloaded package, a repair read from the package at its link and a repair from a
// package downloaded whole all run these steps under the same rules (the library loaded,
// the package opened, the items written beside and moved over the old files) and end in
// one verdict, told exactly once by one guarded worker.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "unpack/archive_handler.h"
#include "unpack/input_archive.h"
#include "unpack/unpack_error.h"

namespace unpack {

/// How an extraction ended: done, or failed with what the failure means for the package.
struct ExtractionVerdict {
  bool done = false;
  FailureKind kind = FailureKind::kTryAgain;
  /// What failed, in the layer's words; "" when done.
  platform::Utf8Text text;
  /// The system's error code behind a failure to write or an antivirus verdict, else 0.
  std::uint32_t systemError = 0;
};

/// The package an extraction reads.
class PackageSource {
 public:
  virtual ~PackageSource() = default;
  /// Opens the package through `handler` (whose library is loaded); raises UnpackError.
  virtual std::unique_ptr<InputArchive> Open(const ArchiveHandler& handler) = 0;
  /// The package's name in texts and the debugger output.
  virtual std::wstring Name() const = 0;
  /// `text` of a failure, with what the source itself knows of it (a server's words).
  virtual platform::Utf8Text Explain(const platform::Utf8Text& text) const { return text; }
};

/// The archive file at a path.
class ArchiveFileSource : public PackageSource {
 public:
  explicit ArchiveFileSource(std::wstring path) : path_(std::move(path)) {}
  std::unique_ptr<InputArchive> Open(const ArchiveHandler& handler) override;
  std::wstring Name() const override { return path_; }

 private:
  const std::wstring path_;
};

/// What an extraction reports while it runs, on its worker; an empty slot is skipped.
struct ExtractionSlots {
  std::function<void(std::uint64_t total)> total;
  std::function<void(std::uint64_t done)> progress;
  /// Name (last path component) of each file about to be written.
  std::function<void(std::wstring name)> file;
};

/// Loads the library at `libraryPath`, opens `source` and writes `items` (catalogue paths;
/// empty: every item) below `outputFolder`. A listed path the package does not hold is
/// skipped: whoever asked checks what was written. Never throws: every failure, also one a
/// slot threw, becomes the verdict; the library is unloaded before this returns.
ExtractionVerdict RunExtraction(const std::wstring& libraryPath, PackageSource& source,
                                const std::vector<std::wstring>& items,
                                const std::wstring& outputFolder, const ExtractionSlots& slots);

/// Runs `work` on a detached worker named `edge` and tells its verdict to `tell` exactly
/// once: a failure that escapes `work` is told as one that may pass, and a worker the
/// system will not start is told on the calling thread. What `tell` throws is logged and
/// dropped. A job that ended without its verdict would leave its screen as it is for good.
void StartExtractionWorker(const platform::AsciiText& edge, std::function<ExtractionVerdict()> work,
                           std::function<void(const ExtractionVerdict&)> tell);

}  // namespace unpack
