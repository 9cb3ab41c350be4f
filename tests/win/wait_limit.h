// Limits of the Windows tests' waits. Each wait waits for its event; its limit is written
// for a quiet machine running 64-bit Wine and scaled by the pace the Wine session measured
// for this run (LAUNCHER_WAIT_SCALE, see tests/wine/wine_harness.py): a loaded machine or
// an emulated 32-bit Wine gets longer limits.
#pragma once

#include <chrono>
#include <cstdlib>

namespace wait_limit {

/// The run's pace, at least 1.
inline double Scale() {
  const char* given = std::getenv("LAUNCHER_WAIT_SCALE");
  const double scale = given ? std::atof(given) : 1.0;
  return scale > 1.0 ? scale : 1.0;
}

/// `written` at the run's pace.
inline std::chrono::milliseconds Scaled(std::chrono::milliseconds written) {
  return std::chrono::milliseconds(static_cast<long long>(written.count() * Scale()));
}

/// `written` milliseconds at the run's pace, for the system's waits.
inline unsigned long ScaledMs(unsigned long written) {
  return static_cast<unsigned long>(written * Scale());
}

}  // namespace wait_limit
