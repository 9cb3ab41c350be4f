/*
 * Runs one extraction, from loading the library to a verdict, and starts the worker that reports
 * it. RunExtraction opens the source through an extractor wired to the caller's slots. It writes
 * either every item or the listed catalogue paths mapped to archive indices, and catches every
 * exception into the verdict. Only UnpackError supplies a kind and a system code.
 * StartExtractionWorker wraps the job so that a verdict is told whether the job returns, throws,
 * or its thread never starts.
 */
#include "unpack/extraction_run.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "platform/debug_output.h"
#include "platform/detached_thread.h"
#include "platform/thread_guard.h"
#include "unpack/archive_extractor.h"
#include "unpack/archive_format.h"
#include "unpack/catalogue_reader.h"
#include "unpack/failure_texts.h"
#include "unpack/process_locale.h"
#include "unpack/seven_zip_library.h"

namespace unpack {

std::unique_ptr<InputArchive> ArchiveFileSource::Open(const ArchiveHandler& handler) {
  return std::make_unique<InputArchive>(handler, path_);
}

ExtractionVerdict RunExtraction(const std::wstring& libraryPath, PackageSource& source,
                                const std::vector<std::wstring>& items,
                                const std::wstring& outputFolder, const ExtractionSlots& slots) {
  ExtractionVerdict verdict;
  // Every object lives inside the try, so unwinding destroys the archive and unloads the library
  // before either catch builds the verdict.
  try {
    // Declared in the order they are made: the archive goes before the library that made
    // its objects, and the library before the verdict is told.
    const SevenZipLibrary library(libraryPath);
    ArchiveExtractor extractor(library, ArchiveFormats::SevenZip);
    // Only slots the caller set are installed; the others stay empty and are skipped.
    if (slots.total) extractor.setTotalCallback(slots.total);
    if (slots.progress) extractor.setProgressCallback(slots.progress);
    if (slots.file) extractor.setFileCallback(slots.file);
    TrySetProcessLocale("zh_CN.utf8");
    const std::unique_ptr<InputArchive> archive = source.Open(extractor);
    if (items.empty()) {
      extractor.ExtractAll(*archive, source.Name(), outputFolder);
    } else {
      // The package as it is now gives each path's index.
      const Catalogue live = ReadCatalogue(*archive);
      std::vector<sevenzip::UInt32> indices;
      for (const std::wstring& path : items) {
        // A path the package lacks is skipped without a failure.
        if (const CatalogueItem* item = live.Find(path)) indices.push_back(item->index);
      }
      // Sorting and deduplicating gives each item once, in index order. A list resolving to 7, 2,
      // 7 becomes 2, 7.
      std::sort(indices.begin(), indices.end());
      indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
      extractor.ExtractItems(*archive, source.Name(), indices, outputFolder);
    }
    verdict.done = true;
  } catch (const UnpackError& error) {
    verdict.kind = error.Kind();
    verdict.text = source.Explain(error.Message());
    verdict.systemError = SystemErrorOf(error.code());
  } catch (...) {
    // Any other exception gives a text-only verdict that keeps the default kTryAgain and system
    // error 0.
    verdict.text = source.Explain(FailureText(std::current_exception()));
  }
  return verdict;
}

void StartExtractionWorker(const platform::AsciiText& edge, std::function<ExtractionVerdict()> work,
                           std::function<void(const ExtractionVerdict&)> tell) {
  // Each telling passes through RunGuarded, so an exception from tell is contained on whichever
  // thread tells.
  const auto told = [edge, tell](const ExtractionVerdict& verdict) {
    platform::RunGuarded(edge + " report", [&] { tell(verdict); });
  };
  bool started = false;
  try {
    // edge, work and told are captured by value because the detached thread may outlive this call.
    started = platform::StartDetachedThread(edge, [edge, work, told] {
      ExtractionVerdict verdict;
      // What reaches this guard came before any verdict was told (memory exhaustion while
      // building a text): the job still ends with one.
      if (!platform::RunGuarded(edge, [&] { verdict = work(); })) {
        verdict = ExtractionVerdict{false, FailureKind::kTryAgain,
                                    edge + " ended by an unexpected failure", 0};
      }
      told(verdict);
    });
  } catch (...) {
    // A throw while starting the thread is treated like a refusal to start, so the verdict is told
    // on this thread.
    started = false;
  }
  if (!started) {
    told({false, FailureKind::kTryAgain, "The system will not start the " + edge + " thread", 0});
  }
}

}  // namespace unpack
