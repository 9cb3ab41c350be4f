// The settings file's text format: any bytes read from disk, and the round trip of what
// was read through the writer (the launcher rewrites the file it read).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "state/config_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const state::ConfigMap entries = state::ParseConfig(bytes);
  for (const auto& [key, value] : entries) {
    FUZZ_CHECK(key.find('=') == std::string::npos);
    FUZZ_CHECK(key.find('\n') == std::string::npos);
    FUZZ_CHECK(value.find('\n') == std::string::npos);
    FUZZ_CHECK(key.empty() || key[0] != '#');
  }
  // Whatever was read is written back and must read the same.
  const std::string written = state::FormatConfig(entries);
  FUZZ_CHECK(state::ParseConfig(written) == entries);
  FUZZ_CHECK(state::FormatConfig(state::ParseConfig(written)) == written);
  return 0;
}
