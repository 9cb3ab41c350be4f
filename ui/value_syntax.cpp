/*
 * Turns skin attribute text into integers, rectangles, sizes, colours, float anchors and image
 * descriptions, and never fails: text that does not parse gives zeros or defaults. Every integer
 * goes through ReadNumber, which saturates at 2^32 whatever the width of long. ReadDecimal then
 * applies the sign and clamps to the 32-bit range. The list readers skip one separator character
 * after each value. ParseImageDescription splits key='value' pairs and hands each pair to
 * ApplyImageKey, which reuses the same scalar parsers.
 */
#include "ui/value_syntax.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>

namespace ui {
namespace {

// ReadDecimal clamps to these after applying the sign: "-2147483649" is read as 2147483649,
// negated, and becomes kLongMin.
constexpr std::int64_t kLongMax = INT32_MAX;
constexpr std::int64_t kLongMin = INT32_MIN;

bool IsSpace(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

// ReadNumber also uses this for decimal and rejects any digit at or above the base, so 'a' ends a
// decimal number.
int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Reads a number the way the C library's strtol/strtoul do (leading whitespace, sign,
// for base 16 an optional "0x"), but with 32-bit limits everywhere: `long` is 32 bits on
// Windows and 64 on Linux, and skins must read the same on both. `end` is left at
// `start` when no digit was found.
std::int64_t ReadNumber(const std::wstring& text, size_t start, int base, size_t& end,
                        bool& negative) {
  size_t pos = start;
  while (pos < text.size() && IsSpace(text[pos])) ++pos;
  negative = false;
  if (pos < text.size() && (text[pos] == L'+' || text[pos] == L'-')) {
    negative = text[pos] == L'-';
    ++pos;
  }
  // The prefix is skipped only when a hex digit follows it. In "0xG" the '0' is read as the number
  // and reading stops at 'x', giving 0.
  if (base == 16 && pos + 2 < text.size() && text[pos] == L'0' &&
      (text[pos + 1] == L'x' || text[pos + 1] == L'X') && HexDigit(text[pos + 2]) >= 0) {
    pos += 2;
  }
  const size_t digits = pos;
  std::int64_t value = 0;
  const std::int64_t limit = std::int64_t{1} << 32;  // enough to saturate either way
  for (; pos < text.size(); ++pos) {
    const int digit = HexDigit(text[pos]);
    if (digit < 0 || digit >= base) break;
    value = value * base + digit;
    // Clamping at each step keeps value * base from overflowing int64 however many digits follow.
    // The clamped value still stays above every 32-bit result.
    if (value > limit) value = limit;
  }
  // A sign with no digits also counts as nothing read, so "-x" leaves end at start.
  end = pos == digits ? start : pos;
  return value;
}

long ReadDecimal(const std::wstring& text, size_t start, size_t& end) {
  bool negative = false;
  std::int64_t value = ReadNumber(text, start, 10, end, negative);
  if (negative) value = -value;
  if (value > kLongMax) value = kLongMax;
  if (value < kLongMin) value = kLongMin;
  return static_cast<long>(value);
}

// After each number exactly one character is skipped, whatever it is.
void SkipSeparator(const std::wstring& text, size_t& pos) {
  if (pos < text.size()) ++pos;
}

RECT ToRect(const std::vector<long>& v) {
  return RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[2]),
              static_cast<LONG>(v[3])};
}

bool SameRect(const std::optional<RECT>& a, const std::optional<RECT>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a ||
         (a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom);
}

// "key=" at the very start, the key being anything up to the '='.
bool StartsWithKey(const std::wstring& text) {
  // The first space, '=' or quote decides. "file='a.png'" stops at '=' and counts as a key.
  // "a.png" (no stop at all), "my file=x" (stops at a space) and a leading '=' do not.
  const size_t stop = text.find_first_of(L" ='");
  return stop != 0 && stop != std::wstring::npos && text[stop] == L'=';
}

// Keys match case-sensitively and unknown keys do nothing. A repeated key overwrites the earlier
// value.
void ApplyImageKey(ImageDescription& image, const std::wstring& key, const std::wstring& value) {
  if (key == L"file") {
    image.file = value;
  } else if (key == L"res") {
    image.resource = value;
  } else if (key == L"restype") {
    image.resourceType = value;
  } else if (key == L"color") {
    image.color = ParseColor(value);
  } else if (key == L"dest") {
    image.dest = ParseRect(value);
  } else if (key == L"source") {
    image.source = ParseRect(value);
  } else if (key == L"corner" || key == L"scale9") {
    image.corner = ParseRect(value);
  } else if (key == L"mask") {
    image.mask = ParseColor(value);
  } else if (key == L"fade") {
    const long fade = ParseInt(value);
    // "300" gives 255 and "-5" gives 0.
    image.fade = static_cast<BYTE>(fade < 0 ? 0 : fade > 255 ? 255 : fade);
  } else if (key == L"hole") {
    image.hole = ParseBool(value);
  } else if (key == L"xtiled") {
    image.xTiled = ParseBool(value);
  } else if (key == L"ytiled") {
    image.yTiled = ParseBool(value);
  } else if (key == L"hsl") {
    image.hsl = ParseBool(value);
  }
}

}  // namespace

