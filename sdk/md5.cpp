/*
 * Turns the system digest into 32 lower-case hex digits; a failed digest gives an empty string.
 */
#include "sdk/md5.h"

namespace TamsuSdk {

std::string md5Hex(const std::string& text) {
  Md5Value digest{};
  if (!Md5Digest(text.data(), text.size(), &digest)) return std::string();
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(digest.size() * 2);
  for (unsigned char byte : digest) {
    // High nibble first: byte 0x3c gives '3', then 'c'.
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0f]);
  }
  return hex;
}

}  // namespace TamsuSdk
