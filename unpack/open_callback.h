// Answers the library's questions while it opens an archive: progress of the scan, facts
// about the archive file, further volumes by name and the password for encrypted headers.
#pragma once

#include <windows.h>

#include <string>

#include "unpack/callback.h"
#include "unpack/com_support.h"
#include "unpack/seven_zip_api.h"

namespace unpack {

class OpenCallback : public RefCounted,
                     public sevenzip::IArchiveOpenCallback,
                     public sevenzip::IArchiveOpenVolumeCallback,
                     public sevenzip::IArchiveOpenSetSubArchiveName,
                     public sevenzip::ICryptoGetTextPassword,
                     public Callback {
 public:
  OpenCallback(const ArchiveHandler& handler, const std::wstring& archivePath);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(); }

  // IArchiveOpenCallback
  HRESULT STDMETHODCALLTYPE SetTotal(const sevenzip::UInt64* files,
                                     const sevenzip::UInt64* bytes) override;
  HRESULT STDMETHODCALLTYPE SetCompleted(const sevenzip::UInt64* files,
                                         const sevenzip::UInt64* bytes) override;
  // IArchiveOpenVolumeCallback
  HRESULT STDMETHODCALLTYPE GetProperty(PROPID propId, PROPVARIANT* value) override;
  HRESULT STDMETHODCALLTYPE GetStream(const wchar_t* name, sevenzip::IInStream** stream) override;
  // IArchiveOpenSetSubArchiveName
  HRESULT STDMETHODCALLTYPE SetSubArchiveName(const wchar_t* name) override;
  // ICryptoGetTextPassword
  HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) override;

 private:
  ~OpenCallback() override = default;

  std::wstring archivePath_;
  std::wstring subArchiveName_;
  bool hasSubArchiveName_ = false;
};

}  // namespace unpack
