// The one guard at a thread's edge: an exception that escapes a thread's work ends the
// process, so every thread the launcher starts, and every callback a library runs on its
// own thread, goes through RunGuarded. Layers may throw inside; they stop here.
#pragma once

#include <functional>
#include <string>

#include "platform/text_encoding.h"

namespace platform {

/// Runs `work`. An exception escaping it is caught and written to the debugger output as
/// "<edge> ended by an unexpected failure" (with ": <what>" for a std::exception);
/// returns whether `work` ran to its end.
bool RunGuarded(const AnsiText& edge, const std::function<void()>& work);

}  // namespace platform
