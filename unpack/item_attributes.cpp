/*
 * Turns stored item attributes into Windows attribute bits, e.g. 0x81A48020 becomes 0x0020.
 */
#include "unpack/item_attributes.h"

namespace unpack {
namespace {
constexpr std::uint32_t kPosixModeFlag = 0x8000;
}  // namespace

std::uint32_t WindowsAttributes(std::uint32_t stored) {
  if (stored & kPosixModeFlag) return stored & (kPosixModeFlag - 1);
  return stored;
}

}  // namespace unpack
