/*
 * Switches the global locale by name. An unknown name makes the std::locale constructor throw
 * before global runs, so nothing changes.
 */
#include "unpack/process_locale.h"

#include <locale>
#include <stdexcept>

#include "platform/debug_output.h"

namespace unpack {

bool TrySetProcessLocale(const std::string& name) {
  try {
    std::locale::global(std::locale(name));
    return true;
  } catch (const std::runtime_error&) {
    platform::DebugOutput("Locale " + platform::AnsiText(name) +
                          " is not available, unpacking without it");
    return false;
  }
}

}  // namespace unpack
