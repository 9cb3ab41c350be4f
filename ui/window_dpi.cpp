#include "ui/window_dpi.h"

#include "platform/dll_search.h"
#include "platform/win32_owners.h"

namespace ui {

int SystemDpi() {
  const platform::WindowDc screen(nullptr);
  return screen ? ::GetDeviceCaps(screen.Get(), LOGPIXELSX) : 0;
}

int MonitorDpi(HWND hwnd) {
  // MDT_EFFECTIVE_DPI: the scale the player chose for that monitor.
  constexpr int kEffectiveDpi = 0;
  using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const auto kGetDpiForMonitor = [] {
    // Loaded, never imported: the launcher must start where shcore.dll does not exist
    // (Windows 7). By its full path: where it is missing, a file of that name beside the
    // launcher must not be taken instead.
    HMODULE shcore = platform::LoadSystemLibrary(L"shcore.dll");
    return reinterpret_cast<GetDpiForMonitorFn>(
        reinterpret_cast<void*>(shcore ? ::GetProcAddress(shcore, "GetDpiForMonitor") : nullptr));
  }();
  if (!kGetDpiForMonitor || !hwnd) return 0;
  HMONITOR monitor = ::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
  UINT dpiX = 0, dpiY = 0;
  if (!monitor || FAILED(kGetDpiForMonitor(monitor, kEffectiveDpi, &dpiX, &dpiY))) return 0;
  return static_cast<int>(dpiX);
}

int WindowDpi(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto kGetDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (kGetDpiForWindow && hwnd) {
    const UINT dpi = kGetDpiForWindow(hwnd);
    if (dpi > 0) return static_cast<int>(dpi);
  }
  // Windows 8.1 and 10 before 1607: a window on a second monitor of another scale is
  // drawn at that monitor's scale, not the system's.
  const int monitorDpi = MonitorDpi(hwnd);
  if (monitorDpi > 0) return monitorDpi;
  const int dpi = SystemDpi();
  return dpi > 0 ? dpi : 96;
}

}  // namespace ui
