// How an image description is drawn: the part of the image ("source") into the place
// ("dest") with nine-grid margins, an optional missing centre, tiling, extra fade, or a
// solid colour instead of an image. Shared by control images and the layered window image.
#pragma once

#include "ui/control_host.h"
#include "ui/pixel_buffer.h"
#include "ui/value_syntax.h"

namespace ui {

/// How the source part of an image is laid into its destination.
struct ImageLayout {
  RECT corner = {0, 0, 0, 0};  // nine-grid margins (left, top, right, bottom) in pixels
  bool hole = false;           // leave the nine-grid's centre out
  bool xTiled = false;         // repeat at the image's own width instead of stretching
  bool yTiled = false;         // repeat at the image's own height instead of stretching
  BYTE fade = 255;             // extra constant alpha
};

/// Draws the `source` part of `image` into `dest`, limited to `clip`. Nine-grid margins
/// keep the corners unscaled, stretch (or tile) the edges along their length and the
/// centre both ways; when `dest` is smaller than two margins, the corners share it and
/// each shows its outer part, still unscaled. Without margins the whole part is stretched
/// (or tiled) over `dest`.
void DrawImageLaidOut(PixelBuffer& target, const Image& image, const RECT& source, const RECT& dest,
                      const RECT& clip, const ImageLayout& layout);

/// Draws a parsed image description for an item at `rc`: "dest" offsets are relative to
/// rc's top-left (default all of rc), images come from `host` (file or resource), a colour
/// fills "dest". Drawing is limited to `clip` and `rc`. False when nothing could be drawn
/// (no image, or it cannot be loaded).
bool DrawImageDescription(IControlHost& host, PixelBuffer& target, const ImageDescription& desc,
                          const RECT& rc, const RECT& clip);

}  // namespace ui
