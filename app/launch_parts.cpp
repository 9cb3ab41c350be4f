/*
 * Implements the real-world clock: seconds from the monotonic steady clock, and waits that block
 * the calling thread.
 */
#include "app/launch_parts.h"

#include <chrono>
#include <thread>

namespace app {

double SleepingClock::Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SleepingClock::Wait(int seconds) {
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

}  // namespace app
