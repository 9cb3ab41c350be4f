#include "unpack/input_archive.h"

#include <new>

#include "unpack/unpack_error.h"
#include "unpack/failure_texts.h"
#include "unpack/file_streams.h"
#include "unpack/open_callback.h"

namespace unpack {

InputArchive::InputArchive(const ArchiveHandler& handler, const std::wstring& archivePath) {
  auto file = ComPtr<CInFileStream>::Adopt(new CInFileStream(archivePath));
  if (!file->IsOpen()) throw UnpackError(CannotOpenArchiveFileText(archivePath));

  const GUID classId = handler.format().classId();
  const HRESULT created = handler.library().createObject(
      classId, sevenzip::IInArchive::kIid, reinterpret_cast<void**>(archive_.Receive()));
  if (created != S_OK || !archive_) {
    archive_.Reset();
    throw UnpackError(CannotGetClassObjectText(), created);
  }

  auto openCallback = ComPtr<OpenCallback>::Adopt(new OpenCallback(handler, archivePath));
  const HRESULT opened = archive_->Open(file.Get(), nullptr, openCallback.Get());
  openCallback->rethrowSlotFailure();
  if (opened != S_OK) throw UnpackError(CannotOpenArchiveText(archivePath));
}

InputArchive::~InputArchive() {
  if (archive_) archive_->Close();
}

PropValue InputArchive::itemProperty(sevenzip::UInt32 index, PROPID propId) const {
  PropValue value;
  if (archive_->GetProperty(index, propId, value.Receive()) != S_OK) {
    throw UnpackError(PropertyNotRetrievedText(index));
  }
  return value;
}

HRESULT InputArchive::extractAll(sevenzip::IArchiveExtractCallback* callback) const {
  return archive_->Extract(nullptr, static_cast<sevenzip::UInt32>(-1), 0, callback);
}

}  // namespace unpack
