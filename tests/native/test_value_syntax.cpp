// Attribute value syntaxes as the skins write them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/value_syntax.h"

namespace ui {
namespace {

// Each wide unit is cast to char, so only ASCII case texts read correctly in the trace labels.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Edges go in left, top, right, bottom order so a parsed RECT compares against a case's vector.
std::vector<long> RectValues(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// A signed integer is read after optional whitespace, then exactly one character is skipped
// whatever it is; for example "1 , 2" reads 1, skips the space, finds no digits at the comma (0),
// skips it, reads 2. Missing values are 0, and values beyond 32 bits clamp to the signed 32-bit
// range.
TEST(ValueSyntaxTest, IntegerListsSkipExactlyOneSeparator) {
  const struct {
    std::wstring text;
    std::vector<long> rect;
  } cases[] = {
      {L"135,125,342,174", {135, 125, 342, 174}},
      {L"0,0,0,150", {0, 0, 0, 150}},
      {L"1280, 720", {1280, 720, 0, 0}},
      {L" -5,+6,\t7,8", {-5, 6, 7, 8}},
      {L"1;2 3x4", {1, 2, 3, 4}},
      {L"1,2", {1, 2, 0, 0}},
      {L"1,,2,3", {1, 0, 2, 3}},
      {L"1 , 2", {1, 0, 2, 0}},
      {L"1.5,2", {1, 5, 2, 0}},
      {L"", {0, 0, 0, 0}},
      {L"99999999999,-99999999999", {2147483647, -2147483647 - 1, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    EXPECT_EQ(RectValues(ParseRect(c.text)), c.rect);
    // ParseSize is checked against the first two values of the same case, so it follows the
    // ParseRect rules.
    const SIZE size = ParseSize(c.text);
    EXPECT_EQ(std::vector<long>({size.cx, size.cy}),
              std::vector<long>(c.rect.begin(), c.rect.begin() + 2));
  }
}

// ParseInt reads the leading integer and stops at a dot or letter, giving 0 when there is none.
// ParseBool is true only for exactly lower-case "true", with no surrounding spaces; "1" is false.
TEST(ValueSyntaxTest, ScalarsReadTheirPrefix) {
  const struct {
    std::wstring text;
    long integer;
    bool boolean;
  } cases[] = {
      {L"11.4", 11, false}, {L"-3", -3, false},   {L"  7px", 7, false}, {L"abc", 0, false},
      {L"", 0, false},      {L"true", 0, true},   {L"True", 0, false},  {L"TRUE", 0, false},
      {L" true", 0, false}, {L"true ", 0, false}, {L"1", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    EXPECT_EQ(ParseInt(c.text), c.integer);
    EXPECT_EQ(ParseBool(c.text), c.boolean);
  }
}

// An optional '#' and then an optional "0x" are dropped, and hex digits are read up to the first
// other character. "#abc" gets no alpha added, nine Fs saturate to 0xFFFFFFFF, and no digits or a
// second '#' give 0.
TEST(ValueSyntaxTest, ColoursAreHexAlphaRedGreenBlue) {
  const struct {
    std::wstring text;
    DWORD color;
  } cases[] = {
      {L"#FF00FF00", 0xFF00FF00},
      {L"0xFFFEF3E4", 0xFFFEF3E4},
      {L"FFFEF3E4", 0xFFFEF3E4},
      {L"#0xff123456", 0xFF123456},
      {L"#abc", 0xABC},
      {L"#FFFFFFFFF", 0xFFFFFFFF},
      {L"", 0},
      {L"#", 0},
      {L"xyz", 0},
      {L"##FF", 0},
      {L"0x", 0},
      {L"#12 34", 0x12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    EXPECT_EQ(ParseColor(c.text), c.color);
  }
}

// "true" marks a float with all anchors at 0; four comma-separated numbers also mark it, even when
// all four are zero.
TEST(ValueSyntaxTest, FloatIsBooleanOrFourAnchors) {
  const struct {
    std::wstring text;
    bool isFloat;
    double left, top, right, bottom;
  } cases[] = {
      {L"true", true, 0, 0, 0, 0},
      {L"false", false, 0, 0, 0, 0},
      {L"True", false, 0, 0, 0, 0},
      {L"0.5,0,0.5,1", true, 0.5, 0, 0.5, 1},
      {L"0.25, 0.75,1,0", true, 0.25, 0.75, 1, 0},
      {L"0,0,0,0", true, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    const FloatAnchors anchors = ParseFloatAnchors(c.text);
    EXPECT_EQ(anchors.isFloat, c.isFloat);
    EXPECT_DOUBLE_EQ(anchors.left, c.left);
    EXPECT_DOUBLE_EQ(anchors.top, c.top);
    EXPECT_DOUBLE_EQ(anchors.right, c.right);
    EXPECT_DOUBLE_EQ(anchors.bottom, c.bottom);
  }
}

// Everything but the file keeps its default, for cases whose other attributes are absent or
// ignored.
ImageDescription FileOnly(const std::wstring& file) {
  ImageDescription image;
  image.file = file;
  return image;
}

// Text with no key='value' pairs is the file name whole, spaces and quotes included. Keys match
// only in lower case, so "File" and unknown keys are ignored and 'True' does not set hole; scale9
// fills corner; fade clamps to 0..255, so 300 gives 255 and -4 gives 0.
TEST(ValueSyntaxTest, ImageDescriptions) {
  ImageDescription full = FileOnly(L"a b.png");
  full.dest = RECT{1, 2, 30, 40};
  full.source = RECT{0, 0, 10, 12};
  full.corner = RECT{2, 3, 4, 5};
  full.mask = 0xFFFF00FF;
  full.fade = 128;
  full.hole = full.xTiled = full.yTiled = full.hsl = true;

  ImageDescription resource;
  resource.resource = L"IDB_BACK";
  resource.resourceType = L"PNG";
  resource.color = 0xFF112233;
  resource.corner = RECT{1, 1, 1, 1};
  resource.mask = 0xFF00FF;

  const struct {
    std::wstring text;
    ImageDescription expected;
  } cases[] = {
      {L"facebook.png", FileOnly(L"facebook.png")},
      {L"file='facebook.png'", FileOnly(L"facebook.png")},
      {L"my image.png", FileOnly(L"my image.png")},
      {L"'quoted'.png", FileOnly(L"'quoted'.png")},
      {L"", FileOnly(L"")},
      {L"file='a b.png' dest='1,2,30,40' source='0,0,10,12' corner='2,3,4,5' mask='#FFFF00FF' "
       L"fade='128' hole='true' xtiled='true' ytiled='true' hsl='true'",
       full},
      {L"res='IDB_BACK' restype='PNG' color='#FF112233' scale9='1,1,1,1' mask='FF00FF'", resource},
      {L"file='x.png' File='y.png' unknown='1' hole='True'", FileOnly(L"x.png")},
      {L"file='x.png' fade='300'",
       [] {
         ImageDescription faded = FileOnly(L"x.png");
         faded.fade = 255;
         return faded;
       }()},
      {L"file='x.png' fade='-4'",
       [] {
         ImageDescription faded = FileOnly(L"x.png");
         faded.fade = 0;
         return faded;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    const ImageDescription parsed = ParseImageDescription(c.text);
    EXPECT_TRUE(parsed == c.expected) << "file '" << Narrow(parsed.file) << "'";
  }
  // Inequality also looks at hsl, the only field the two descriptions differ in.
  EXPECT_TRUE(ParseImageDescription(L"a.png") != ParseImageDescription(L"file='a.png' hsl='true'"));
}

}  // namespace
}  // namespace ui
