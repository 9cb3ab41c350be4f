// After every successful unpacking the launcher places a copy of itself beside the game,
// a desktop shortcut to that copy and the Start menu's repair entry, so the player starts the
// installed launcher next time. Neither step reports to the player or stops the flow; both run on
// the unpacking's worker and write their outcome to the debugger output.
#pragma once

#include <string>

#include "app/launch_rules.h"

namespace app {

/// Copies the running launcher `launcherPath` to the installation's launcher copy (a copy
/// onto the running file itself fails quietly) and logs "Copy Launcher, from X to Y";
/// any other failure is logged with the system's words.
void PlaceLauncherCopy(const std::wstring& launcherPath, const launch::LaunchPaths& paths);

/// Writes the desktop shortcut to the installation's launcher copy, starting in its install
/// path, when that
/// copy exists; otherwise says why on the debugger output and saves nothing (a shortcut
/// to a missing file would only show the player an error). Sets up and tears down its
/// own COM apartment on the calling thread.
void PlaceDesktopShortcut(const launch::LaunchPaths& paths);

/// Writes the Start menu's repair entry, "Marvane\\修复游戏", to the launcher copy with
/// the full-check argument, so a player can have the game checked and repaired without a
/// command line; as the desktop shortcut otherwise.
void PlaceRepairShortcut(const launch::LaunchPaths& paths);

}  // namespace app
