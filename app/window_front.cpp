#include "app/window_front.h"

#include <windows.h>

#include <string>

#include "platform/debug_output.h"

namespace app {

bool ShowInFront(HWND window, const platform::AsciiText& what) {
  ::ShowWindow(window, SW_SHOW);
  ::SetForegroundWindow(window);
  if (::GetForegroundWindow() == window) return true;
  FLASHWINFO flash = {};
  flash.cbSize = sizeof flash;
  flash.hwnd = window;
  // The taskbar button only (the caption of a skinned window draws itself), until the
  // window comes to the foreground.
  flash.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
  ::FlashWindowEx(&flash);
  platform::DebugOutput(what +
                        " did not get the foreground: its taskbar button flashes until the "
                        "player activates it");
  return false;
}

}  // namespace app
