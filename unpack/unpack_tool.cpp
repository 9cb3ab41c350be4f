/*
 * Runs one extraction off the caller's thread and routes its outcome to the caller's callbacks.
 * extract() puts a copy of the tool into a shared object that both worker closures hold, so the
 * worker reads the callbacks, library path and item list from that copy and writes totalSize there
 * only. run() binds the extractor's total, progress and file slots to the copy's onTotal,
 * onProgress and onFile. Report() hands the finished verdict to the success callback or to
 * reportFailure(), which picks one failure callback by the failure's kind.
 */
#include "unpack/unpack_tool.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <utility>

#include "platform/debug_output.h"
#include "platform/thread_guard.h"
#include "unpack/extraction_run.h"
#include "unpack/failure_texts.h"
#include "unpack/progress_ratio.h"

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
    // The worker gets its own copy, so it does not depend on this object, which the caller may
    // destroy as soon as extract() returns.
    auto tool = std::make_shared<UnpackTool>(*this);
    unpack::StartExtractionWorker(
        "Unpacking",
        [tool, archivePath, outputFolder] { return tool->run(archivePath, outputFolder); },
        [tool, archivePath](const unpack::ExtractionVerdict& verdict) {
          tool->Report(archivePath, verdict);
        });
  } catch (...) {
    // Reached when the copy or the worker cannot be made. The text goes out on the calling thread
    // with the default kind kTryAgain and no system error, so it lands in retryFailureCallback
    // when that is set, else in failureCallback.
    reportFailure(archivePath, unpack::FailureText(std::current_exception()));
  }
}

unpack::ExtractionVerdict UnpackTool::run(const std::wstring& archivePath,
                                          const std::wstring& outputFolder) {
  unpack::ArchiveFileSource source(archivePath);
  unpack::ExtractionSlots slots;
  slots.total = [this](std::uint64_t total) { onTotal(total); };
  slots.progress = [this](std::uint64_t done) { onProgress(done); };
  slots.file = [this](std::wstring name) { onFile(std::move(name)); };
  return unpack::RunExtraction(libraryPath, source, items, outputFolder, slots);
}

void UnpackTool::Report(const std::wstring& archivePath,
                        const unpack::ExtractionVerdict& verdict) const {
  if (!verdict.done) {
    reportFailure(archivePath, verdict.text, verdict.kind, verdict.systemError);
  } else if (successCallback) {
    platform::RunGuarded(kCallerCallback, [&] { successCallback(archivePath); });
  }
}

void UnpackTool::reportFailure(const std::wstring& archivePath, const platform::Utf8Text& text,
                               unpack::FailureKind kind, std::uint32_t systemError) const {
  // The text goes out as raw UTF-8 bytes, then a newline and a flush, before any callback runs.
  std::fwrite(text.Bytes().data(), 1, text.Bytes().size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  platform::DebugOutput(platform::Utf8DisplayText(text));
  using unpack::FailureKind;
  // Routing examples: kBlocked with no blockedCallback falls to the third branch, so it reaches
  // retryFailureCallback if set, else failureCallback. kDamagedArchive, and kCannotWrite without
  // its own callback, skip the third branch and reach failureCallback.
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
  // totalSize is whatever the latest onTotal set on this same copy, and 0 before any.
  if (progressCallback) progressCallback(unpack::ProgressRatio(done, totalSize));
}

void UnpackTool::onFile(std::wstring name) {
  if (fileCallback) fileCallback(std::move(name));
}

}  // namespace TamsuSdk
