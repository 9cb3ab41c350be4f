// The one way the launcher starts a thread that nobody waits for: the query, download and
// unpacking workers, the channel server, the game watchers and the session thread. Such a
// thread may outlive every object but the process, so it owns copies of what it works on.
#pragma once

#include <functional>
#include <string>

#include "platform/text_encoding.h"

namespace platform {

/// Runs `work` on a new detached thread named `name`. An exception escaping `work` would
/// end the process: it is caught and written to the debugger output as "<name> ended by
/// an unexpected failure" (work that reports its own failures catches them itself).
/// False, with nothing started, when the system has no thread to give.
bool StartDetachedThread(const AnsiText& name, std::function<void()> work);

}  // namespace platform
