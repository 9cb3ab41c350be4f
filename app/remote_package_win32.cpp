/*
 * Reads a remote 7z package in byte ranges, both for its catalogue and for repairs.
 * RemoteFileSource turns the SDK's range reads into the byte source a RemoteInStream reads from,
 * and remembers a refused range request and the last failure text. RemotePackage holds the chain
 * from connection to archive while RemotePackageReader::ReadCatalogue probes, opens and reads it.
 * Repairs go through RepairFiles instead, which hands a LinkSource to RunExtraction on a worker
 * that Repair starts, and its verdict is mapped to an ExtractionResult for the ended report.
 */
#include "app/remote_package_win32.h"

#include <exception>
#include <memory>

#include "platform/debug_output.h"
#include "platform/text_encoding.h"
#include "sdk/remote_file.h"
#include "sdk/shown_address.h"
#include "unpack/archive_extractor.h"
#include "unpack/catalogue_reader.h"
#include "unpack/extraction_run.h"
#include "unpack/failure_texts.h"
#include "unpack/progress_ratio.h"
#include "unpack/remote_in_stream.h"
#include "unpack/seven_zip_library.h"
#include "unpack/unpack_error.h"

namespace app {
namespace {

/// The remote package as the range cache's source; remembers a server that answered a
/// range with the whole file.
class RemoteFileSource : public unpack::ByteRangeSource {
 public:
  RemoteFileSource(TamsuSdk::RemoteFile& file, std::uint64_t size) : file_(file), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  // Only kRead counts as fetched. A kNotServed answer also sets notServed_ for good, so once a
  // read has failed the caller can tell a server without ranges from other failures.
  bool Fetch(std::uint64_t offset, std::size_t length, std::string* data) override {
    const auto result = file_.ReadRange(offset, length, data, &failure_);
    if (result == TamsuSdk::RemoteFile::RangeResult::kNotServed) notServed_ = true;
    return result == TamsuSdk::RemoteFile::RangeResult::kRead;
  }
  bool NotServed() const { return notServed_; }
  const platform::Utf8Text& Failure() const { return failure_; }

 private:
  TamsuSdk::RemoteFile& file_;
  const std::uint64_t size_;
  bool notServed_ = false;
  platform::Utf8Text failure_;
};

/// The package opened at its link: the connection, the cache, the library and the
/// archive, closed in the right order when it goes.
class RemotePackage {
 public:
  /// Probes the package; false, with *failure, when it has no size.
  bool Probe(const std::string& link, TamsuSdk::RemoteFileFacts* facts,
             platform::Utf8Text* failure) {
    file_ = std::make_unique<TamsuSdk::RemoteFile>(link);
    if (!file_->Probe(facts, failure)) return false;
    // A zero or negative size is refused: the range source needs a length. *failure then names the
    // link.
    if (facts->size <= 0) {
      *failure = "the server names no length for " + platform::Utf8Text(link);
      return false;
    }
    source_ = std::make_unique<RemoteFileSource>(*file_, static_cast<std::uint64_t>(facts->size));
    return true;
  }
  /// Opens the archive through the library at `libraryPath`; raises UnpackError.
  const unpack::InputArchive& Open(const std::wstring& libraryPath, const std::string& link) {
    library_ = std::make_unique<unpack::SevenZipLibrary>(libraryPath);
    extractor_ =
        std::make_unique<unpack::ArchiveExtractor>(*library_, unpack::ArchiveFormats::SevenZip);
    stream_ = unpack::ComPtr<unpack::RemoteInStream>::Adopt(new unpack::RemoteInStream(*source_));
    // The stream and archive are kept as members, so the returned reference is valid only while
    // this RemotePackage lives.
    archive_ = std::make_unique<unpack::InputArchive>(
        *extractor_, stream_.Get(), platform::Utf8ToWide(platform::Utf8Text(link)));
    return *archive_;
  }
  unpack::ArchiveExtractor& Extractor() { return *extractor_; }
  RemoteFileSource& Source() { return *source_; }
  TamsuSdk::RemoteFile& File() { return *file_; }

