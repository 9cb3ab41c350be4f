// One archive opened by the library's handler for the archive's format.
#pragma once

#include <string>
#include <vector>

#include "unpack/archive_handler.h"
#include "unpack/com_support.h"
#include "unpack/prop_value.h"
#include "unpack/seven_zip_api.h"

namespace unpack {

class InputArchive {
 public:
  /// Opens `archivePath` with the handler's format; a file another program holds for a
  /// moment is waited for. Raises UnpackError: "Cannot open archive file '…'" (with the
  /// system's error) when the file cannot be read, "Cannot get class object" when the
  /// library has no handler for the format, "Cannot open archive '…'" when the handler
  /// rejects the file (not of the format, damaged or encrypted headers: marked damaged)
  /// or cannot read it.
  InputArchive(const ArchiveHandler& handler, const std::wstring& archivePath);
  /// Opens the archive that `stream` reads (a package at its link), known to the
  /// library's open callback as `name`. Raises UnpackError as above.
  InputArchive(const ArchiveHandler& handler, sevenzip::IInStream* stream,
               const std::wstring& name);
  /// Closes the archive and releases the handler object.
  ~InputArchive();
  InputArchive(const InputArchive&) = delete;
  InputArchive& operator=(const InputArchive&) = delete;

  /// How many items the archive holds; UnpackError when the library cannot say.
  sevenzip::UInt32 ItemCount() const;

  /// One property of item `index`; UnpackError ("Could not retrieve property for item at
  /// index N") when the library cannot give it.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  PropValue itemProperty(sevenzip::UInt32 index, PROPID propId) const;

  /// Extracts every item through `callback` (not in test mode); the library's answer.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  HRESULT extractAll(sevenzip::IArchiveExtractCallback* callback) const;
  /// Extracts the items of `indices` (ascending) through `callback`; the library's answer.
  HRESULT ExtractItems(const std::vector<sevenzip::UInt32>& indices,
                       sevenzip::IArchiveExtractCallback* callback) const;

 private:
  void Open(const ArchiveHandler& handler, sevenzip::IInStream* stream, const std::wstring& name);

  ComPtr<sevenzip::IInArchive> archive_;
};

}  // namespace unpack
