/*
 * Runs a thread's work so that an exception escaping it becomes a debugger line instead of ending
 * the process.
 */
#include "platform/thread_guard.h"

#include <exception>

#include "platform/debug_output.h"

namespace platform {

bool RunGuarded(const AnsiText& edge, const std::function<void()>& work) {
  try {
    work();
    return true;
  } catch (const std::exception& e) {
    DebugOutput(edge + " ended by an unexpected failure: " + ExceptionText(e.what()));
  } catch (...) {
    // An exception that is not a std::exception has no text to add.
    DebugOutput(edge + " ended by an unexpected failure");
  }
  return false;
}

}  // namespace platform
