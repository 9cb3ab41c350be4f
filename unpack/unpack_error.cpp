#include "unpack/unpack_error.h"

#include "platform/text_encoding.h"

namespace unpack {

UnpackError::UnpackError(const std::wstring& message, HResult code)
    : std::runtime_error(platform::WideToUtf8(message)), code_(code) {}

}  // namespace unpack
