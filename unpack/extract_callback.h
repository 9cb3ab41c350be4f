// The library's partner during an extraction: progress reports, the password and the
// per-item protocol (GetStream, PrepareOperation, SetOperationResult). Where the items go
// is the concern of the concrete callback.
#pragma once

#include <windows.h>

#include "unpack/input_archive.h"
#include "unpack/callback.h"
#include "unpack/com_support.h"
#include "unpack/seven_zip_api.h"

namespace unpack {

class ExtractCallback : public RefCounted,
                        public sevenzip::IArchiveExtractCallback,
                        public sevenzip::ICompressProgressInfo,
                        public sevenzip::ICryptoGetTextPassword,
                        public Callback {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(); }

  // IProgress: the total and the done bytes go to the handler's total and progress slots.
  HRESULT STDMETHODCALLTYPE SetTotal(sevenzip::UInt64 total) override;
  HRESULT STDMETHODCALLTYPE SetCompleted(const sevenzip::UInt64* completed) override;
  // IArchiveExtractCallback: remembers whether the current item is being written.
  HRESULT STDMETHODCALLTYPE PrepareOperation(sevenzip::Int32 askExtractMode) override;
  // ICompressProgressInfo
  HRESULT STDMETHODCALLTYPE SetRatioInfo(const sevenzip::UInt64* inSize,
                                         const sevenzip::UInt64* outSize) override;
  // ICryptoGetTextPassword: without a password the extraction fails with "Password is not
  // defined".
  HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) override;

 protected:
  ExtractCallback(const ArchiveHandler& handler, const InputArchive& archive)
      : Callback(handler), archive_(archive) {}
  ~ExtractCallback() override = default;

  const InputArchive& archive_;
  bool extractMode_ = false;
  unsigned errorCount_ = 0;
};

}  // namespace unpack
