// After every successful unpacking the launcher places a copy of itself beside the game
// and a desktop shortcut to that copy, so the player starts the installed launcher next
// time. Neither step reports to the player or stops the flow; both run on the unpacking's
// worker and write their outcome to the debugger output.
#pragma once

#include <string>

namespace app {

/// Copies the running launcher `launcherPath` into the install path `installPath` (a copy
/// onto the running file itself fails quietly) and logs "Copy Launcher, from X to Y".
void PlaceLauncherCopy(const std::string& launcherPath, const std::string& installPath);

/// Writes the desktop shortcut to the launcher copy, starting in `installPath`. Sets up
/// and tears down its own COM apartment on the calling thread.
void PlaceDesktopShortcut(const std::string& installPath);

}  // namespace app
