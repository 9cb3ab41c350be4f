// Where a window goes when it opens: the placement rule, without the window system, so it
// can be tested natively. The Win32 side measures the rectangles and moves the window.
#pragma once

#include "platform/win_types.h"

namespace ui {

/// The top-left corner for a `window`-sized window (pixels) opened over `reference` (the
/// owner's window rectangle, or the work area when there is no visible owner) on a monitor
/// whose work area is `work`. The rule, per axis:
///  - centred on `reference`: reference centre (left + right) / 2 minus half the window
///    size, both integer divisions truncated toward zero;
///  - then moved inside `work` when it fits there: onto its left (top) edge when it starts
///    before it, onto its right (bottom) edge when it ends after it;
///  - a window wider than the work area gets its right edge on the work area's right edge:
///    the skins put the minimize and close buttons at the top right, so they stay
///    reachable and part of the caption band stays visible to drag the window by;
///  - a window taller than the work area gets its top edge on the work area's top: the
///    caption band is at the top.
/// A negative window size counts as 0. Sums are made in 64 bits and the result clamped to
/// the coordinate range.
POINT PlaceWindow(const RECT& reference, SIZE window, const RECT& work);

}  // namespace ui
