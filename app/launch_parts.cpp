#include "app/launch_parts.h"

#include <chrono>
#include <thread>

namespace app {

void SleepingClock::Wait(int seconds) {
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

}  // namespace app
