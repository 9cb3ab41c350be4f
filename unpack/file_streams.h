// Files as the 7-Zip library reads and writes them: the archive as an input stream and
// each extracted item as an output stream. Paths are wide and go to the wide system calls.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/win32_owners.h"
#include "unpack/com_support.h"
#include "unpack/seven_zip_api.h"

namespace unpack {

/// The calling thread's last system error as an HRESULT (E_FAIL when it names none).
HRESULT LastSystemError();

/// Base of the layer's input streams: the counted object that answers for the input
/// stream interfaces.
class InStreamObject : public RefCounted, public sevenzip::IInStream {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(); }

 protected:
  InStreamObject() = default;
  ~InStreamObject() override = default;
};

/// A file open for reading.
class CInFileStream : public InStreamObject {
 public:
  /// Opens `path` for reading (others may read it too), at any length; IsOpen() tells
  /// whether it worked, OpenError() the system's reason when it did not.
  explicit CInFileStream(const std::wstring& path);
  bool IsOpen() const { return file_.Valid(); }
  DWORD OpenError() const { return openError_; }

  HRESULT STDMETHODCALLTYPE Read(void* data, sevenzip::UInt32 size,
                                 sevenzip::UInt32* processedSize) override;
  HRESULT STDMETHODCALLTYPE Seek(sevenzip::Int64 offset, sevenzip::UInt32 origin,
                                 sevenzip::UInt64* newPosition) override;

 private:
  ~CInFileStream() override = default;
  platform::FileHandle file_;
  DWORD openError_;
};

/// A new file open for writing.
class COutFileStream : public RefCounted, public sevenzip::IOutStream {
 public:
  /// Creates `path`, replacing any file there, at any length; IsOpen() tells whether it
  /// worked, OpenError() the system's reason when it did not.
  explicit COutFileStream(const std::wstring& path);
  bool IsOpen() const { return file_.Valid(); }
  DWORD OpenError() const { return openError_; }
  std::uint64_t SizeWritten() const { return written_; }

  /// Sets the file's modification time; false when the system refuses.
  bool SetModificationTime(const FILETIME& time);
  /// Closes the file now; S_OK, or the system's error as an HRESULT.
  HRESULT Close();
  /// The system's error of the first failed write, size change or close, else S_OK.
  HRESULT Failure() const { return failure_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(); }

  HRESULT STDMETHODCALLTYPE Write(const void* data, sevenzip::UInt32 size,
                                  sevenzip::UInt32* processedSize) override;
  HRESULT STDMETHODCALLTYPE Seek(sevenzip::Int64 offset, sevenzip::UInt32 origin,
                                 sevenzip::UInt64* newPosition) override;
  HRESULT STDMETHODCALLTYPE SetSize(sevenzip::UInt64 newSize) override;

 private:
  ~COutFileStream() override = default;
  HRESULT Failed(HRESULT result);

  platform::FileHandle file_;
  DWORD openError_;
  std::uint64_t written_ = 0;
  HRESULT failure_ = S_OK;
};

}  // namespace unpack
