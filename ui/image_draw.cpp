#include "ui/image_draw.h"

#include <algorithm>
#include <cstdint>

namespace ui {
namespace {

struct Span {
  long start, length;
};

// Splits one axis into its three nine-grid bands, source and destination. The margins are
// image pixels on the source side and scaled pixels on the destination side, and the
// outer bands are drawn at that scale, never stretched by the destination: when it is too
// short for both scaled margins they share it in proportion, each showing the outer end of
// its source band (as much of it as its share holds at that scale).
void SplitAxis(long srcStart, long srcLen, long dstStart, long dstLen, long marginLow,
               long marginHigh, const DpiScale& scale, Span src[3], Span dst[3]) {
  // In 64 bits: `long` is 32 bits on Windows, and scaled margins are clamped, not small.
  using I64 = std::int64_t;
  const I64 low = std::max(0L, std::min(marginLow, srcLen));  // within the image
  const I64 high = std::max(0L, std::min(marginHigh, srcLen - static_cast<long>(low)));
  const I64 fullLow = scale.Pixels(static_cast<int>(low));
  const I64 fullHigh = scale.Pixels(static_cast<int>(high));
  I64 dLow = fullLow, dHigh = fullHigh, sLow = low, sHigh = high;
  if (fullLow + fullHigh > dstLen) {
    dLow = fullLow + fullHigh > 0 ? dstLen * fullLow / (fullLow + fullHigh) : 0;
    dHigh = dstLen - dLow;
    // The source pixels behind `shown` of `full` destination pixels, rounded up so a
    // shown part is never empty; at identity exactly `shown`.
    auto sourceShown = [](I64 shown, I64 full, I64 source) {
      return full > 0 ? (shown * source + full - 1) / full : 0;
    };
    sLow = sourceShown(dLow, fullLow, low);
    sHigh = sourceShown(dHigh, fullHigh, high);
  }
  // Every value below lies within the image or within `dest`, so it fits a long again.
  auto span = [](I64 start, I64 length) {
    return Span{static_cast<long>(start), static_cast<long>(length)};
  };
  src[0] = span(srcStart, sLow);
  src[1] = span(srcStart + low, srcLen - low - high);
  src[2] = span(srcStart + srcLen - sHigh, sHigh);
  dst[0] = span(dstStart, dLow);
  dst[1] = span(dstStart + dLow, dstLen - dLow - dHigh);
  dst[2] = span(dstStart + dstLen - dHigh, dHigh);
}

// Draws one cell: stretched, or repeated at the source's scaled size along a tiled axis.
void DrawCell(PixelBuffer& target, const Image& image, const RECT& src, const RECT& dst,
              const RECT& clip, bool xTiled, bool yTiled, BYTE fade, const DpiScale& scale) {
  if (IsRectEmpty(src) || IsRectEmpty(dst)) return;
  const RECT area = IntersectRects(clip, dst);
  if (IsRectEmpty(area)) return;
  const long sw = src.right - src.left, sh = src.bottom - src.top;
  // At least one pixel: a very low DPI must not make a tile vanish (and loop forever).
  const long stepX =
      xTiled ? std::max(1, scale.Pixels(static_cast<int>(sw))) : dst.right - dst.left;
  const long stepY =
      yTiled ? std::max(1, scale.Pixels(static_cast<int>(sh))) : dst.bottom - dst.top;
  // Start at the first tile that reaches into the visible area.
  const long firstX = dst.left + (area.left - dst.left) / stepX * stepX;
  const long firstY = dst.top + (area.top - dst.top) / stepY * stepY;
  for (long y = firstY; y < area.bottom; y += stepY) {
    for (long x = firstX; x < area.right; x += stepX) {
      const RECT tile{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + stepX),
                      static_cast<LONG>(y + stepY)};
      DrawImage(target, image, src, tile, area, fade);
    }
  }
}

// rc's top-left plus a scaled offset, kept in the coordinate range.
LONG Offset(LONG origin, int units, const DpiScale& scale) {
  const std::int64_t v = std::int64_t{origin} + scale.Pixels(units);
  return static_cast<LONG>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

void DrawImageLaidOut(PixelBuffer& target, const Image& image, const RECT& source, const RECT& dest,
                      const RECT& clip, const ImageLayout& layout) {
  const RECT src = IntersectRects(source, RECT{0, 0, image.width, image.height});
  if (IsRectEmpty(src) || IsRectEmpty(dest) || layout.fade == 0) return;
  const RECT& m = layout.corner;
  const bool nineGrid = m.left > 0 || m.top > 0 || m.right > 0 || m.bottom > 0;
  if (!nineGrid) {
    if (!layout.hole) {
      DrawCell(target, image, src, dest, clip, layout.xTiled, layout.yTiled, layout.fade,
               layout.scale);
    }
    return;
  }
  Span sx[3], dx[3], sy[3], dy[3];
  SplitAxis(src.left, src.right - src.left, dest.left, dest.right - dest.left, m.left, m.right,
            layout.scale, sx, dx);
  SplitAxis(src.top, src.bottom - src.top, dest.top, dest.bottom - dest.top, m.top, m.bottom,
            layout.scale, sy, dy);
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      if (layout.hole && row == 1 && col == 1) continue;
      const RECT s{static_cast<LONG>(sx[col].start), static_cast<LONG>(sy[row].start),
                   static_cast<LONG>(sx[col].start + sx[col].length),
                   static_cast<LONG>(sy[row].start + sy[row].length)};
      const RECT d{static_cast<LONG>(dx[col].start), static_cast<LONG>(dy[row].start),
                   static_cast<LONG>(dx[col].start + dx[col].length),
                   static_cast<LONG>(dy[row].start + dy[row].length)};
      // Only the middle bands are stretched, so only they tile.
      DrawCell(target, image, s, d, clip, layout.xTiled && col == 1, layout.yTiled && row == 1,
               layout.fade, layout.scale);
    }
  }
}

