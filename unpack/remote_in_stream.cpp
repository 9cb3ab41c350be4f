/*
 * Adapts a range cache to the library's seekable input stream. The stream keeps only a position:
 * Read asks the cache there and advances by what it got, and Seek moves the position without
 * fetching.
 */
#include "unpack/remote_in_stream.h"

namespace unpack {

HRESULT RemoteInStream::Read(void* data, sevenzip::UInt32 size, sevenzip::UInt32* processedSize) {
  if (processedSize) *processedSize = 0;
  // The cache may give fewer bytes than asked, and 0 at or past the end, where the position stays
  // put.
  const std::int64_t read = cache_.Read(position_, data, size);
  if (read < 0) return E_FAIL;
  position_ += static_cast<sevenzip::UInt64>(read);
  if (processedSize) *processedSize = static_cast<sevenzip::UInt32>(read);
  return S_OK;
}

HRESULT RemoteInStream::Seek(sevenzip::Int64 offset, sevenzip::UInt32 origin,
                             sevenzip::UInt64* newPosition) {
  // The library's seek origins are the system's: 0 start, 1 current position, 2 end.
  sevenzip::Int64 base = 0;
  switch (origin) {
    case FILE_BEGIN:
      break;
    case FILE_CURRENT:
      base = static_cast<sevenzip::Int64>(position_);
      break;
    case FILE_END:
      base = static_cast<sevenzip::Int64>(cache_.Size());
      break;
    default:
      return STG_E_INVALIDFUNCTION;
  }
  // Positions past the end are allowed and read as 0 bytes. Only a result below zero is refused,
  // leaving the position unchanged.
  if (offset < 0 && base + offset < 0) return HRESULT_FROM_WIN32(ERROR_NEGATIVE_SEEK);
  position_ = static_cast<sevenzip::UInt64>(base + offset);
  if (newPosition) *newPosition = position_;
  return S_OK;
}

}  // namespace unpack