 private:
  // Declared in the order they are made; each goes before what it uses.
  std::unique_ptr<TamsuSdk::RemoteFile> file_;
  std::unique_ptr<RemoteFileSource> source_;
  std::unique_ptr<unpack::SevenZipLibrary> library_;
  std::unique_ptr<unpack::ArchiveExtractor> extractor_;
  unpack::ComPtr<unpack::RemoteInStream> stream_;
  // Members are destroyed in reverse: the archive first, then the stream, the extractor and the
  // library, and the connection last, after the source that reads through it.
  std::unique_ptr<unpack::InputArchive> archive_;
};

// Gives "<exception text> (<connection failure>)" when the connection recorded a failure, and the
// exception's text alone otherwise.
platform::Utf8Text ReadFailure(RemotePackage& package, const std::exception_ptr& error) {
  const platform::Utf8Text& source = package.Source().Failure();
  const platform::Utf8Text text = unpack::FailureText(error);
  return source.Empty() ? text : text + " (" + source + ")";
}

// kTryAgain, and any kind the switch does not list, fall through to ExtractionOutcome::kTryAgain.
ExtractionOutcome OutcomeOf(unpack::FailureKind kind) {
  switch (kind) {
    case unpack::FailureKind::kDamagedArchive:
      return ExtractionOutcome::kDamagedPackage;
    case unpack::FailureKind::kCannotWrite:
      return ExtractionOutcome::kCannotWrite;
    case unpack::FailureKind::kBlocked:
      return ExtractionOutcome::kBlocked;
    case unpack::FailureKind::kNoRanges:
      return ExtractionOutcome::kNoRanges;
    case unpack::FailureKind::kTryAgain:
      break;
  }
  return ExtractionOutcome::kTryAgain;
}

ExtractionResult ResultOf(const unpack::ExtractionVerdict& verdict) {
  // A finished verdict gives a default ExtractionResult. Kind, text and system error are carried
  // only on failure.
  if (verdict.done) return {};
  return {OutcomeOf(verdict.kind), verdict.text, verdict.systemError};
}

/// The package at its link as an extraction's source: read in byte ranges through the
/// range cache.
class LinkSource : public unpack::PackageSource {
 public:
  LinkSource(const std::string& link, TamsuSdk::RemoteFile& file, std::uint64_t size)
      : name_(platform::Utf8ToWide(platform::Utf8Text(link))), source_(file, size) {}
  std::unique_ptr<unpack::InputArchive> Open(const unpack::ArchiveHandler& handler) override {
    // Each Open makes a fresh stream over the same source. stream_ keeps the latest one while the
    // returned archive reads through it.
    stream_ = unpack::ComPtr<unpack::RemoteInStream>::Adopt(new unpack::RemoteInStream(source_));
    return std::make_unique<unpack::InputArchive>(handler, stream_.Get(), name_);
  }
  std::wstring Name() const override { return name_; }
  // Same form as ReadFailure: the text, then the connection's failure in parentheses when there is
  // one.
  platform::Utf8Text Explain(const platform::Utf8Text& text) const override {
    return source_.Failure().Empty() ? text : text + " (" + source_.Failure() + ")";
  }
  bool NotServed() const { return source_.NotServed(); }