bool DrawImageDescription(IControlHost& host, PixelBuffer& target, const ImageDescription& desc,
                          const RECT& rc, const RECT& clip) {
  const DpiScale& scale = host.Scale();
  RECT dest = rc;
  if (desc.dest) {
    // Every edge is an offset from rc's top-left, scaled on its own, so images whose
    // "dest" parts meet in the skin still meet at any DPI.
    const RECT& d = *desc.dest;
    dest = RECT{Offset(rc.left, d.left, scale), Offset(rc.top, d.top, scale),
                Offset(rc.left, d.right, scale), Offset(rc.top, d.bottom, scale)};
  }
  const RECT area = IntersectRects(clip, rc);
  if (desc.color) {
    std::uint32_t argb = *desc.color;
    if (desc.fade != 255) {
      const std::uint32_t alpha = ((argb >> 24) * desc.fade + 127) / 255;
      argb = (alpha << 24) | (argb & 0x00FFFFFF);
    }
    FillRect(target, dest, area, argb);
    return true;
  }
  const Image* image = nullptr;
  if (!desc.resource.empty()) {
    image = host.GetResourceImage(desc.resource, desc.resourceType, desc.mask);
  } else if (!desc.file.empty()) {
    image = host.GetImage(desc.file, desc.mask);
  }
  if (!image) return false;
  const RECT source = desc.source ? *desc.source : RECT{0, 0, image->width, image->height};
  ImageLayout layout;
  if (desc.corner) layout.corner = *desc.corner;
  layout.hole = desc.hole;
  layout.xTiled = desc.xTiled;
  layout.yTiled = desc.yTiled;
  layout.fade = desc.fade;
  layout.scale = scale;
  DrawImageLaidOut(target, *image, source, dest, area, layout);
  return true;
}

}  // namespace ui
