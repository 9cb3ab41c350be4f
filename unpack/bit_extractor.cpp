/*
 * Extracts a whole archive below a folder. It opens the archive and gives the library a callback
 * that writes below the folder with a trailing separator. It then raises any failure a report slot
 * threw before turning a result other than S_OK into a BitException with the callback's message.
 */
#include "unpack/bit_extractor.h"

#include <windows.h>

#include "unpack/bit_exception.h"
#include "unpack/bit_input_archive.h"
#include "unpack/file_extract_callback.h"
#include "unpack/item_paths.h"
#include "unpack/process_locale.h"

namespace unpack {

BitExtractor::BitExtractor(const Bit7zLibrary& library, const BitInFormat& format,
                           std::wstring password)
    : BitArchiveOpener(library, format, std::move(password)) {}

void BitExtractor::extract(const std::wstring& archivePath,
                           const std::wstring& outputFolder) const {
  ::OutputDebugStringW(archivePath.c_str());
  TrySetProcessLocale("zh_CN.utf8");

  BitInputArchive archive(*this, archivePath);
  auto callback = ComPtr<FileExtractCallback>::Adopt(
      new FileExtractCallback(*this, archive, archivePath, WithTrailingSeparator(outputFolder)));
  const HRESULT result = archive.extractAll(callback.Get());
  // A slot's own exception goes first, because its E_ABORT would otherwise surface as a plain
  // library failure with the callback's message.
  callback->rethrowSlotFailure();
  if (result != S_OK) throw BitException(callback->errorMessage(), result);
}

}  // namespace unpack
