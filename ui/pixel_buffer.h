// Off-screen 32-bit pixels and the drawing operations the controls need. Pixels are
// BGRA words (0xAARRGGBB), stored top-down with colours premultiplied by alpha: the
// layout of a 32-bit Windows DIB as UpdateLayeredWindow expects it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win_types.h"

namespace ui {

/// A decoded image: premultiplied 0xAARRGGBB pixels, top-down.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

/// A drawing surface of premultiplied 0xAARRGGBB pixels, top-down.
class PixelBuffer {
 public:
  PixelBuffer() = default;
  PixelBuffer(int width, int height) { Resize(width, height); }

  /// Resizes and clears every pixel to transparent black.
  void Resize(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  std::uint32_t* Data() { return pixels_.data(); }
  const std::uint32_t* Data() const { return pixels_.data(); }
  std::uint32_t At(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  std::uint32_t& At(int x, int y) { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

  /// Sets every pixel inside `rc` (clipped to the buffer) to `value`.
  void Clear(const RECT& rc, std::uint32_t value = 0);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;
};

/// Premultiplies a straight-alpha 0xAARRGGBB colour.
std::uint32_t Premultiply(std::uint32_t argb);

/// Composites `src` over `dst`, both premultiplied.
std::uint32_t BlendOver(std::uint32_t dst, std::uint32_t src);

/// Draws the `source` part of `image` scaled into `dest`, limited to `clip`, with an extra
/// constant alpha `fade` (255 = none). Empty or inverted rectangles draw nothing.
void DrawImage(PixelBuffer& target, const Image& image, const RECT& source, const RECT& dest,
               const RECT& clip, BYTE fade = 255);

/// Fills `rc` (limited to `clip`) with a straight-alpha 0xAARRGGBB colour, blended over.
void FillRect(PixelBuffer& target, const RECT& rc, const RECT& clip, std::uint32_t argb);

/// Blends `argb` over the target through an 8-bit coverage mask whose top-left pixel
/// lies at `origin` (used for text rasterised elsewhere).
void BlendCoverage(PixelBuffer& target, const std::vector<BYTE>& coverage, int maskWidth,
                   int maskHeight, POINT origin, const RECT& clip, std::uint32_t argb);

/// The coverage of a one-pixel band around `coverage` (a `width` x `height` mask) and
/// the mask itself: each pixel takes the largest value of its 3 x 3 neighbourhood. Drawn
/// under the text in another colour, it outlines every glyph.
std::vector<BYTE> DilateCoverage(const std::vector<BYTE>& coverage, int width, int height);

/// Gives the pixels of `target` inside `rc` the shape and translucency of `layer`: every
/// colour channel is scaled by the layer pixel's alpha / 255 and the alpha is taken from
/// the layer. Both buffers must have the same size. Used for layered windows, whose
/// colours come from the controls and whose shape comes from a layered image.
void ApplyLayerAlpha(PixelBuffer& target, const PixelBuffer& layer, const RECT& rc);

/// Rectangle helpers shared by the drawing and layout code.
bool IsRectEmpty(const RECT& rc);
RECT IntersectRects(const RECT& a, const RECT& b);
bool PointInRect(const RECT& rc, POINT pt);

}  // namespace ui
