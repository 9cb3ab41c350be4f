// The running program's own file.
#pragma once

#include <string>

namespace platform {

/// The full path of the running executable, whatever its length or the script of its
/// folder; "" when the system cannot tell.
std::wstring OwnProgramPath();

}  // namespace platform
