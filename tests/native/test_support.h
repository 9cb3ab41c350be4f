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
  DWORD argb;
  ui::TextAlign align;
};

/// Records text draws and paints the text box's clipped area solid, so pixel tests see
/// where text went.
class RecordingText : public ui::ITextRasterizer {
 public:
  void DrawText(ui::PixelBuffer& target, const RECT& clip, const RECT& rc, const std::wstring& text,
                const ui::FontSpec& font, DWORD argb, ui::TextAlign align) override {
    drawn.push_back({rc, text, font, argb, align});
  }
  std::vector<DrawnText> drawn;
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
