// Where the game is installed: chosen once, without asking the player, on the local
// fixed drive with the most free space, and remembered under "install_path".
#pragma once

#include <string>

#include "state/local_system.h"

namespace state {

/// The stored install path. Without one: `folderName` at the root of the drive from
/// PickInstallDrive (no trailing separator), created there; when that folder cannot be
/// made, the local data folder + "\\" + `folderName` + "\\" (the data folder is
/// created, the install folder not). The choice is stored, as ANSI text that names the
/// same folder (the short form of a folder the code page cannot write), and read back
/// from then on. Where no such text exists (no short names on the volume) nothing is
/// stored and the choice is made again at the next call, with a debugger line.
std::wstring GetInstallPath(OwnerWindow owner, const std::wstring& folderName,
                            LocalSystem& system = MachineSystem());

/// The root of the drive with the most space available to the user among the fixed
/// drives (and drives of unrecognised type) that answer; of equal ones the later. When
/// none answers, the first root listed; "" when the system lists no drive.
std::wstring PickInstallDrive(LocalSystem& system = MachineSystem());

}  // namespace state
