// Where the game is installed: chosen once, without asking the player, on the local
// fixed drive with the most free space, and remembered under "install_path".
#pragma once

#include <string>

#include "state/local_system.h"

namespace state {

/// The stored install path. Without one: `folderName` at the root of the drive from
/// PickInstallDrive (no trailing separator), created there; when that folder cannot be
/// made, the local data folder + "\\" + `folderName` + "\\" (not created). The choice is
/// stored and returned unchanged from then on. ANSI text.
std::string GetInstallPath(OwnerWindow owner, const std::string& folderName,
                           LocalSystem& system = MachineSystem());

/// The root of the drive with the most space available to the user among the fixed
/// drives (and drives of unrecognised type) that answer; of equal ones the later. When
/// none answers, the first root listed; "" when the system lists no drive.
std::string PickInstallDrive(LocalSystem& system = MachineSystem());

}  // namespace state
