#include "unpack/file_extract_callback.h"

#include "platform/held_file.h"
#include "platform/long_path.h"
#include "unpack/unpack_error.h"
#include "unpack/failure_texts.h"
#include "unpack/item_attributes.h"
#include "unpack/item_paths.h"

namespace unpack {
namespace {

// The suffix of the name an item is written under before it replaces the file of its own
// name: a file another program holds, or a stop in the middle, never leaves the game
// without the old file.
const wchar_t kPendingSuffix[] = L".quav-new";

// Creates every missing folder of `path` up to its last separator, shortest first. Failures
// are not reported here: writing into a folder that is missing fails with its own message.
void CreateFolderChain(const std::wstring& path) {
  const std::wstring full = platform::LongPathForm(path);
  // The extended form's own "\\?\" is no folder to create.
  const size_t start = full.compare(0, 4, L"\\\\?\\") == 0 ? 4 : 0;
  for (size_t i = start; i < full.size(); ++i) {
    if (full[i] != L'\\' && full[i] != L'/') continue;
    const std::wstring prefix = full.substr(0, i);
    const DWORD attributes = ::GetFileAttributesW(prefix.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) ::CreateDirectoryW(prefix.c_str(), nullptr);
  }
}

// The system's error as the HRESULT the layer reports.
HRESULT FromSystem(unsigned long error) {
  return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

}  // namespace

FileExtractCallback::FileExtractCallback(const ArchiveHandler& handler, const InputArchive& archive,
                                         const std::wstring& archivePath,
                                         const std::wstring& outputFolder)
    : ExtractCallback(handler, archive), archivePath_(archivePath), outputFolder_(outputFolder) {}

FileExtractCallback::~FileExtractCallback() {
  // An item the library stopped in the middle of: its part goes, the old file stays.
  if (outStream_) {
    outStream_->Close();
    ::DeleteFileW(platform::LongPathForm(fullPath_ + kPendingSuffix).c_str());
  }
}

HRESULT FileExtractCallback::GetStream(sevenzip::UInt32 index,
                                       sevenzip::ISequentialOutStream** outStream,
                                       sevenzip::Int32 askExtractMode) {
  if (outStream == nullptr) return E_POINTER;
  *outStream = nullptr;
  try {
    return PrepareItem(index, outStream, askExtractMode);
  } catch (const UnpackError&) {
    // An item property the library could not give: the extraction ends without a message.
    return E_OUTOFMEMORY;
  } catch (...) {
    KeepSlotFailure(std::current_exception());
    return E_ABORT;
  }
}

HRESULT FileExtractCallback::PrepareItem(sevenzip::UInt32 index,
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
    // The archive's own content is at fault: as bad as a damaged one.
    archiveDamaged_ = true;
    SetErrorMessage(UnsafeItemPathText(itemPath_));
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
        CallSlot([&] { handler_.fileCallback()(LastPathComponent(fullPath_)); });
    if (reported != S_OK) return reported;
  }

  // A folder where the file must go is no file held for a moment: it stays in the way.
  const DWORD existing = ::GetFileAttributesW(platform::LongPathForm(fullPath_).c_str());
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY)) {
    writeFailure_ = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    SetErrorMessage(CannotDeleteOutputFileText(fullPath_));
    return E_ABORT;
  }
  // Written under a name of its own, and moved over the old file once complete.
  const std::wstring pending = fullPath_ + kPendingSuffix;
  ComPtr<COutFileStream> file;
  const unsigned long openError =
      platform::RetryWhileHeld(pending, platform::HeldFileUse::kOpen, [&]() -> unsigned long {
        file = ComPtr<COutFileStream>::Adopt(new COutFileStream(pending));
        return file->IsOpen() ? 0 : file->OpenError();
      });
  if (openError != 0) {
    writeFailure_ = FromSystem(openError);
    SetErrorMessage(CannotOpenOutputFileText(fullPath_));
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
      archiveDamaged_ = true;
      SetErrorMessage(OperationResultText(result));
    }
    if (outStream_) {
      if (hasModificationTime_) outStream_->SetModificationTime(modificationTime_);
      const HRESULT closed = outStream_->Close();
      outStream_.Reset();
      const std::wstring pending = fullPath_ + kPendingSuffix;
      if (closed != S_OK) {
        ::DeleteFileW(platform::LongPathForm(pending).c_str());
        writeFailure_ = closed;
        return closed;
      }
      if (result != sevenzip::kResultOk) {
        // A damaged item never replaces the file it was meant to replace.
        ::DeleteFileW(platform::LongPathForm(pending).c_str());
      } else {
        const HRESULT replaced = ReplaceWithPending(pending);
        if (replaced != S_OK) return replaced;
      }
    }
    if (hasAttributes_ && extractMode_ && result == sevenzip::kResultOk) {
      ::SetFileAttributesW(platform::LongPathForm(fullPath_).c_str(),
                           WindowsAttributes(attributes_));
    }
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return errorCount_ > 0 ? E_FAIL : S_OK;
}

HRESULT FileExtractCallback::ReplaceWithPending(const std::wstring& pending) {
  const std::wstring target = platform::LongPathForm(fullPath_);
  const std::wstring source = platform::LongPathForm(pending);
  const DWORD existing = ::GetFileAttributesW(target.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY)) {
    ::SetFileAttributesW(target.c_str(), existing & ~FILE_ATTRIBUTE_READONLY);
  }
  // A scanner reading the old file, or the old file still pending deletion, refuses the
  // replacement for a moment: waited for.
  const unsigned long error =
      platform::RetryWhileHeld(fullPath_, platform::HeldFileUse::kReplace, [&]() -> unsigned long {
        return ::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)
                   ? 0
                   : ::GetLastError();
      });
  if (error == 0) return S_OK;
  ::DeleteFileW(source.c_str());
  writeFailure_ = FromSystem(error);
  SetErrorMessage(CannotDeleteOutputFileText(fullPath_));
  return writeFailure_;
}

HRESULT FileExtractCallback::WriteFailure() {
  // A write that failed in the middle of an item: the library stops without closing it.
  if (writeFailure_ == S_OK && outStream_ && outStream_->Failure() != S_OK) {
    writeFailure_ = outStream_->Failure();
    if (ErrorMessage().empty()) SetErrorMessage(CannotWriteOutputFileText(fullPath_));
  }
  return writeFailure_;
}

}  // namespace unpack
