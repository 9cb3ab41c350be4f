// Writes every extracted item below one output folder: folders are created, each file is
// written under a name of its own beside its place and then moved over the old file (a
// file another program holds is waited for), and gets its stored modification time and
// attributes. Paths of any length are written.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "unpack/extract_callback.h"
#include "unpack/file_streams.h"

namespace unpack {

class FileExtractCallback : public ExtractCallback {
 public:
  /// `outputFolder` must end in a separator; item paths are appended to it.
  FileExtractCallback(const ArchiveHandler& handler, const InputArchive& archive,
                      const std::wstring& archivePath, const std::wstring& outputFolder);

  /// Hands the library a new file for item `index`. An item whose path would leave the
  /// output folder and a file that cannot be created stop the extraction with a message
  /// naming the item or file.
  HRESULT STDMETHODCALLTYPE GetStream(sevenzip::UInt32 index,
                                      sevenzip::ISequentialOutStream** outStream,
                                      sevenzip::Int32 askExtractMode) override;
  /// Counts a failed item, closes the current file with its time, moves it over the old
  /// file (a damaged item is dropped, the old file kept) and sets its attributes. A file
  /// that cannot be replaced stops the extraction.
  HRESULT STDMETHODCALLTYPE SetOperationResult(sevenzip::Int32 result) override;

  /// After the extraction: the system's error (as an HRESULT) of a file that could not be
  /// deleted, created or written, else S_OK. When set and no message was, the message
  /// names the file being written.
  HRESULT WriteFailure();
  /// Whether the library judged the archive's data bad (an item's data or CRC error, an
  /// unsupported method) or an item's path was unsafe.
  bool ArchiveDamaged() const { return archiveDamaged_; }

 private:
  ~FileExtractCallback() override;
  HRESULT PrepareItem(sevenzip::UInt32 index, sevenzip::ISequentialOutStream** outStream,
                      sevenzip::Int32 askExtractMode);
  /// Moves the finished `pending` file over fullPath_; S_OK, or the failure (recorded).
  HRESULT ReplaceWithPending(const std::wstring& pending);

  std::wstring archivePath_;
  std::wstring outputFolder_;
  std::wstring itemPath_;
  std::wstring fullPath_;
  std::uint32_t attributes_ = 0;
  bool hasAttributes_ = false;
  bool isFolder_ = false;
  FILETIME modificationTime_ = {};
  bool hasModificationTime_ = false;
  ComPtr<COutFileStream> outStream_;
  HRESULT writeFailure_ = S_OK;
  bool archiveDamaged_ = false;
};

}  // namespace unpack
