/*
 * Serves the 7-Zip library while it opens an archive from the local disk. Scan progress is
 * accepted and ignored. Questions about the archive file are answered from its path and the file
 * system, and further volumes are opened from the archive's folder. The password comes from the
 * handler through CallSlot. Once the library calls SetSubArchiveName, that name replaces the file
 * name GetProperty reports.
 */
#include "unpack/open_callback.h"

#include <oleauto.h>

#include <new>

#include "unpack/file_streams.h"
#include "unpack/item_paths.h"

namespace unpack {

OpenCallback::OpenCallback(const ArchiveHandler& handler, const std::wstring& archivePath)
    : Callback(handler), archivePath_(archivePath) {}

HRESULT OpenCallback::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  // Each interface is cast to its own base because the object inherits IUnknown several times
  // over. IUnknown is handed out as the IArchiveOpenCallback base, so every IUnknown query yields
  // the same pointer.
  if (iid == IID_IUnknown || iid == sevenzip::IArchiveOpenCallback::kIid) {
    *object = static_cast<sevenzip::IArchiveOpenCallback*>(this);
  } else if (iid == sevenzip::IArchiveOpenVolumeCallback::kIid) {
    *object = static_cast<sevenzip::IArchiveOpenVolumeCallback*>(this);
  } else if (iid == sevenzip::IArchiveOpenSetSubArchiveName::kIid) {
    *object = static_cast<sevenzip::IArchiveOpenSetSubArchiveName*>(this);
  } else if (iid == sevenzip::ICryptoGetTextPassword::kIid) {
    *object = static_cast<sevenzip::ICryptoGetTextPassword*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // A successful query hands out a new reference, which the caller must release.
  AddRef();
  return S_OK;
}

HRESULT OpenCallback::SetTotal(const sevenzip::UInt64*, const sevenzip::UInt64*) { return S_OK; }

HRESULT OpenCallback::SetCompleted(const sevenzip::UInt64*, const sevenzip::UInt64*) {
  return S_OK;
}

HRESULT OpenCallback::GetProperty(PROPID propId, PROPVARIANT* value) {
  if (value == nullptr) return E_POINTER;
  ::PropVariantInit(value);
  // The name is the sub-archive name once one has been set, otherwise the archive's file name
  // without folders ("D:\dl\pkg.7z" gives "pkg.7z"). Neither name nor kpidIsDir needs the disk.
  if (propId == sevenzip::kpidName) {
    const std::wstring name =
        hasSubArchiveName_ ? subArchiveName_ : LastPathComponent(archivePath_);
    value->bstrVal = ::SysAllocString(name.c_str());
    // vt is set only after the string exists, so on failure the value stays VT_EMPTY.
    if (value->bstrVal == nullptr) return E_OUTOFMEMORY;
    value->vt = VT_BSTR;
    return S_OK;
  }
  if (propId == sevenzip::kpidIsDir) {
    value->vt = VT_BOOL;
    value->boolVal = VARIANT_FALSE;
    return S_OK;
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  // When the file cannot be queried, or the property is not in the switch below, the value stays
  // VT_EMPTY and S_OK reports that there is no answer.
  if (!::GetFileAttributesExW(archivePath_.c_str(), GetFileExInfoStandard, &data)) return S_OK;
  switch (propId) {
    case sevenzip::kpidSize:
      value->vt = VT_UI8;
      // The two 32-bit halves form one size: high 1 and low 16 give 4294967312.
      value->uhVal.QuadPart =
          (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
      break;
    case sevenzip::kpidAttrib:
      value->vt = VT_UI4;
      value->ulVal = data.dwFileAttributes;
      break;
    case sevenzip::kpidCTime:
      value->vt = VT_FILETIME;
      value->filetime = data.ftCreationTime;
      break;
    case sevenzip::kpidATime:
      value->vt = VT_FILETIME;
      value->filetime = data.ftLastAccessTime;
      break;
    case sevenzip::kpidMTime:
      value->vt = VT_FILETIME;
      value->filetime = data.ftLastWriteTime;
      break;
    default:
      break;
  }
  return S_OK;
}

HRESULT OpenCallback::GetStream(const wchar_t* name, sevenzip::IInStream** stream) {
  if (stream == nullptr) return E_POINTER;
  *stream = nullptr;
  // S_FALSE with a null stream reports the volume as absent rather than as an error.
  if (name == nullptr) return S_FALSE;
  // Further volumes sit beside the archive.
  const std::wstring path = ParentFolderOf(archivePath_) + name;
  // ParentFolderOf keeps its trailing separator, so "D:\dl\pkg.7z" and "pkg.7z.002" give
  // "D:\dl\pkg.7z.002". A missing path or a folder counts as an absent volume.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return S_FALSE;
  }
  // With std::nothrow, a failed allocation yields null, reported as E_OUTOFMEMORY.
  auto file = ComPtr<CInFileStream>::Adopt(new (std::nothrow) CInFileStream(path));
  if (!file) return E_OUTOFMEMORY;
  // A file that exists but cannot be opened is also reported as absent.
  if (!file->IsOpen()) return S_FALSE;
  *stream = file.AddRefed();
  return S_OK;
}

HRESULT OpenCallback::SetSubArchiveName(const wchar_t* name) {
  // The string assignment may throw, and the catch keeps the exception out of the library. A null
  // name is stored as empty text and still counts as set.
  try {
    subArchiveName_ = name ? name : L"";
    hasSubArchiveName_ = true;
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT OpenCallback::CryptoGetTextPassword(BSTR* password) {
  if (password == nullptr) return E_POINTER;
  *password = nullptr;
  std::wstring text;
  bool found = false;
  // A failing CallSlot result goes back to the library unchanged.
  const HRESULT asked = CallSlot([&] { found = FindPassword(&text); });
  if (FAILED(asked)) return asked;
  // Without a password the encrypted headers cannot be read: opening stops here.
  if (!found) return E_ABORT;
  *password = ::SysAllocString(text.c_str());
  // An empty password still yields an empty BSTR, so only an allocation failure gives
  // E_OUTOFMEMORY.
  return *password ? S_OK : E_OUTOFMEMORY;
}

}  // namespace unpack
