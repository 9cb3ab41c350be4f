/*
 * Blends, fills, scales and masks 32-bit pixels in memory, with alpha in the top byte and colour
 * premultiplied by it. Each drawing call first clips its area to the caller's clip and to the
 * target's bounds, so it never writes outside the buffer. Pixels are combined by BlendOver, a
 * source-over blend of premultiplied values. DrawImage builds per-axis fixed-point filter taps
 * with ComputeTaps and blends each filtered pixel the same way. ApplyLayerAlpha then gives a
 * finished buffer its alpha from a same-sized layer.
 */
#include "ui/pixel_buffer.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// Shift 24 gives the alpha byte, as Premultiply and BlendOver read it; 16, 8 and 0 give the colour
// bytes.
inline std::uint32_t Channel(std::uint32_t value, int shift) { return (value >> shift) & 0xFF; }

// (a * b) / 255, rounded, for 8-bit channels.
inline std::uint32_t Mul255(std::uint32_t a, std::uint32_t b) {
  // Rounds without dividing: for a = b = 128, t = 16512, and (16512 + 64) >> 8 = 64, matching
  // 16384 / 255 ≈ 64.25; 255 × 255 gives exactly 255.
  std::uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

// Multiplies all four bytes, alpha included, so a premultiplied pixel stays premultiplied at the
// lower opacity.
inline std::uint32_t Scale(std::uint32_t pixel, std::uint32_t alpha) {
  if (alpha == 255) return pixel;
  return (Mul255(Channel(pixel, 24), alpha) << 24) | (Mul255(Channel(pixel, 16), alpha) << 16) |
         (Mul255(Channel(pixel, 8), alpha) << 8) | Mul255(Channel(pixel, 0), alpha);
}

}  // namespace

// Negative sizes become 0; every pixel is reset to 0 and earlier content is lost.
void PixelBuffer::Resize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  pixels_.assign(static_cast<std::size_t>(width_) * height_, 0u);
}

// Only the part of rc inside the buffer is written, so an out-of-range rectangle is harmless.
void PixelBuffer::Clear(const RECT& rc, std::uint32_t value) {
  RECT r = IntersectRects(rc, RECT{0, 0, width_, height_});
  for (LONG y = r.top; y < r.bottom; ++y) {
    std::fill(&At(r.left, y), &At(r.left, y) + (r.right - r.left), value);
  }
}

// For 0x80FF0000 the alpha 128 stays and red becomes Mul255(255, 128) = 128, giving 0x80800000.
std::uint32_t Premultiply(std::uint32_t argb) {
  std::uint32_t a = Channel(argb, 24);
  return (a << 24) | (Mul255(Channel(argb, 16), a) << 16) | (Mul255(Channel(argb, 8), a) << 8) |
         Mul255(Channel(argb, 0), a);
}

// Expects a premultiplied source: each byte is src + dst × (255 − sa) / 255, capped at 255.
// Example: src 0x80800000 over opaque 0xFF0000FF gives 0xFF80007F.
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

// Buffers of different sizes leave the target untouched. Inside the area, each pixel's own alpha
// is dropped: the layer's alpha becomes its alpha and also scales its colour.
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

// Each output byte is the largest value in the 3×3 block around it, with the block cut off at the
// edges. A size that does not match the data yields all zeros.
std::vector<BYTE> DilateCoverage(const std::vector<BYTE>& coverage, int width, int height) {
  std::vector<BYTE> out(coverage.size(), 0);
  if (width <= 0 || height <= 0 || coverage.size() != static_cast<size_t>(width) * height) {
    return out;
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      BYTE most = 0;
      for (int ny = std::max(0, y - 1); ny <= std::min(height - 1, y + 1); ++ny) {
        for (int nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx) {
          most = std::max(most, coverage[static_cast<size_t>(ny) * width + nx]);
        }
      }
      out[static_cast<size_t>(y) * width + x] = most;
    }
  }
  return out;
}

// A zero or negative width or height counts as empty.
bool IsRectEmpty(const RECT& rc) { return rc.right <= rc.left || rc.bottom <= rc.top; }

RECT IntersectRects(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  // Every empty intersection comes back as {0,0,0,0}, so callers can test it with IsRectEmpty
  // alone.
  if (IsRectEmpty(r)) r = RECT{0, 0, 0, 0};
  return r;
}

// The right and bottom edges are excluded, as with the rectangles above.
bool PointInRect(const RECT& rc, POINT pt) {
  return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}