// A missing number reads as 0 and still uses up one character, so "1,,3" with count 3 gives 1, 0,
// 3.
std::vector<long> ParseIntList(const std::wstring& text, size_t count) {
  std::vector<long> values(count, 0);
  size_t pos = 0;
  for (long& value : values) {
    size_t end = pos;
    value = ReadDecimal(text, pos, end);
    pos = end;
    SkipSeparator(text, pos);
  }
  return values;
}

RECT ParseRect(const std::wstring& text) { return ToRect(ParseIntList(text, 4)); }

SIZE ParseSize(const std::wstring& text) {
  const std::vector<long> v = ParseIntList(text, 2);
  return SIZE{static_cast<LONG>(v[0]), static_cast<LONG>(v[1])};
}

long ParseInt(const std::wstring& text) {
  size_t end = 0;
  return ReadDecimal(text, 0, end);
}

bool ParseBool(const std::wstring& text) { return text == L"true"; }

DWORD ParseColor(const std::wstring& text) {
  const size_t start = !text.empty() && text[0] == L'#' ? 1 : 0;
  size_t end = start;
  bool negative = false;
  std::int64_t value = ReadNumber(text, start, 16, end, negative);
  // ReadNumber's 2^32 cap lands here and saturates to 0xFFFFFFFF. A leading '-' wraps the way
  // strtoul does, so "-1" also gives 0xFFFFFFFF.
  if (value > UINT32_MAX) return UINT32_MAX;
  DWORD color = static_cast<DWORD>(value);
  return negative ? static_cast<DWORD>(0u - color) : color;
}

FloatAnchors ParseFloatAnchors(const std::wstring& text) {
  FloatAnchors anchors;
  // With a comma, "0.5,0,0.5,1" gives left 0.5, top 0, right 0.5 and bottom 1.
  if (text.find(L',') == std::wstring::npos) {
    anchors.isFloat = ParseBool(text);
    return anchors;
  }
  anchors.isFloat = true;
  double* fields[] = {&anchors.left, &anchors.top, &anchors.right, &anchors.bottom};
  size_t pos = 0;
  for (double* field : fields) {
    const wchar_t* begin = text.c_str() + pos;
    wchar_t* end = nullptr;
    *field = std::wcstod(begin, &end);
    // When wcstod reads nothing, end equals begin, so the field is 0 and only the separator is
    // skipped.
    pos += static_cast<size_t>(end - begin);
    SkipSeparator(text, pos);
  }
  return anchors;
}

bool operator==(const ImageDescription& a, const ImageDescription& b) {
  return a.file == b.file && a.resource == b.resource && a.resourceType == b.resourceType &&
         a.color == b.color && SameRect(a.dest, b.dest) && SameRect(a.source, b.source) &&
         SameRect(a.corner, b.corner) && a.mask == b.mask && a.fade == b.fade && a.hole == b.hole &&
         a.xTiled == b.xTiled && a.yTiled == b.yTiled && a.hsl == b.hsl;
}

ImageDescription ParseImageDescription(const std::wstring& text) {
  ImageDescription image;
  if (!StartsWithKey(text)) {
    image.file = text;
    return image;
  }
  size_t pos = 0;
  // Each round skips spaces and takes everything up to the next '=' as the key. Once no '=' is
  // left, the loop ends and the remaining text is ignored.
  while (pos < text.size()) {
    while (pos < text.size() && text[pos] == L' ') ++pos;
    const size_t equals = text.find(L'=', pos);
    if (equals == std::wstring::npos) break;
    const std::wstring key = text.substr(pos, equals - pos);
    pos = equals + 1;
    std::wstring value;
    // A quoted value runs to its closing quote, or to the end when none comes: "file='a b.png'
    // fade='128'" gives the file "a b.png" and fade 128.
    if (pos < text.size() && text[pos] == L'\'') {
      const size_t close = text.find(L'\'', pos + 1);
      const size_t stop = close == std::wstring::npos ? text.size() : close;
      value = text.substr(pos + 1, stop - pos - 1);
      pos = close == std::wstring::npos ? text.size() : close + 1;
    } else {
      // Tolerate an unquoted value: it runs to the next space.
      const size_t stop = std::min(text.find(L' ', pos), text.size());
      value = text.substr(pos, stop - pos);
      pos = stop;
    }
    ApplyImageKey(image, key, value);
  }
  return image;
}

}  // namespace ui
