// The value syntaxes of skin attributes: numbers, rectangles, sizes, booleans, colours,
// the "float" placement and image descriptions. They are deliberately forgiving (a bad
// number reads as 0, never as an error) because skins are applied attribute by attribute
// with no way to report a problem.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace ui {

/// Reads `count` integers: each a signed decimal after optional leading whitespace, with
/// exactly one separator character skipped after it ("1280, 720" gives 1280 and 720).
/// Numbers missing at the end read as 0.
std::vector<long> ParseIntList(const std::wstring& text, size_t count);
/// Four integers: left, top, right, bottom.
RECT ParseRect(const std::wstring& text);
/// Two integers: cx, cy.
SIZE ParseSize(const std::wstring& text);
/// The signed decimal prefix ("11.4" gives 11); no digits give 0. Values beyond the
/// 32-bit range saturate, the same on every platform.
long ParseInt(const std::wstring& text);
/// True only for exactly "true".
bool ParseBool(const std::wstring& text);
/// An optional leading '#', then hexadecimal 0xAARRGGBB ("0x" prefix accepted).
DWORD ParseColor(const std::wstring& text);

/// The "float" attribute: a boolean, or four comma-separated fractions of the parent's
/// width and height (left, top, right, bottom anchors) which imply floating.
struct FloatAnchors {
  bool isFloat = false;
  double left = 0, top = 0, right = 0, bottom = 0;
};
FloatAnchors ParseFloatAnchors(const std::wstring& text);

/// What an image attribute asks to draw. Unset optionals mean the defaults: the whole
/// control (dest), the whole image (source), no nine-grid (corner), no mask colour.
struct ImageDescription {
  std::wstring file;      // entry name in the skin package
  std::wstring resource;  // or a resource name and type
  std::wstring resourceType;
  std::optional<DWORD> color;  // a solid colour instead of an image
  std::optional<RECT> dest;
  std::optional<RECT> source;
  std::optional<RECT> corner;
  std::optional<DWORD> mask;  // pixels of this colour become transparent
  BYTE fade = 255;            // extra alpha, 255 = none
  bool hole = false;
  bool xTiled = false;
  bool yTiled = false;
  bool hsl = false;
};
bool operator==(const ImageDescription& a, const ImageDescription& b);
inline bool operator!=(const ImageDescription& a, const ImageDescription& b) { return !(a == b); }

/// Parses key='value' pairs separated by spaces (keys "file", "res", "restype", "color",
/// "dest", "source", "corner"/"scale9", "mask", "fade", "hole", "xtiled", "ytiled", "hsl";
/// unknown keys are ignored). A description that does not start with a key followed by
/// '=' is taken whole as the file name.
ImageDescription ParseImageDescription(const std::wstring& text);

}  // namespace ui
