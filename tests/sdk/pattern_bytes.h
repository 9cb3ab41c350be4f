// The bytes of the test server's files (see sdk_test_server.py): a pattern with a
// period that no power-of-two slice or buffer size divides, so misplaced bytes show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sdk_test {

inline std::string PatternBytes(int seed, std::int64_t offset, std::size_t length) {
  constexpr std::int64_t kPeriod = 65521;
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) {
    const std::int64_t j = (offset + static_cast<std::int64_t>(i)) % kPeriod;
    bytes[i] = static_cast<char>((j * 131 + j / 251 + seed) & 0xff);
  }
  return bytes;
}

}  // namespace sdk_test
