#include "unpack/unpack_tool.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/debug_output.h"
#include "platform/detached_thread.h"
#include "platform/thread_guard.h"
#include "unpack/seven_zip_library.h"
#include "unpack/archive_extractor.h"
#include "unpack/failure_texts.h"
#include "unpack/progress_ratio.h"
#include "unpack/unpack_error.h"

namespace TamsuSdk {
namespace {

// A callback of the caller must not take the detached worker, and with it the process,
// down: each runs behind its own guard, so what one throws is logged and dropped, and the
// outcome it was told stays the only one.
const char kCallerCallback[] = "The extraction callback";

}  // namespace

UnpackTool::UnpackTool(std::wstring libraryPath) : libraryPath(std::move(libraryPath)) {}

void UnpackTool::extract(const std::wstring& archivePath, const std::wstring& outputFolder) {
  try {
    auto tool = std::make_shared<UnpackTool>(*this);
    const bool started =
        platform::StartDetachedThread("Unpacking", [tool, archivePath, outputFolder] {
          // The callbacks are guarded one by one, so what reaches this guard came before
          // any outcome was told (memory exhaustion while building a text): the job still
          // ends with one.
          if (!platform::RunGuarded("Unpacking", [&] { tool->run(archivePath, outputFolder); })) {
            tool->reportFailure(archivePath, "Unpacking ended by an unexpected failure");
          }
        });
    if (!started) {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
  } catch (...) {
    reportFailure(archivePath, unpack::FailureText(std::current_exception()));
  }
}

void UnpackTool::run(const std::wstring& archivePath, const std::wstring& outputFolder) {
  std::string failure;
  bool failed = false;
  unpack::FailureKind kind = unpack::FailureKind::kTryAgain;
  std::uint32_t systemError = 0;
  try {
    // The library is unloaded before the outcome is reported: the success handler may
    // keep this thread for the rest of the process.
    unpack::SevenZipLibrary library(libraryPath);
    unpack::ArchiveExtractor extractor(library, unpack::ArchiveFormats::SevenZip);
    extractor.setTotalCallback([this](std::uint64_t total) { onTotal(total); });
    extractor.setProgressCallback([this](std::uint64_t done) { onProgress(done); });
    extractor.setFileCallback([this](std::wstring name) { onFile(std::move(name)); });
    extractor.extract(archivePath, outputFolder);
  } catch (const unpack::UnpackError& e) {
    failed = true;
    failure = e.what();
    kind = e.Kind();
    // The Win32 code inside its HRESULT form.
    systemError = unpack::SystemErrorOf(e.code());
  } catch (...) {
    failed = true;
    failure = unpack::FailureText(std::current_exception());
  }
  if (failed) {
    reportFailure(archivePath, failure, kind, systemError);
  } else if (successCallback) {
    platform::RunGuarded(kCallerCallback, [&] { successCallback(archivePath); });
  }
}

void UnpackTool::reportFailure(const std::wstring& archivePath, const std::string& text,
                               unpack::FailureKind kind, std::uint32_t systemError) const {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  platform::DebugOutput(platform::Utf8DisplayText(text));
  using unpack::FailureKind;
  if (kind == FailureKind::kCannotWrite && writeFailureCallback) {
    platform::RunGuarded(kCallerCallback,
                         [&] { writeFailureCallback(archivePath, text, systemError); });
  } else if (kind == FailureKind::kBlocked && blockedCallback) {
    platform::RunGuarded(kCallerCallback, [&] { blockedCallback(archivePath, text, systemError); });
  } else if (kind != FailureKind::kDamagedArchive && kind != FailureKind::kCannotWrite &&
             retryFailureCallback) {
    platform::RunGuarded(kCallerCallback, [&] { retryFailureCallback(archivePath, text); });
  } else if (failureCallback) {
    platform::RunGuarded(kCallerCallback, [&] { failureCallback(archivePath, text); });
  }
}

void UnpackTool::onTotal(std::uint64_t total) { totalSize = total; }

void UnpackTool::onProgress(std::uint64_t done) {
  if (progressCallback) progressCallback(unpack::ProgressRatio(done, totalSize));
}

void UnpackTool::onFile(std::wstring name) {
  if (fileCallback) fileCallback(std::move(name));
}

}  // namespace TamsuSdk
