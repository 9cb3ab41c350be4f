// Skin units to physical pixels. Skins give every size in logical pixels (96 per inch);
// a per-monitor DPI aware window lays out, draws and hit-tests in the pixels of its own
// DPI, so each place where a skin value becomes a pixel value goes through this.
#pragma once

#include "platform/win_types.h"

namespace ui {

/// The scale of one window: skin units times Dpi() / 96. Copyable, cheap, immutable.
class DpiScale {
 public:
  static constexpr int kBaseDpi = 96;

  /// Identity (96 DPI).
  DpiScale() = default;
  /// A DPI of 0 or less is taken as 96: a window that cannot tell its DPI stays unscaled.
  explicit DpiScale(int dpi) : dpi_(dpi > 0 ? dpi : kBaseDpi) {}

  int Dpi() const { return dpi_; }
  bool IsIdentity() const { return dpi_ == kBaseDpi; }

  /// units * Dpi() / 96, rounded to nearest with halves away from zero (so a length and
  /// its negation scale alike), computed in 64 bits and clamped to the int32 range:
  /// skins may hold any 32-bit value.
  int Pixels(int units) const;
  /// Every coordinate scaled on its own; used for margins and offsets (caption, size box,
  /// insets, text padding, nine-grid margins, "dest"), which are all distances.
  RECT Pixels(const RECT& units) const;
  SIZE Pixels(const SIZE& units) const;

 private:
  int dpi_ = kBaseDpi;
};

}  // namespace ui
