/*
 * Rasterises one line of text into an 8-bit coverage mask. Rasterize makes a memory DC and a
 * 32-bit top-down DIB section the size of the rectangle, selects the font from FontFor, draws the
 * text white on black and reads one coverage byte per pixel in row order. FontFor keeps one GDI
 * font per distinct face, size and style in a map that owns the handles for the rasterizer's
 * lifetime, so the handles it returns must not be deleted by callers.
 */
#include "ui/gdi_text.h"

#include <algorithm>
#include <vector>

namespace ui {

// The negative height makes row 0 the top one, so pixel y * width + x lines up with the coverage
// vector's order without flipping.
BITMAPINFO TopDownDibInfo(int width, int height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // negative: rows run top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

HFONT CGdiTextRasterizer::FontFor(const FontSpec& font) {
  // The style flags become 0 or 1 digits: face "Arial", size 12, bold only gives the key
  // "Arial|12|100".
  const std::wstring key = font.face + L"|" + std::to_wstring(font.size) + L"|" +
                           std::to_wstring(font.bold) + std::to_wstring(font.italic) +
                           std::to_wstring(font.underline);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second.Get();
  LOGFONTW lf = {};
  ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
  if (!font.face.empty()) {
    // Cut to LF_FACESIZE - 1 characters so the terminator still fits in lfFaceName. An empty face
    // keeps the default GUI font's face.
    std::wstring face = font.face.substr(0, LF_FACESIZE - 1);
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    lf.lfFaceName[face.size()] = 0;
  }
  lf.lfCharSet = DEFAULT_CHARSET;
  // A negative height asks GDI for a character height of font.size pixels rather than a cell
  // height.
  lf.lfHeight = -font.size;
  lf.lfWidth = 0;
  lf.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = font.italic ? TRUE : FALSE;
  lf.lfUnderline = font.underline ? TRUE : FALSE;
  // Grey-scale antialiasing: the mask must carry coverage, not sub-pixel colours.
  lf.lfQuality = ANTIALIASED_QUALITY;
  HFONT handle = ::CreateFontIndirectW(&lf);
  fonts_.emplace(key, platform::Font(handle));
  return handle;
}

std::vector<BYTE> CGdiTextRasterizer::Rasterize(const RECT& rc, const std::wstring& text,
                                                const FontSpec& font, TextAlign align) {
  const int width = rc.right - rc.left;
  const int height = rc.bottom - rc.top;
  // An empty rectangle or empty text gives an empty mask, not a mask of zeros.
  if (width <= 0 || height <= 0 || text.empty()) return {};

  // Declared in the order they are made: the selections end before the bitmap and the
  // device context go.
  const platform::MemoryDc dcOwner(::CreateCompatibleDC(platform::WindowDc(nullptr).Get()));
  const HDC dc = dcOwner.Get();
  if (!dc) return {};
  BITMAPINFO info = TopDownDibInfo(width, height);
  void* bits = nullptr;
  const platform::Bitmap bitmap(::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || !bits) return {};
  const platform::SelectedObject bitmapSelected(dc, bitmap.Get());
  const platform::SelectedObject fontSelected(dc, FontFor(font));
  // Every pixel starts black, so pixels the text does not touch read as zero coverage.
  std::fill_n(static_cast<DWORD*>(bits), static_cast<size_t>(width) * height, 0u);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, RGB(255, 255, 255));
  RECT local = {0, 0, width, height};
  UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  format |= align == TextAlign::kCenter  ? DT_CENTER
            : align == TextAlign::kRight ? DT_RIGHT
                                         : DT_LEFT;
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &local, format);
  ::GdiFlush();

  // White text on black: any colour channel is the coverage.
  std::vector<BYTE> coverage(static_cast<size_t>(width) * height);
  // GDI may batch drawing; the GdiFlush above makes the bits final before they are read here.
  const DWORD* pixels = static_cast<const DWORD*>(bits);
  for (size_t i = 0; i < coverage.size(); ++i) {
    const DWORD p = pixels[i];
    // Grey-scale antialiasing gives equal channels; taking the largest still yields full coverage
    // if they ever differ.
    coverage[i] = static_cast<BYTE>(std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF}));
  }
  return coverage;
}

}  // namespace ui
