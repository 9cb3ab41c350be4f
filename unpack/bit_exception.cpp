/*
 * An exception carrying an HResult code, with its wide message stored as UTF-8.
 */
#include "unpack/bit_exception.h"

#include "platform/text_encoding.h"

namespace unpack {

BitException::BitException(const std::wstring& message, HResult code)
    : std::runtime_error(platform::WideToUtf8(message)), code_(code) {}

}  // namespace unpack
