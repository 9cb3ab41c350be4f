// Folder creation shared by the launcher's subsystems.
#pragma once

#include <string>

#include "state/local_system.h"

namespace state {

/// Creates every missing folder named by a prefix of `path` that ends at "\\" or "/",
/// shortest first; text after the last separator is not created, so pass folder paths
/// with a trailing separator. Returns 0 when every such prefix is a folder afterwards,
/// -1 at the first folder that cannot be made (nothing further is tried) and -1 at once
/// for a path of 260 characters or more.
int CreateDirectories(const std::wstring& path, LocalSystem& system = MachineSystem());

}  // namespace state
