// Decoding of the skin's PNG images into premultiplied pixels.
#pragma once

#include <optional>
#include <vector>

#include "ui/pixel_buffer.h"

namespace ui {

/// Decodes PNG bytes into premultiplied pixels. A pixel whose straight colour equals
/// `mask` (0xRRGGBB; alpha ignored) becomes fully transparent. Returns false for data
/// that is not a decodable image.
bool DecodeImage(const std::vector<unsigned char>& bytes, std::optional<DWORD> mask, Image& out);

}  // namespace ui
