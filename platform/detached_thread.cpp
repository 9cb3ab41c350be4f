#include "platform/detached_thread.h"

#include <system_error>
#include <thread>
#include <utility>

#include "platform/debug_output.h"

namespace platform {

bool StartDetachedThread(const std::string& name, std::function<void()> work) {
  try {
    std::thread([name, work = std::move(work)] {
      try {
        work();
      } catch (...) {
        DebugOutput(name + " ended by an unexpected failure");
      }
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace platform
