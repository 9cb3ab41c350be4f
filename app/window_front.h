// Showing a launcher window in front. Windows gives the foreground only to the process
// that holds it (the foreground lock): a window shown by a process whose window is no
// longer active opens behind the player's other programs. So a launcher window is shown
// and activated while another launcher window still holds the foreground, and only then
// is that one hidden; where the system refuses anyway, the taskbar button flashes.
#pragma once

#include "platform/text_encoding.h"
#include "platform/win_types.h"

namespace app {

/// Shows `window`, activated, and asks for the foreground for it. When the system refuses,
/// its taskbar button flashes until the player activates it, and a debugger line naming
/// `what` says so. True when `window` is the foreground window afterwards.
bool ShowInFront(HWND window, const platform::AsciiText& what);

}  // namespace app
