// The parts of the 7-Zip library's COM-style interface this launcher talks to, declared
// here from the library's published conventions: reference-counted objects on IUnknown,
// methods in the library's order with the system's COM calling convention, interface ids
// {23170F69-40C1-278A-0000-00GG00II0000} (group GG, interface II) and handler class ids
// {23170F69-40C1-278A-1000-000110FF0000} (format id FF). Only what the extraction needs
// is declared; the library is loaded at run time and reached through CreateObject.
#pragma once

#include <windows.h>
// After windows.h:
#include <oleauto.h>
#include <propidl.h>

#include <cstdint>

namespace sevenzip {

using UInt32 = std::uint32_t;
using Int32 = std::int32_t;
using UInt64 = std::uint64_t;
using Int64 = std::int64_t;

constexpr GUID InterfaceId(unsigned char group, unsigned char id) {
  return {0x23170F69, 0x40C1, 0x278A, {0, 0, 0, group, 0, id, 0, 0}};
}

constexpr GUID HandlerClassId(unsigned char formatId) {
  return {0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, formatId, 0, 0}};
}

/// The library's one entry point: makes an object of a class and hands out one of its
/// interfaces.
using CreateObjectFunc = HRESULT(WINAPI*)(const GUID* classId, const GUID* interfaceId,
                                          void** object);

// Item property ids (PROPID values) the extraction reads.
enum PropertyId : PROPID {
  kpidPath = 3,
  kpidName = 4,
  kpidIsDir = 6,
  kpidSize = 7,
  kpidAttrib = 9,
  kpidCTime = 10,
  kpidATime = 11,
  kpidMTime = 12,
  kpidCRC = 19,
};

// What the library is about to do with an item (IArchiveExtractCallback).
enum AskMode : Int32 {
  kAskExtract = 0,
  kAskTest = 1,
  kAskSkip = 2,
};

// Item results (IArchiveExtractCallback::SetOperationResult). 0 is success.
enum OperationResult : Int32 {
  kResultOk = 0,
  kResultUnsupportedMethod = 1,
  kResultDataError = 2,
  kResultCrcError = 3,
};

struct ISequentialInStream : IUnknown {
  static constexpr GUID kIid = InterfaceId(3, 0x01);
  virtual HRESULT STDMETHODCALLTYPE Read(void* data, UInt32 size, UInt32* processedSize) = 0;
};

struct ISequentialOutStream : IUnknown {
  static constexpr GUID kIid = InterfaceId(3, 0x02);
  virtual HRESULT STDMETHODCALLTYPE Write(const void* data, UInt32 size, UInt32* processedSize) = 0;
};

struct IInStream : ISequentialInStream {
  static constexpr GUID kIid = InterfaceId(3, 0x03);
  virtual HRESULT STDMETHODCALLTYPE Seek(Int64 offset, UInt32 origin, UInt64* newPosition) = 0;
};

struct IOutStream : ISequentialOutStream {
  static constexpr GUID kIid = InterfaceId(3, 0x04);
  virtual HRESULT STDMETHODCALLTYPE Seek(Int64 offset, UInt32 origin, UInt64* newPosition) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSize(UInt64 newSize) = 0;
};

struct IProgress : IUnknown {
  static constexpr GUID kIid = InterfaceId(0, 0x05);
  virtual HRESULT STDMETHODCALLTYPE SetTotal(UInt64 total) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetCompleted(const UInt64* completed) = 0;
};

struct ICompressProgressInfo : IUnknown {
  static constexpr GUID kIid = InterfaceId(4, 0x04);
  virtual HRESULT STDMETHODCALLTYPE SetRatioInfo(const UInt64* inSize, const UInt64* outSize) = 0;
};

struct ICryptoGetTextPassword : IUnknown {
  static constexpr GUID kIid = InterfaceId(5, 0x10);
  virtual HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) = 0;
};

struct IArchiveOpenCallback : IUnknown {
  static constexpr GUID kIid = InterfaceId(6, 0x10);
  virtual HRESULT STDMETHODCALLTYPE SetTotal(const UInt64* files, const UInt64* bytes) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetCompleted(const UInt64* files, const UInt64* bytes) = 0;
};

struct IArchiveExtractCallback : IProgress {
  static constexpr GUID kIid = InterfaceId(6, 0x20);
  virtual HRESULT STDMETHODCALLTYPE GetStream(UInt32 index, ISequentialOutStream** outStream,
                                              Int32 askExtractMode) = 0;
  virtual HRESULT STDMETHODCALLTYPE PrepareOperation(Int32 askExtractMode) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetOperationResult(Int32 result) = 0;
};

struct IArchiveOpenVolumeCallback : IUnknown {
  static constexpr GUID kIid = InterfaceId(6, 0x30);
  virtual HRESULT STDMETHODCALLTYPE GetProperty(PROPID propId, PROPVARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStream(const wchar_t* name, IInStream** inStream) = 0;
};

struct IArchiveOpenSetSubArchiveName : IUnknown {
  static constexpr GUID kIid = InterfaceId(6, 0x50);
  virtual HRESULT STDMETHODCALLTYPE SetSubArchiveName(const wchar_t* name) = 0;
};

struct IInArchive : IUnknown {
  static constexpr GUID kIid = InterfaceId(6, 0x60);
  virtual HRESULT STDMETHODCALLTYPE Open(IInStream* stream, const UInt64* maxCheckStartPosition,
                                         IArchiveOpenCallback* openCallback) = 0;
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNumberOfItems(UInt32* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetProperty(UInt32 index, PROPID propId,
                                                PROPVARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Extract(const UInt32* indices, UInt32 count, Int32 testMode,
                                            IArchiveExtractCallback* extractCallback) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetArchiveProperty(PROPID propId, PROPVARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNumberOfProperties(UInt32* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPropertyInfo(UInt32 index, BSTR* name, PROPID* propId,
                                                    VARTYPE* type) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNumberOfArchiveProperties(UInt32* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetArchivePropertyInfo(UInt32 index, BSTR* name, PROPID* propId,
                                                           VARTYPE* type) = 0;
};

}  // namespace sevenzip
