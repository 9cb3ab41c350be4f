// A remote archive as the 7-Zip library reads it: an input stream whose reads go to a
// range cache (unpack/range_cache.h), so that opening a package at its link fetches only
// its headers and extracting a few items fetches only their packed data.
#pragma once

#include <windows.h>

#include "unpack/file_streams.h"
#include "unpack/range_cache.h"
#include "unpack/seven_zip_api.h"

namespace unpack {

class RemoteInStream : public InStreamObject {
 public:
  /// Reads through `source`, which must outlive every use of the stream by the library
  /// (the archive opened on it is closed first).
  explicit RemoteInStream(ByteRangeSource& source) : cache_(source) {}

  /// Fills as much of `data` as the cache gives at once; a source that fails ends the
  /// library's operation with E_FAIL.
  HRESULT STDMETHODCALLTYPE Read(void* data, sevenzip::UInt32 size,
                                 sevenzip::UInt32* processedSize) override;
  HRESULT STDMETHODCALLTYPE Seek(sevenzip::Int64 offset, sevenzip::UInt32 origin,
                                 sevenzip::UInt64* newPosition) override;

 private:
  ~RemoteInStream() override = default;

  RangeCache cache_;
  sevenzip::UInt64 position_ = 0;
};

}  // namespace unpack