 private:
  const std::wstring name_;
  RemoteFileSource source_;
  unpack::ComPtr<unpack::RemoteInStream> stream_;
};

// Writes the files `paths` of the package at `link` into `gameFolder`: the extraction the
// unpacking runs, reading the package where it lies.
unpack::ExtractionVerdict RepairFiles(const std::string& link,
                                      const std::vector<std::wstring>& paths,
                                      const std::wstring& gameFolder,
                                      const std::wstring& libraryPath,
                                      const std::function<void(double)>& progress) {
  TamsuSdk::RemoteFile file(link);
  TamsuSdk::RemoteFileFacts facts;
  platform::Utf8Text failure;
  // A failed probe or a missing length gives a kTryAgain verdict with system error 0, before any
  // extraction starts.
  if (!file.Probe(&facts, &failure)) return {false, unpack::FailureKind::kTryAgain, failure, 0};
  if (facts.size <= 0) {
    return {false, unpack::FailureKind::kTryAgain,
            "the server names no length for " + platform::Utf8Text(link), 0};
  }
  LinkSource source(link, file, static_cast<std::uint64_t>(facts.size));
  // Shared by the two slot lambdas: the total slot stores the size and the progress slot divides
  // by the last total given, 0 until then.
  auto total = std::make_shared<std::uint64_t>(0);
  unpack::ExtractionSlots slots;
  slots.total = [total](std::uint64_t bytes) { *total = bytes; };
  slots.progress = [total, progress](std::uint64_t done) {
    if (progress) progress(unpack::ProgressRatio(done, *total));
  };
  unpack::ExtractionVerdict verdict =
      unpack::RunExtraction(libraryPath, source, paths, gameFolder, slots);
  // A failed run on a server that refused byte ranges is reported as kNoRanges, replacing whatever
  // kind and text RunExtraction gave.
  if (!verdict.done && source.NotServed()) {
    return {false, unpack::FailureKind::kNoRanges, "the package server serves no byte ranges", 0};
  }
  if (verdict.done) {
    // Only a successful repair logs its traffic: the file count, the range requests and the bytes
    // received.
    platform::DebugOutput("Repair of " + platform::Decimal(paths.size()) +
                          " files: " + platform::Decimal(file.RangeRequests()) +
                          " range requests, " + platform::Decimal(file.BytesReceived()) + " bytes");
  }
  return verdict;
}

}  // namespace

// Unlike the catalogue read, a package with no size is not a failure here. origin->size is simply
// 0 then.
bool RemotePackageReader::Probe(const std::string& link, unpack::PackageOrigin* origin,
                                platform::Utf8Text* failure) {
  TamsuSdk::RemoteFile file(link);
  TamsuSdk::RemoteFileFacts facts;
  if (!file.Probe(&facts, failure)) return false;
  origin->size = facts.size > 0 ? static_cast<std::uint64_t>(facts.size) : 0;
  origin->date = facts.date;
  return true;
}

PackageReader::Answer RemotePackageReader::ReadCatalogue(const std::string& link,
                                                         const std::wstring& libraryPath,
                                                         unpack::Catalogue* catalogue,
                                                         platform::Utf8Text* failure) {
  RemotePackage package;
  TamsuSdk::RemoteFileFacts facts;
  // On a failed probe, *failure holds the probe's text or the missing-length message.
  if (!package.Probe(link, &facts, failure)) return Answer::kFailed;
  // Told whatever the reading gives: the download takes the size from here.
  catalogue->origin = {link, static_cast<std::uint64_t>(facts.size), facts.date};
  try {
    *catalogue = unpack::ReadCatalogue(package.Open(libraryPath, link));
  } catch (...) {
    // A refused range request answers kNoRanges and leaves *failure as it was. Any other
    // exception, of any type, becomes kFailed with its text.
    if (package.Source().NotServed()) return Answer::kNoRanges;
    *failure = ReadFailure(package, std::current_exception());
    return Answer::kFailed;
  }
  // Written again because the assignment above replaced the whole catalogue, origin included. The
  // copy written before the try is what remains when the read fails.
  catalogue->origin = {link, static_cast<std::uint64_t>(facts.size), facts.date};
  platform::DebugOutput("Catalogue of " + TamsuSdk::ShownAddress(link) +
                        " read: " + platform::Decimal(catalogue->items.size()) + " items in " +
                        platform::Decimal(package.File().RangeRequests()) + " range requests, " +
                        platform::Decimal(package.File().BytesReceived()) + " bytes");
  return Answer::kRead;
}

void RemotePackageReader::Repair(const std::string& link, const std::vector<std::wstring>& paths,
                                 const std::wstring& gameFolder, const std::wstring& libraryPath) {
  // Copied so that neither lambda captures this. The worker is detached, so link, paths and the
  // folders are captured by copy as well.
  const RepairReports reports = reports_;
  // The connection is closed and the library unloaded before the outcome is told: the
  // login opened by it may keep this thread for the rest of the process.
  unpack::StartExtractionWorker(
      "Repair", [=] { return RepairFiles(link, paths, gameFolder, libraryPath, reports.progress); },
      [reports](const unpack::ExtractionVerdict& verdict) {
        // ended is skipped when unset. progress is passed on to RepairFiles, which checks it the
        // same way.
        if (reports.ended) reports.ended(ResultOf(verdict));
      });
}

}  // namespace app
