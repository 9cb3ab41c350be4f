// The scale a window is drawn at, as the system tells it. Looked up at run time: the
// per-window query exists only on newer systems (Windows 10 1607 and later), the launcher
// still runs where it does not.
#pragma once

#include "platform/win_types.h"

namespace ui {

/// Sent to a top-level window when it moves to a monitor of another scale, or the
/// monitor's scale changes (WM_DPICHANGED): wParam carries the new DPI, lParam the
/// rectangle the system suggests for the window at that scale.
constexpr UINT kMsgDpiChanged = 0x02E0;

/// The DPI `hwnd` is drawn at: its own where the system keeps one per window, else the
/// system's; 96 when neither can be read. A process that is not DPI aware always reads 96
/// (the system then stretches its windows itself).
int WindowDpi(HWND hwnd);

}  // namespace ui
