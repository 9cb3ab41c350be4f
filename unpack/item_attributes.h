// Attributes stored with archive items, as they can be given back to Windows.
#pragma once

#include <cstdint>

namespace unpack {

/// The Windows attribute bits of an item's stored attributes. Archivers on POSIX systems
/// flag their entries with 0x8000 and keep the file mode in the high 16 bits; those bits
/// are not Windows attributes and are dropped, as is the flag itself.
std::uint32_t WindowsAttributes(std::uint32_t stored);

}  // namespace unpack
