#include "state/device_id.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <random>

#include "state/config_file.h"

namespace state {
namespace {

const char kKey[] = "uuid";

// One engine for the whole process, seeded once from the system's random source; the
// static's initialisation is thread-safe. Drawing is not locked: only GetDeviceId draws.
std::mt19937& Engine() {
  static std::mt19937 engine(OsRandomSeed());
  return engine;
}

}  // namespace

std::string GetDeviceId(OwnerWindow owner, LocalSystem& system) {
  const std::wstring folder = GetLocalDataDir(owner, system);
  std::string id = ReadConfig(kKey, folder, system);
  if (!id.empty()) return id;
  id = MakeDeviceId();
  WriteConfig(kKey, id, folder, system);
  return id;
}

std::string MakeDeviceId() {
  std::uniform_int_distribution<std::uint32_t> word(0, 0xFFFFFFFFu);
  std::uniform_int_distribution<std::uint32_t> half(0, 0xFFFFu);
  std::mt19937& engine = Engine();
  const std::uint64_t high = word(engine);
  const std::uint64_t low = word(engine);
  const std::uint64_t a = ((high << 32) | low) & ((std::uint64_t{1} << 60) - 1);
  // On Windows the monotonic clock is the performance counter scaled to nanoseconds.
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  const std::uint64_t b = static_cast<std::uint64_t>(
                              std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) &
                          ((std::uint64_t{1} << 52) - 1);
  const std::uint32_t c = half(engine);

  char digits[33];
  std::snprintf(digits, sizeof(digits), "%015" PRIx64 "%013" PRIx64 "%04" PRIx32, a, b, c);
  const std::string hex(digits, 32);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

}  // namespace state
