#include "unpack/file_extract_callback.h"

#include "unpack/unpack_error.h"
#include "unpack/failure_texts.h"
#include "unpack/item_attributes.h"
#include "unpack/item_paths.h"

namespace unpack {
namespace {

// Creates every missing folder of `path` up to its last separator, shortest first. Failures
// are not reported here: writing into a folder that is missing fails with its own message.
void CreateFolderChain(const std::wstring& path) {
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] != L'\\' && path[i] != L'/') continue;
    const std::wstring prefix = path.substr(0, i);
    const DWORD attributes = ::GetFileAttributesW(prefix.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) ::CreateDirectoryW(prefix.c_str(), nullptr);
  }
}

}  // namespace

FileExtractCallback::FileExtractCallback(const ArchiveHandler& handler, const InputArchive& archive,
                                         const std::wstring& archivePath,
                                         const std::wstring& outputFolder)
    : ExtractCallback(handler, archive), archivePath_(archivePath), outputFolder_(outputFolder) {}

HRESULT FileExtractCallback::GetStream(sevenzip::UInt32 index,
                                       sevenzip::ISequentialOutStream** outStream,
                                       sevenzip::Int32 askExtractMode) {
  if (outStream == nullptr) return E_POINTER;
  *outStream = nullptr;
  try {
    return prepareItem(index, outStream, askExtractMode);
  } catch (const UnpackError&) {
    // An item property the library could not give: the extraction ends without a message.
    return E_OUTOFMEMORY;
  } catch (...) {
    keepSlotFailure(std::current_exception());
    return E_ABORT;
  }
}

HRESULT FileExtractCallback::prepareItem(sevenzip::UInt32 index,
                                         sevenzip::ISequentialOutStream** outStream,
                                         sevenzip::Int32 askExtractMode) {
  outStream_.Reset();
  hasAttributes_ = false;
  isFolder_ = false;
  hasModificationTime_ = false;

  const PropValue path = archive_.itemProperty(index, sevenzip::kpidPath);
  if (path.IsEmpty()) {
    itemPath_ = DefaultItemName(archivePath_);
  } else if (path.IsString()) {
    itemPath_ = path.String();
  } else {
    return E_FAIL;
  }
  if (askExtractMode != sevenzip::kAskExtract) return S_OK;

  const PropValue attributes = archive_.itemProperty(index, sevenzip::kpidAttrib);
  if (attributes.IsUInt32()) {
    attributes_ = attributes.UInt32();
    hasAttributes_ = true;
  } else if (!attributes.IsEmpty()) {
    return E_FAIL;
  }
  const PropValue folder = archive_.itemProperty(index, sevenzip::kpidIsDir);
  isFolder_ = folder.IsBool() && folder.Bool();
  const PropValue time = archive_.itemProperty(index, sevenzip::kpidMTime);
  if (time.IsFileTime()) {
    modificationTime_ = time.FileTime();
    hasModificationTime_ = true;
  } else if (!time.IsEmpty()) {
    return E_FAIL;
  }

  // Whatever the archive says, nothing is written outside the output folder.
  std::wstring relativePath;
  if (!SafeItemPath(itemPath_, &relativePath)) {
    setErrorMessage(UnsafeItemPathText(itemPath_));
    return E_ABORT;
  }
  fullPath_ = outputFolder_ + relativePath;

  if (isFolder_) {
    CreateFolderChain(fullPath_ + L'\\');
    return S_OK;
  }
  // The output folder itself may not exist yet when the first item sits at its top.
  CreateFolderChain(fullPath_);

  if (handler_.fileCallback()) {
    const HRESULT reported =
        callSlot([&] { handler_.fileCallback()(LastPathComponent(fullPath_)); });
    if (reported != S_OK) return reported;
  }

  const DWORD existing = ::GetFileAttributesW(fullPath_.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES) {
    if (existing & FILE_ATTRIBUTE_READONLY) {
      ::SetFileAttributesW(fullPath_.c_str(), existing & ~FILE_ATTRIBUTE_READONLY);
    }
    if (!::DeleteFileW(fullPath_.c_str())) {
      writeFailure_ = LastSystemError();
      setErrorMessage(CannotDeleteOutputFileText(fullPath_));
      return E_ABORT;
    }
  }
  auto file = ComPtr<COutFileStream>::Adopt(new COutFileStream(fullPath_));
  if (!file->IsOpen()) {
    writeFailure_ = LastSystemError();
    setErrorMessage(CannotOpenOutputFileText(fullPath_));
    return E_ABORT;
  }
  outStream_ = file;
  *outStream = file.AddRefed();
  return S_OK;
}

HRESULT FileExtractCallback::SetOperationResult(sevenzip::Int32 result) {
  try {
    if (result != sevenzip::kResultOk) {
      ++errorCount_;
      setErrorMessage(OperationResultText(result));
    }
    if (outStream_) {
      if (hasModificationTime_) outStream_->SetModificationTime(modificationTime_);
      const HRESULT closed = outStream_->Close();
      outStream_.Reset();
      if (closed != S_OK) {
        writeFailure_ = closed;
        return closed;
      }
    }
    if (hasAttributes_ && extractMode_) {
      ::SetFileAttributesW(fullPath_.c_str(), WindowsAttributes(attributes_));
    }
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return errorCount_ > 0 ? E_FAIL : S_OK;
}

HRESULT FileExtractCallback::writeFailure() {
  // A write that failed in the middle of an item: the library stops without closing it.
  if (writeFailure_ == S_OK && outStream_ && outStream_->Failure() != S_OK) {
    writeFailure_ = outStream_->Failure();
    if (errorMessage().empty()) setErrorMessage(CannotWriteOutputFileText(fullPath_));
  }
  return writeFailure_;
}

}  // namespace unpack
