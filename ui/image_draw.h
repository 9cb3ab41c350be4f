// How an image description is drawn: the part of the image ("source") into the place
// ("dest") with nine-grid margins, an optional missing centre, tiling, extra fade, or a
// solid colour instead of an image. Shared by control images and the layered window image.
#pragma once

#include "ui/control_host.h"
#include "ui/dpi_scale.h"
#include "ui/pixel_buffer.h"
#include "ui/value_syntax.h"

namespace ui {

/// How the source part of an image is laid into its destination.
struct ImageLayout {
  RECT corner = {0, 0, 0, 0};  // nine-grid margins (left, top, right, bottom) in image pixels
  bool hole = false;           // leave the nine-grid's centre out
  bool xTiled = false;         // repeat at the image's own width instead of stretching
  bool yTiled = false;         // repeat at the image's own height instead of stretching
  BYTE fade = 255;             // extra constant alpha
  /// The window's DPI scale: an image pixel covers scale.Pixels(1) destination pixels in
  /// the nine-grid's margins and in tiles. Identity draws as at 96 DPI.
  DpiScale scale;
};

/// Draws the `source` part of `image` into `dest`, limited to `clip`. Nine-grid margins
/// are image pixels on the source side and `layout.scale` times that on the destination
/// side: the corners keep that size (unstretched by `dest`), the edges stretch (or tile)
/// along their length and the centre both ways; when `dest` is smaller than two margins,
/// the corners share it and each shows its outer part at that same scale. Without margins
/// the whole part is stretched (or tiled) over `dest`. Tiles repeat at the scaled size of
/// the source part. Scaled pixels are filtered (see DrawImage).
void DrawImageLaidOut(PixelBuffer& target, const Image& image, const RECT& source, const RECT& dest,
                      const RECT& clip, const ImageLayout& layout);

/// Draws a parsed image description for an item at `rc` (pixels): "dest" offsets are skin
/// units relative to rc's top-left (default all of rc), scaled by the host's DPI scale
/// like the nine-grid margins and tiles; "source" stays in image pixels. Images come from
/// `host` (file or resource), a colour fills "dest". Drawing is limited to `clip` and
/// `rc`. False when nothing could be drawn (no image, or it cannot be loaded).
bool DrawImageDescription(IControlHost& host, PixelBuffer& target, const ImageDescription& desc,
                          const RECT& rc, const RECT& clip);

}  // namespace ui
