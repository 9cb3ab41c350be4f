#include "ui/window_placement.h"

#include <algorithm>
#include <cstdint>

namespace ui {
namespace {

// One axis of the rule in the header: `low`/`high` are the reference's edges, `size` the
// window's extent, `workLow`/`workHigh` the work area's edges; `overflowToHigh` says which
// work-area edge an oversized window keeps (the right one horizontally, the top vertically).
std::int64_t PlaceAxis(std::int64_t low, std::int64_t high, std::int64_t size, std::int64_t workLow,
                       std::int64_t workHigh, bool overflowToHigh) {
  if (size > workHigh - workLow) return overflowToHigh ? workHigh - size : workLow;
  // C++ division truncates toward zero, as the Win32 code this rule came from did.
  const std::int64_t start = (low + high) / 2 - size / 2;
  if (start < workLow) return workLow;
  if (start + size > workHigh) return workHigh - size;
  return start;
}

LONG ToCoord(std::int64_t v) {
  return static_cast<LONG>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

POINT PlaceWindow(const RECT& reference, SIZE window, const RECT& work) {
  const std::int64_t width = std::max<std::int64_t>(0, window.cx);
  const std::int64_t height = std::max<std::int64_t>(0, window.cy);
  return POINT{ToCoord(PlaceAxis(reference.left, reference.right, width, work.left, work.right,
                                 /*overflowToHigh=*/true)),
               ToCoord(PlaceAxis(reference.top, reference.bottom, height, work.top, work.bottom,
                                 /*overflowToHigh=*/false))};
}

}  // namespace ui
