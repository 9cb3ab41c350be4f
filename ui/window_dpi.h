// The scale a window is drawn at, as the system tells it. Looked up at run time: the
// per-window query exists only on Windows 10 1607 and later, the per-monitor one only on
// Windows 8.1 and later (in shcore.dll, which Windows 7 lacks); the launcher still runs
// where neither does.
#pragma once

#include "platform/win_types.h"

namespace ui {

/// Sent to a top-level window when it moves to a monitor of another scale, or the
/// monitor's scale changes (WM_DPICHANGED): wParam carries the new DPI, lParam the
/// rectangle the system suggests for the window at that scale.
constexpr UINT kMsgDpiChanged = 0x02E0;

/// The DPI `hwnd` is drawn at: its own where the system keeps one per window, else its
/// monitor's (Windows 8.1, and 10 before 1607), else the system's; 96 when none can be
/// read. A process that is not DPI aware always reads 96 (the system then stretches its
/// windows itself).
int WindowDpi(HWND hwnd);

/// The system's DPI (the primary monitor's when the player signed in), 0 when it cannot
/// be read.
int SystemDpi();

/// The effective DPI of the monitor that holds most of `hwnd`, or 0 where the system has
/// no per-monitor query.
int MonitorDpi(HWND hwnd);

}  // namespace ui
