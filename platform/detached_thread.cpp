/*
 * Runs the work on a detached thread under RunGuarded with the thread's name; when no thread can
 * be created, the std::system_error thrown becomes false.
 */
#include "platform/detached_thread.h"

#include <system_error>
#include <thread>
#include <utility>

#include "platform/thread_guard.h"

namespace platform {

bool StartDetachedThread(const AnsiText& name, std::function<void()> work) {
  try {
    std::thread([name, work = std::move(work)] { RunGuarded(name, work); }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace platform