namespace {

// Fixed-point weights of one axis: every destination pixel's weights sum to exactly
// kWeightOne, so opaque images stay opaque and an unscaled axis copies pixels as they are.
constexpr std::uint32_t kWeightBits = 12;
constexpr std::uint32_t kWeightOne = 1u << kWeightBits;

// Taps are indexed by destination pixel minus `from`; source holds absolute image coordinates, not
// offsets from srcStart.
struct AxisTaps {
  std::vector<int> first;   // per destination pixel: index of its first tap in `taps`
  std::vector<int> count;   // number of taps
  std::vector<int> source;  // source pixel of each tap
  std::vector<std::uint32_t> weight;
};

// The source pixels that make destination pixels [from, to) of a `dstLen`-wide span
// showing `srcLen` source pixels from `srcStart`. Enlarging interpolates linearly
// between the two nearest pixel centres (edges clamped); reducing averages the source
// pixels under each destination pixel's footprint, weighted by how much of each it covers.
AxisTaps ComputeTaps(long srcStart, long srcLen, long dstStart, long dstLen, long from, long to) {
  AxisTaps axis;
  std::vector<double> w;
  std::vector<int> s;
  const double ratio = static_cast<double>(srcLen) / static_cast<double>(dstLen);
  for (long d = from; d < to; ++d) {
    w.clear();
    s.clear();
    const long offset = d - dstStart;
    if (srcLen == dstLen) {
      s.push_back(static_cast<int>(srcStart + offset));
      w.push_back(1.0);
    } else if (dstLen > srcLen) {
      // For 2 source pixels enlarged to 4, the centres −0.25, 0.25, 0.75 and 1.25 give the taps
      // {0:1}, {0:.75, 1:.25}, {0:.25, 1:.75} and {1:1}; clamping folds both edge cases onto one
      // pixel.
      const double centre = (static_cast<double>(offset) + 0.5) * ratio - 0.5;
      long i0 = static_cast<long>(std::floor(centre));
      const double f = centre - static_cast<double>(i0);
      const long i1 = std::min(i0 + 1, srcLen - 1);
      i0 = std::max(0L, std::min(i0, srcLen - 1));
      s.push_back(static_cast<int>(srcStart + i0));
      w.push_back(1.0 - f);
      if (i1 != i0 && f > 0) {
        s.push_back(static_cast<int>(srcStart + std::max(0L, i1)));
        w.push_back(f);
      } else {
        w.back() = 1.0;
      }
    } else {
      // For 3 source pixels reduced to 2, pixel 0 covers [0, 1.5): source 0 with weight 1/1.5 and
      // source 1 with weight 0.5/1.5.
      const double a = static_cast<double>(offset) * ratio;
      const double b = static_cast<double>(offset + 1) * ratio;
      const long lo = static_cast<long>(std::floor(a));
      const long hi = std::min(srcLen, static_cast<long>(std::ceil(b)));
      for (long i = lo; i < hi; ++i) {
        const double overlap =
            std::min(b, static_cast<double>(i + 1)) - std::max(a, static_cast<double>(i));
        if (overlap <= 0) continue;
        s.push_back(static_cast<int>(srcStart + i));
        w.push_back(overlap / (b - a));
      }
    }
    // Integer weights that add up exactly; the rounding rest goes to the heaviest tap.
    axis.first.push_back(static_cast<int>(axis.source.size()));
    axis.count.push_back(static_cast<int>(s.size()));
    std::uint32_t sum = 0;
    // Starts at this pixel's first tap; ties keep the earlier tap. Three taps of 1/3 each round to
    // 1365, so the remaining 1 goes to the first: 1366, 1365, 1365.
    size_t heaviest = axis.weight.size();
    for (size_t i = 0; i < s.size(); ++i) {
      const std::uint32_t wi = static_cast<std::uint32_t>(std::lround(w[i] * kWeightOne));
      axis.source.push_back(s[i]);
      axis.weight.push_back(wi);
      sum += wi;
      if (axis.weight.back() > axis.weight[heaviest]) heaviest = axis.weight.size() - 1;
    }
    axis.weight[heaviest] += kWeightOne - sum;
  }
  return axis;
}

}  // namespace

