/*
 * Wraps Win32 file handles as the 7-Zip library's stream interfaces: CInFileStream reads the
 * archive and COutFileStream writes one extracted item. Both try to open their file in the
 * constructor and keep the system's error, so callers check IsOpen() before handing the stream
 * over. The output stream remembers its first failed write, resize or close, so a caller can still
 * learn why after the library has stopped. System errors pass through LastSystemError.
 */
#include "unpack/file_streams.h"

#include "platform/long_path.h"

namespace unpack {

HRESULT LastSystemError() {
  const DWORD error = ::GetLastError();
  // HRESULT_FROM_WIN32(ERROR_SUCCESS) is S_OK, so a failed call that left no error code would read
  // as success. E_FAIL is returned instead.
  return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

namespace {

// The library's seek origins are the system's: 0 start, 1 current position, 2 end.
HRESULT SeekFile(HANDLE file, sevenzip::Int64 offset, sevenzip::UInt32 origin,
                 sevenzip::UInt64* newPosition) {
  // FILE_END is 2, so origin 3 or higher is rejected before the system sees it.
  if (origin > FILE_END) return STG_E_INVALIDFUNCTION;
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER position;
  if (!::SetFilePointerEx(file, distance, &position, origin)) return LastSystemError();
  if (newPosition) *newPosition = static_cast<sevenzip::UInt64>(position.QuadPart);
  return S_OK;
}

}  // namespace

// Other programs may read, rename or delete the archive while it is open, but not write it.
CInFileStream::CInFileStream(const std::wstring& path)
    : file_(::CreateFileW(platform::LongPathForm(path).c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)),
      openError_(IsOpen() ? ERROR_SUCCESS : ::GetLastError()) {}

HRESULT InStreamObject::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  // Both the sequential and the seekable interface resolve to the same IInStream pointer.
  if (iid == IID_IUnknown || iid == sevenzip::ISequentialInStream::kIid ||
      iid == sevenzip::IInStream::kIid) {
    *object = static_cast<sevenzip::IInStream*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT CInFileStream::Read(void* data, sevenzip::UInt32 size, sevenzip::UInt32* processedSize) {
  DWORD read = 0;
  const BOOL ok = ::ReadFile(file_.Get(), data, size, &read, nullptr);
  if (processedSize) *processedSize = read;
  return ok ? S_OK : LastSystemError();
}

HRESULT CInFileStream::Seek(sevenzip::Int64 offset, sevenzip::UInt32 origin,
                            sevenzip::UInt64* newPosition) {
  return SeekFile(file_.Get(), offset, origin, newPosition);
}

// CREATE_ALWAYS empties any existing file. Others may only read it while it is being written.
COutFileStream::COutFileStream(const std::wstring& path)
    : file_(::CreateFileW(platform::LongPathForm(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                          nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)),
      openError_(IsOpen() ? ERROR_SUCCESS : ::GetLastError()) {}

bool COutFileStream::SetModificationTime(const FILETIME& time) {
  return IsOpen() && ::SetFileTime(file_.Get(), nullptr, nullptr, &time);
}

HRESULT COutFileStream::Close() {
  // The close's own failure counts: the system may only now find it cannot write the
  // file's last data.
  return file_.Close() ? S_OK : Failed(LastSystemError());
}

HRESULT COutFileStream::Failed(HRESULT result) {
  // Only the first failure is kept, and later ones are returned but not recorded. A failed write
  // and then a failed close report the write's error through Failure().
  if (failure_ == S_OK) failure_ = result;
  return result;
}

HRESULT COutFileStream::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == sevenzip::ISequentialOutStream::kIid ||
      iid == sevenzip::IOutStream::kIid) {
    *object = static_cast<sevenzip::IOutStream*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT COutFileStream::Write(const void* data, sevenzip::UInt32 size,
                              sevenzip::UInt32* processedSize) {
  DWORD written = 0;
  // When the file never opened, WriteFile is not called and written stays 0.
  const BOOL ok = IsOpen() && ::WriteFile(file_.Get(), data, size, &written, nullptr);
  written_ += written;
  if (processedSize) *processedSize = written;
  // GetLastError would describe some unrelated call when no handle exists, so E_FAIL is used.
  return ok ? S_OK : Failed(IsOpen() ? LastSystemError() : E_FAIL);
}

HRESULT COutFileStream::Seek(sevenzip::Int64 offset, sevenzip::UInt32 origin,
                             sevenzip::UInt64* newPosition) {
  return SeekFile(file_.Get(), offset, origin, newPosition);
}

// The file's size changes but the position does not: at position 100, SetSize(40) cuts the file to
// 40 bytes and moves the pointer back to 100.
HRESULT COutFileStream::SetSize(sevenzip::UInt64 newSize) {
  LARGE_INTEGER current = {};
  LARGE_INTEGER zero = {};
  if (!::SetFilePointerEx(file_.Get(), zero, &current, FILE_CURRENT))
    return Failed(LastSystemError());
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(newSize);
  // SetEndOfFile cuts or extends the file at the pointer, so the pointer must first be at newSize.
  if (!::SetFilePointerEx(file_.Get(), end, nullptr, FILE_BEGIN) || !::SetEndOfFile(file_.Get())) {
    return Failed(LastSystemError());
  }
  return ::SetFilePointerEx(file_.Get(), current, nullptr, FILE_BEGIN) ? S_OK
                                                                       : Failed(LastSystemError());
}

}  // namespace unpack
