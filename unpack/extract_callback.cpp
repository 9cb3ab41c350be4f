/*
 * The library-facing side of an extraction. QueryInterface hands out the callback interfaces.
 * Progress and ratio calls forward to the handler's slots through CallSlot, so a throwing slot
 * turns into E_ABORT. CryptoGetTextPassword answers with a BSTR built from FindPassword.
 */
#include "unpack/extract_callback.h"

#include <oleauto.h>

#include "unpack/failure_texts.h"

namespace unpack {

HRESULT ExtractCallback::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  // IUnknown and IProgress are both served through the IArchiveExtractCallback pointer. Every
  // successful answer adds a reference.
  if (iid == IID_IUnknown || iid == sevenzip::IProgress::kIid ||
      iid == sevenzip::IArchiveExtractCallback::kIid) {
    *object = static_cast<sevenzip::IArchiveExtractCallback*>(this);
  } else if (iid == sevenzip::ICompressProgressInfo::kIid) {
    *object = static_cast<sevenzip::ICompressProgressInfo*>(this);
  } else if (iid == sevenzip::ICryptoGetTextPassword::kIid) {
    *object = static_cast<sevenzip::ICryptoGetTextPassword*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

HRESULT ExtractCallback::SetTotal(sevenzip::UInt64 total) {
  if (!handler_.totalCallback()) return S_OK;
  return CallSlot([&] { handler_.totalCallback()(total); });
}

HRESULT ExtractCallback::SetCompleted(const sevenzip::UInt64* completed) {
  // A null pointer or an empty slot is skipped with S_OK, so the extraction goes on.
  if (completed == nullptr || !handler_.progressCallback()) return S_OK;
  return CallSlot([&] { handler_.progressCallback()(*completed); });
}

HRESULT ExtractCallback::PrepareOperation(sevenzip::Int32 askExtractMode) {
  // Only kAskExtract counts as writing; any other mode leaves extractMode_ false.
  extractMode_ = askExtractMode == sevenzip::kAskExtract;
  return S_OK;
}

HRESULT ExtractCallback::SetRatioInfo(const sevenzip::UInt64* inSize,
                                      const sevenzip::UInt64* outSize) {
  if (inSize == nullptr || outSize == nullptr || !handler_.ratioCallback()) return S_OK;
  return CallSlot([&] { handler_.ratioCallback()(*inSize, *outSize); });
}

HRESULT ExtractCallback::CryptoGetTextPassword(BSTR* password) {
  if (password == nullptr) return E_POINTER;
  *password = nullptr;
  std::wstring text;
  bool found = false;
  // FindPassword runs inside CallSlot because the password slot may throw. That failure then
  // aborts the extraction like any other slot's.
  const HRESULT asked = CallSlot([&] { found = FindPassword(&text); });
  if (FAILED(asked)) return asked;
  if (!found) {
    // Storing the message can throw on allocation, and no exception may leave this method, so that
    // case answers E_OUTOFMEMORY.
    try {
      SetErrorMessage(PasswordNotDefinedText());
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    return E_FAIL;
  }
  *password = ::SysAllocString(text.c_str());
  return *password ? S_OK : E_OUTOFMEMORY;
}

}  // namespace unpack
