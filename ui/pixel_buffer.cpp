#include "ui/pixel_buffer.h"

#include <algorithm>

namespace ui {
namespace {

inline std::uint32_t Channel(std::uint32_t value, int shift) { return (value >> shift) & 0xFF; }

// (a * b) / 255, rounded, for 8-bit channels.
inline std::uint32_t Mul255(std::uint32_t a, std::uint32_t b) {
  std::uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

inline std::uint32_t Scale(std::uint32_t pixel, std::uint32_t alpha) {
  if (alpha == 255) return pixel;
  return (Mul255(Channel(pixel, 24), alpha) << 24) | (Mul255(Channel(pixel, 16), alpha) << 16) |
         (Mul255(Channel(pixel, 8), alpha) << 8) | Mul255(Channel(pixel, 0), alpha);
}

}  // namespace

void PixelBuffer::Resize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  pixels_.assign(static_cast<std::size_t>(width_) * height_, 0u);
}

void PixelBuffer::Clear(const RECT& rc, std::uint32_t value) {
  RECT r = IntersectRects(rc, RECT{0, 0, width_, height_});
  for (LONG y = r.top; y < r.bottom; ++y) {
    std::fill(&At(r.left, y), &At(r.left, y) + (r.right - r.left), value);
  }
}

std::uint32_t Premultiply(std::uint32_t argb) {
  std::uint32_t a = Channel(argb, 24);
  return (a << 24) | (Mul255(Channel(argb, 16), a) << 16) | (Mul255(Channel(argb, 8), a) << 8) |
         Mul255(Channel(argb, 0), a);
}

std::uint32_t BlendOver(std::uint32_t dst, std::uint32_t src) {
  std::uint32_t sa = Channel(src, 24);
  if (sa == 255) return src;
  if (sa == 0) return dst;
  std::uint32_t inv = 255 - sa;
  std::uint32_t out = 0;
  for (int shift = 0; shift <= 24; shift += 8) {
    std::uint32_t v = Channel(src, shift) + Mul255(Channel(dst, shift), inv);
    out |= std::min<std::uint32_t>(v, 255) << shift;
  }
  return out;
}

void ApplyLayerAlpha(PixelBuffer& target, const PixelBuffer& layer, const RECT& rc) {
  if (layer.Width() != target.Width() || layer.Height() != target.Height()) return;
  RECT area = IntersectRects(rc, RECT{0, 0, target.Width(), target.Height()});
  for (LONG y = area.top; y < area.bottom; ++y) {
    std::uint32_t* row = &target.At(0, y);
    const std::uint32_t* mask = layer.Data() + static_cast<std::size_t>(y) * layer.Width();
    for (LONG x = area.left; x < area.right; ++x) {
      const std::uint32_t alpha = Channel(mask[x], 24);
      row[x] = (alpha << 24) | (Scale(row[x], alpha) & 0x00FFFFFF);
    }
  }
}

bool IsRectEmpty(const RECT& rc) { return rc.right <= rc.left || rc.bottom <= rc.top; }

RECT IntersectRects(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (IsRectEmpty(r)) r = RECT{0, 0, 0, 0};
  return r;
}

bool PointInRect(const RECT& rc, POINT pt) {
  return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}

void DrawImage(PixelBuffer& target, const Image& image, const RECT& source, const RECT& dest,
               const RECT& clip, BYTE fade) {
  RECT src = IntersectRects(source, RECT{0, 0, image.width, image.height});
  if (IsRectEmpty(src) || IsRectEmpty(dest) || fade == 0) return;
  RECT area = IntersectRects(IntersectRects(dest, clip), RECT{0, 0, target.Width(), target.Height()});
  if (IsRectEmpty(area)) return;
  const long long dw = dest.right - dest.left, dh = dest.bottom - dest.top;
  const long long sw = src.right - src.left, sh = src.bottom - src.top;
  for (LONG y = area.top; y < area.bottom; ++y) {
    // Nearest sample at the centre of each destination pixel.
    const LONG sy = src.top + static_cast<LONG>(((y - dest.top) * 2 + 1) * sh / (2 * dh));
    const std::uint32_t* srcRow = &image.pixels[static_cast<std::size_t>(sy) * image.width];
    std::uint32_t* dstRow = &target.At(0, y);
    for (LONG x = area.left; x < area.right; ++x) {
      const LONG sx = src.left + static_cast<LONG>(((x - dest.left) * 2 + 1) * sw / (2 * dw));
      dstRow[x] = BlendOver(dstRow[x], Scale(srcRow[sx], fade));
    }
  }
}

void FillRect(PixelBuffer& target, const RECT& rc, const RECT& clip, std::uint32_t argb) {
  RECT area = IntersectRects(IntersectRects(rc, clip), RECT{0, 0, target.Width(), target.Height()});
  const std::uint32_t src = Premultiply(argb);
  for (LONG y = area.top; y < area.bottom; ++y) {
    for (LONG x = area.left; x < area.right; ++x) target.At(x, y) = BlendOver(target.At(x, y), src);
  }
}

void BlendCoverage(PixelBuffer& target, const std::vector<BYTE>& coverage, int maskWidth,
                   int maskHeight, POINT origin, const RECT& clip, std::uint32_t argb) {
  RECT maskRect{origin.x, origin.y, origin.x + maskWidth, origin.y + maskHeight};
  RECT area =
      IntersectRects(IntersectRects(maskRect, clip), RECT{0, 0, target.Width(), target.Height()});
  const std::uint32_t colour = Premultiply(argb);
  for (LONG y = area.top; y < area.bottom; ++y) {
    for (LONG x = area.left; x < area.right; ++x) {
      BYTE c = coverage[static_cast<std::size_t>(y - origin.y) * maskWidth + (x - origin.x)];
      if (c) target.At(x, y) = BlendOver(target.At(x, y), Scale(colour, c));
    }
  }
}

}  // namespace ui
