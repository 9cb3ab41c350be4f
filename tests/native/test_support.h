// Helpers shared by the native UI tests: a text rasteriser that records what it was asked
// to draw, a notification recorder, PNG fixtures and a skin loaded from the source tree.
#pragma once

#include <string>
#include <vector>

#include "ui/paint_core.h"

namespace test_support {

struct DrawnText {
  RECT rc;
  std::wstring text;
  ui::FontSpec font;
  ui::TextAlign align;
};

/// Records what text was asked for; each line's coverage is the `glyph` pixels given
/// (box coordinates), so pixel tests see exactly where text and its outline went.
class RecordingText : public ui::ITextRasterizer {
 public:
  std::vector<BYTE> Rasterize(const RECT& rc, const std::wstring& text, const ui::FontSpec& font,
                              ui::TextAlign align) override {
    drawn.push_back({rc, text, font, align});
    const int width = rc.right - rc.left, height = rc.bottom - rc.top;
    std::vector<BYTE> coverage(static_cast<size_t>(width) * height, 0);
    for (const POINT& p : glyph) {
      if (p.x >= 0 && p.x < width && p.y >= 0 && p.y < height) {
        coverage[static_cast<size_t>(p.y) * width + p.x] = 255;
      }
    }
    return coverage;
  }
  std::vector<DrawnText> drawn;
  std::vector<POINT> glyph;
};

/// Remembers every notification it receives.
class NotifyRecorder : public ui::INotifyUI {
 public:
  void Notify(ui::NotifyMsg& msg) override { received.push_back(msg); }
  int Count(const std::wstring& type) const {
    int n = 0;
    for (const auto& m : received) n += (m.sType == type);
    return n;
  }
  std::vector<ui::NotifyMsg> received;
};

/// Encodes straight-alpha RGBA pixels as a PNG file.
std::vector<unsigned char> EncodePng(int width, int height, const std::vector<unsigned char>& rgba);

/// The skin folder of the source tree, with a trailing separator.
std::wstring SkinDir();

}  // namespace test_support
