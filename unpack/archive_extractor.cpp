/*
 * Unpacks an archive by giving the open InputArchive a FileExtractCallback aimed at the output
 * folder, then turning the outcome into exceptions. All three entry points end in Run, which picks
 * between every item and a list of indices.
 */
#include "unpack/archive_extractor.h"

#include <windows.h>

#include "unpack/unpack_error.h"
#include "unpack/input_archive.h"
#include "unpack/file_extract_callback.h"
#include "unpack/item_paths.h"
#include "unpack/process_locale.h"

namespace unpack {

ArchiveExtractor::ArchiveExtractor(const SevenZipLibrary& library, const ArchiveFormat& format,
                                   std::wstring password)
    : ArchiveOpener(library, format, std::move(password)) {}

void ArchiveExtractor::extract(const std::wstring& archivePath,
                               const std::wstring& outputFolder) const {
  ::OutputDebugStringW(archivePath.c_str());
  // The process locale is set before the archive is opened.
  TrySetProcessLocale("zh_CN.utf8");

  InputArchive archive(*this, archivePath);
  Run(archive, archivePath, nullptr, outputFolder);
}

void ArchiveExtractor::ExtractAll(const InputArchive& archive, const std::wstring& archiveName,
                                  const std::wstring& outputFolder) const {
  Run(archive, archiveName, nullptr, outputFolder);
}

void ArchiveExtractor::ExtractItems(const InputArchive& archive, const std::wstring& archiveName,
                                    const std::vector<sevenzip::UInt32>& indices,
                                    const std::wstring& outputFolder) const {
  Run(archive, archiveName, &indices, outputFolder);
}

void ArchiveExtractor::Run(const InputArchive& archive, const std::wstring& archivePath,
                           const std::vector<sevenzip::UInt32>* indices,
                           const std::wstring& outputFolder) const {
  auto callback = ComPtr<FileExtractCallback>::Adopt(
      new FileExtractCallback(*this, archive, archivePath, WithTrailingSeparator(outputFolder)));
  const HRESULT result =
      indices ? archive.ExtractItems(*indices, callback.Get()) : archive.extractAll(callback.Get());
  // Runs before the result is checked, so an exception from a report slot passes on unchanged even
  // when the library reported success.
  callback->RethrowSlotFailure();
  if (result != S_OK) {
    // A file that could not be written is the failure, whatever the library made of it.
    const HRESULT written = callback->WriteFailure();
    // Example: a failed file write yields that write's HRESULT with the damaged flag false; only
    // when every write succeeded does the library's code stand, flagged damaged if the callback
    // saw a damaged archive.
    throw UnpackError(callback->ErrorMessage(), written != S_OK ? written : result,
                      written == S_OK && callback->ArchiveDamaged());
  }
}

}  // namespace unpack
