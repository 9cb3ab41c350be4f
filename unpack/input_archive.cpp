/*
 * Opens one archive through the library's handler for its format and forwards queries and
 * extraction to it. Both constructors end in Open, which creates the handler object by class id
 * and opens the stream with an OpenCallback. A failure kept in the callback is raised before the
 * handler's own answer is judged. Later calls assume Open succeeded, and each library failure
 * becomes an UnpackError.
 */
#include "unpack/input_archive.h"

#include <new>

#include "platform/held_file.h"
#include "unpack/unpack_error.h"
#include "unpack/failure_texts.h"
#include "unpack/file_streams.h"
#include "unpack/open_callback.h"

namespace unpack {

InputArchive::InputArchive(const ArchiveHandler& handler, const std::wstring& archivePath) {
  // A scanner that opened the fresh archive without sharing is waited for.
  ComPtr<CInFileStream> file;
  // Each attempt builds a new stream and reports its open error. Zero ends the retries.
  const unsigned long openError =
      platform::RetryWhileHeld(archivePath, platform::HeldFileUse::kOpen, [&]() -> unsigned long {
        file = ComPtr<CInFileStream>::Adopt(new CInFileStream(archivePath));
        return file->IsOpen() ? 0 : file->OpenError();
      });
  if (openError != 0) {
    throw UnpackError(CannotOpenArchiveFileText(archivePath),
                      static_cast<HResult>(HRESULT_FROM_WIN32(openError)));
  }
  Open(handler, file.Get(), archivePath);
}

InputArchive::InputArchive(const ArchiveHandler& handler, sevenzip::IInStream* stream,
                           const std::wstring& name) {
  Open(handler, stream, name);
}

void InputArchive::Open(const ArchiveHandler& handler, sevenzip::IInStream* stream,
                        const std::wstring& archivePath) {
  const GUID classId = handler.format().classId();
  const HRESULT created = handler.library().CreateObject(
      classId, sevenzip::IInArchive::kIid, reinterpret_cast<void**>(archive_.Receive()));
  // A success code with no object is still a failure.
  if (created != S_OK || !archive_) {
    // Releases any object the failing call did hand back.
    archive_.Reset();
    throw UnpackError(CannotGetClassObjectText(), created);
  }

  auto openCallback = ComPtr<OpenCallback>::Adopt(new OpenCallback(handler, archivePath));
  const HRESULT opened = archive_->Open(stream, nullptr, openCallback.Get());
  // A failure inside the callback wins over whatever the handler answered.
  openCallback->RethrowSlotFailure();
  if (opened != S_OK) {
    // S_FALSE: not an archive of the format, or headers the handler cannot read;
    // E_NOTIMPL: a feature it does not support. Both are its verdict on the file. Any
    // other answer (a failed read of the file, memory) says nothing about the archive.
    const bool verdict = opened == S_FALSE || opened == E_NOTIMPL;
    // A verdict is reported as kOpenFailed with the damaged mark set. Any other code is passed
    // through unmarked.
    throw UnpackError(CannotOpenArchiveText(archivePath), verdict ? kOpenFailed : opened, verdict);
  }
}

InputArchive::~InputArchive() {
  // Close is called only when Open created the object.
  if (archive_) archive_->Close();
}

sevenzip::UInt32 InputArchive::ItemCount() const {
  sevenzip::UInt32 count = 0;
  // No path is known here, so the text names an empty path.
  if (archive_->GetNumberOfItems(&count) != S_OK) throw UnpackError(CannotOpenArchiveText(L""));
  return count;
}

PropValue InputArchive::itemProperty(sevenzip::UInt32 index, PROPID propId) const {
  PropValue value;
  if (archive_->GetProperty(index, propId, value.Receive()) != S_OK) {
    throw UnpackError(PropertyNotRetrievedText(index));
  }
  return value;
}

HRESULT InputArchive::extractAll(sevenzip::IArchiveExtractCallback* callback) const {
  // A null index list with (UInt32)-1 as the count asks for every item. 0 for the third argument
  // means a real extraction, not a test.
  return archive_->Extract(nullptr, static_cast<sevenzip::UInt32>(-1), 0, callback);
}

HRESULT InputArchive::ExtractItems(const std::vector<sevenzip::UInt32>& indices,
                                   sevenzip::IArchiveExtractCallback* callback) const {
  // An empty vector gives a count of 0.
  return archive_->Extract(indices.data(), static_cast<sevenzip::UInt32>(indices.size()), 0,
                           callback);
}

}  // namespace unpack