// Source pixels must already be premultiplied. fade scales the whole result, and 0 draws nothing.
void DrawImage(PixelBuffer& target, const Image& image, const RECT& source, const RECT& dest,
               const RECT& clip, BYTE fade) {
  RECT src = IntersectRects(source, RECT{0, 0, image.width, image.height});
  if (IsRectEmpty(src) || IsRectEmpty(dest) || fade == 0) return;
  RECT area =
      IntersectRects(IntersectRects(dest, clip), RECT{0, 0, target.Width(), target.Height()});
  if (IsRectEmpty(area)) return;
  const long dw = dest.right - dest.left, dh = dest.bottom - dest.top;
  const long sw = src.right - src.left, sh = src.bottom - src.top;
  // Compares the source clipped to the image, so a source rectangle partly outside the image falls
  // to the scaled path.
  if (sw == dw && sh == dh) {
    // Unscaled: every destination pixel is exactly one source pixel.
    for (LONG y = area.top; y < area.bottom; ++y) {
      const std::uint32_t* srcRow =
          &image.pixels[static_cast<std::size_t>(src.top + (y - dest.top)) * image.width];
      std::uint32_t* dstRow = &target.At(0, y);
      for (LONG x = area.left; x < area.right; ++x) {
        dstRow[x] = BlendOver(dstRow[x], Scale(srcRow[src.left + (x - dest.left)], fade));
      }
    }
    return;
  }
  // Taps are built only for the visible area, not for the whole destination.
  const AxisTaps xs = ComputeTaps(src.left, sw, dest.left, dw, area.left, area.right);
  const AxisTaps ys = ComputeTaps(src.top, sh, dest.top, dh, area.top, area.bottom);
  for (LONG y = area.top; y < area.bottom; ++y) {
    const int yi = static_cast<int>(y - area.top);
    std::uint32_t* dstRow = &target.At(0, y);
    for (LONG x = area.left; x < area.right; ++x) {
      const int xi = static_cast<int>(x - area.left);
      std::uint64_t acc[4] = {0, 0, 0, 0};
      for (int ty = ys.first[yi]; ty < ys.first[yi] + ys.count[yi]; ++ty) {
        const std::uint32_t* row =
            &image.pixels[static_cast<std::size_t>(ys.source[ty]) * image.width];
        for (int tx = xs.first[xi]; tx < xs.first[xi] + xs.count[xi]; ++tx) {
          // Each weight is a product of two 12-bit fixed-point values, so each tap carries 24
          // fraction bits; the 64-bit sums cannot overflow.
          const std::uint64_t weight = static_cast<std::uint64_t>(ys.weight[ty]) * xs.weight[tx];
          const std::uint32_t p = row[xs.source[tx]];
          for (int c = 0; c < 4; ++c) acc[c] += weight * Channel(p, c * 8);
        }
      }
      // Premultiplied channels filtered with the same weights stay premultiplied.
      std::uint32_t pixel = 0;
      // Half of one unit at 24 bits, which rounds to the nearest value before the shift.
      constexpr std::uint64_t kHalf = std::uint64_t{1} << (2 * kWeightBits - 1);
      for (int c = 0; c < 4; ++c) {
        const std::uint64_t v = (acc[c] + kHalf) >> (2 * kWeightBits);
        pixel |= static_cast<std::uint32_t>(std::min<std::uint64_t>(v, 255)) << (c * 8);
      }
      dstRow[x] = BlendOver(dstRow[x], Scale(pixel, fade));
    }
  }
}

void FillRect(PixelBuffer& target, const RECT& rc, const RECT& clip, std::uint32_t argb) {
  RECT area = IntersectRects(IntersectRects(rc, clip), RECT{0, 0, target.Width(), target.Height()});
  // Premultiplied once and reused for every pixel of the area.
  const std::uint32_t src = Premultiply(argb);
  for (LONG y = area.top; y < area.bottom; ++y) {
    for (LONG x = area.left; x < area.right; ++x) target.At(x, y) = BlendOver(target.At(x, y), src);
  }
}

// coverage holds maskWidth × maskHeight bytes, placed with its top-left at origin; clipping to
// that rectangle keeps every index inside it.
void BlendCoverage(PixelBuffer& target, const std::vector<BYTE>& coverage, int maskWidth,
                   int maskHeight, POINT origin, const RECT& clip, std::uint32_t argb) {
  RECT maskRect{origin.x, origin.y, origin.x + maskWidth, origin.y + maskHeight};
  RECT area =
      IntersectRects(IntersectRects(maskRect, clip), RECT{0, 0, target.Width(), target.Height()});
  const std::uint32_t colour = Premultiply(argb);
  for (LONG y = area.top; y < area.bottom; ++y) {
    for (LONG x = area.left; x < area.right; ++x) {
      BYTE c = coverage[static_cast<std::size_t>(y - origin.y) * maskWidth + (x - origin.x)];
      // Coverage 0 is skipped; any other value scales the colour, alpha included, before blending.
      if (c) target.At(x, y) = BlendOver(target.At(x, y), Scale(colour, c));
    }
  }
}

}  // namespace ui
