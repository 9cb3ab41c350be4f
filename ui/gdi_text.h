// Text for skinned windows through GDI: each line is rasterised into an 8-bit coverage
// mask (grey-scale antialiasing), which the paint core blends in the text colour.
// Drawing GDI text straight into a 32-bit buffer would leave its alpha at 0, which a
// layered window shows as transparent.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/win32_owners.h"

#include "platform/win_types.h"
#include "ui/paint_core.h"

namespace ui {

/// Describes a 32-bit top-down DIB of the given size: the layout of a PixelBuffer.
BITMAPINFO TopDownDibInfo(int width, int height);

class CGdiTextRasterizer : public ITextRasterizer {
 public:
  CGdiTextRasterizer() = default;
  CGdiTextRasterizer(const CGdiTextRasterizer&) = delete;
  CGdiTextRasterizer& operator=(const CGdiTextRasterizer&) = delete;

  std::vector<BYTE> Rasterize(const RECT& rc, const std::wstring& text, const FontSpec& font,
                              TextAlign align) override;

  /// The GDI font for a skin font: the system's default GUI font with the skin's face,
  /// pixel height and style. Created once per distinct font and kept.
  HFONT FontFor(const FontSpec& font);

 private:
  std::map<std::wstring, platform::Font> fonts_;
};

}  // namespace ui
