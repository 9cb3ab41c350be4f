#include "ui/image_draw.h"

#include <algorithm>

namespace ui {
namespace {

struct Span {
  long start, length;
};

// Splits one axis into its three nine-grid bands, source and destination. The outer bands
// are never scaled: when the destination is too short for both margins they share it in
// proportion, each keeping the outer end of its source band.
void SplitAxis(long srcStart, long srcLen, long dstStart, long dstLen, long marginLow,
               long marginHigh, Span src[3], Span dst[3]) {
  long low = std::max(0L, std::min(marginLow, srcLen));
  long high = std::max(0L, std::min(marginHigh, srcLen - low));
  long dLow = low, dHigh = high;
  if (low + high > dstLen) {
    dLow = low + high > 0 ? dstLen * low / (low + high) : 0;
    dHigh = dstLen - dLow;
  }
  src[0] = {srcStart, dLow};
  src[1] = {srcStart + low, srcLen - low - high};
  src[2] = {srcStart + srcLen - dHigh, dHigh};
  dst[0] = {dstStart, dLow};
  dst[1] = {dstStart + dLow, dstLen - dLow - dHigh};
  dst[2] = {dstStart + dstLen - dHigh, dHigh};
}

// Draws one cell: stretched, or repeated at the source's own size along a tiled axis.
void DrawCell(PixelBuffer& target, const Image& image, const RECT& src, const RECT& dst,
              const RECT& clip, bool xTiled, bool yTiled, BYTE fade) {
  if (IsRectEmpty(src) || IsRectEmpty(dst)) return;
  const RECT area = IntersectRects(clip, dst);
  if (IsRectEmpty(area)) return;
  const long sw = src.right - src.left, sh = src.bottom - src.top;
  const long stepX = xTiled ? sw : dst.right - dst.left;
  const long stepY = yTiled ? sh : dst.bottom - dst.top;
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

}  // namespace

void DrawImageLaidOut(PixelBuffer& target, const Image& image, const RECT& source, const RECT& dest,
                      const RECT& clip, const ImageLayout& layout) {
  const RECT src = IntersectRects(source, RECT{0, 0, image.width, image.height});
  if (IsRectEmpty(src) || IsRectEmpty(dest) || layout.fade == 0) return;
  const RECT& m = layout.corner;
  const bool nineGrid = m.left > 0 || m.top > 0 || m.right > 0 || m.bottom > 0;
  if (!nineGrid) {
    if (!layout.hole) DrawCell(target, image, src, dest, clip, layout.xTiled, layout.yTiled, layout.fade);
    return;
  }
  Span sx[3], dx[3], sy[3], dy[3];
  SplitAxis(src.left, src.right - src.left, dest.left, dest.right - dest.left, m.left, m.right, sx,
            dx);
  SplitAxis(src.top, src.bottom - src.top, dest.top, dest.bottom - dest.top, m.top, m.bottom, sy,
            dy);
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
               layout.fade);
    }
  }
}

bool DrawImageDescription(IControlHost& host, PixelBuffer& target, const ImageDescription& desc,
                          const RECT& rc, const RECT& clip) {
  RECT dest = rc;
  if (desc.dest) {
    dest = RECT{rc.left + desc.dest->left, rc.top + desc.dest->top, rc.left + desc.dest->right,
                rc.top + desc.dest->bottom};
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
  DrawImageLaidOut(target, *image, source, dest, area, layout);
  return true;
}

}  // namespace ui
