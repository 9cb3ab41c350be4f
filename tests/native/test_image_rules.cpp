// How image descriptions are drawn, pixel by pixel, with small images made here: nine-grid
// margins, a missing centre, tiling, fade, mask colours, resource images, colour fills,
// the scaling filter, images at a DPI scale, the layered window image, and the label's
// text outline.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "test_support.h"
#include "ui/dpi_scale.h"
#include "ui/image_draw.h"
#include "ui/label.h"
#include "ui/skin_builder.h"

namespace {

using Pixel = std::uint32_t;

// A picture made in the test: straight 0xAARRGGBB colours, row by row.
struct Picture {
  int width, height;
  std::function<Pixel(int, int)> at;
};

std::vector<unsigned char> ToPng(const Picture& picture) {
  std::vector<unsigned char> rgba;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const Pixel p = picture.at(x, y);
      rgba.insert(rgba.end(),
                  {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                   static_cast<unsigned char>(p), static_cast<unsigned char>(p >> 24)});
    }
  }
  return test_support::EncodePng(picture.width, picture.height, rgba);
}

// 6 x 6 with 2-pixel margins: every corner pixel has a colour of its own, each edge band
// one colour, the centre white.
Pixel FramePixel(int x, int y) {
  const bool left = x < 2, right = x >= 4, top = y < 2, bottom = y >= 4;
  if ((left || right) && (top || bottom)) {
    return 0xFF000080u | (static_cast<Pixel>(x * 40) << 16) | (static_cast<Pixel>(y * 40) << 8);
  }
  if (top) return 0xFFFF0000u;
  if (bottom) return 0xFF00FF00u;
  if (left) return 0xFF0000FFu;
  if (right) return 0xFFFFFF00u;
  return 0xFFFFFFFFu;
}
constexpr Pixel kTop = 0xFFFF0000u, kBottom = 0xFF00FF00u, kLeft = 0xFF0000FFu,
                kRight = 0xFFFFFF00u, kCentre = 0xFFFFFFFFu;

// 3 x 2, every pixel different.
Pixel TilePixel(int x, int y) {
  return 0xFF000033u | (static_cast<Pixel>(x * 80) << 16) | (static_cast<Pixel>(y * 120) << 8);
}

const Picture kFrame{6, 6, FramePixel};
const Picture kTile{3, 2, TilePixel};
const Picture kSolid{2, 2, [](int, int) { return 0xFF402010u; }};
// Magenta and the two colours one step away from it, then red.
const Picture kMaskTest{4, 1, [](int x, int) {
                          const Pixel row[] = {0xFFFF00FFu, 0xFFFE00FFu, 0xFFFF00FEu, 0xFFFF0000u};
                          return row[x];
                        }};
const Picture kBlackWhite{2, 1, [](int x, int) { return x ? 0xFFFFFFFFu : 0xFF000000u; }};
const Picture kStripes{4, 1, [](int x, int) { return x % 2 ? 0xFFFFFFFFu : 0xFF000000u; }};
// 2 x 2: opaque red, transparent (green in the file, which premultiplying removes) / opaque
// blue, opaque white.
const Picture kQuad{
    2, 2, [](int x, int y) {
      const Pixel quad[2][2] = {{0xFFFF0000u, 0x0000FF00u}, {0xFF0000FFu, 0xFFFFFFFFu}};
      return quad[y][x];
    }};
const Picture kNoise{5, 3, [](int x, int y) {
                       return 0xFF000000u | ((x * 97 + y * 31) % 256) << 16 |
                              ((x * 13 + y * 151) % 256) << 8 | ((x * 59 + y * 7) % 256);
                     }};

// A paint core whose skin files are the pictures above (in a folder of their own) and
// whose program resources are served from a table, remembering what was asked for.
class PictureHost : public ui::CPaintCore {
 public:
  std::map<std::pair<std::wstring, std::wstring>, std::vector<unsigned char>> resources;
  std::vector<std::pair<std::wstring, std::wstring>> asked;

 protected:
  bool LoadResourceBytes(const std::wstring& name, const std::wstring& type,
                         std::vector<unsigned char>& out) override {
    asked.emplace_back(name, type);
    auto it = resources.find({name, type});
    if (it == resources.end()) return false;
    out = it->second;
    return true;
  }
};

class ImageRules : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                        ("image_rules_" + std::to_string(::getpid())));
    std::filesystem::create_directories(*folder_);
    const std::pair<const char*, const Picture*> files[] = {
        {"frame.png", &kFrame},   {"tile.png", &kTile},     {"solid.png", &kSolid},
        {"mask.png", &kMaskTest}, {"bw.png", &kBlackWhite}, {"stripes.png", &kStripes},
        {"noise.png", &kNoise},   {"quad.png", &kQuad}};
    for (const auto& file : files) {
      const std::vector<unsigned char> png = ToPng(*file.second);
      std::ofstream(*folder_ / file.first, std::ios::binary)
          .write(reinterpret_cast<const char*>(png.data()),
                 static_cast<std::streamsize>(png.size()));
    }
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*folder_);
    delete folder_;
  }
  void SetUp() override { ui::CPaintCore::SetResourcePath(folder_->wstring() + L"/"); }

  // Paints a width x height window whose only control carries `attribute`="`description`".
  const ui::PixelBuffer& Paint(const std::wstring& description, int width, int height,
                               const std::wstring& attribute = L"bkimage") {
    ui::CSkinBuilder builder;
    ui::CControlUI* root =
        builder.Create(L"<Window><Container " + attribute + L"=\"" + description + L"\"/></Window>",
                       nullptr, &host_);
    EXPECT_NE(root, nullptr) << description;
    host_.AttachRoot(root);
    buffer_.Resize(width, height);
    const RECT client{0, 0, width, height};
    host_.Paint(buffer_, client, client);
    return buffer_;
  }

  // Paints, at `dpi`, a window whose only child floats at 0,0 with a `width` x `height`
  // (skin units) "pos" and carries bkimage="`description`"; the buffer is that size in
  // pixels.
  const ui::PixelBuffer& PaintAtDpi(int dpi, const std::wstring& description, int width,
                                    int height) {
    host_.SetDpi(dpi);
    ui::CSkinBuilder builder;
    ui::CControlUI* root = builder.Create(
        L"<Window><Container><Control float=\"true\" pos=\"0,0," + std::to_wstring(width) + L"," +
            std::to_wstring(height) + L"\" bkimage=\"" + description + L"\"/></Container></Window>",
        nullptr, &host_);
    EXPECT_NE(root, nullptr) << description;
    host_.AttachRoot(root);
    const ui::DpiScale scale(dpi);
    buffer_.Resize(scale.Pixels(width), scale.Pixels(height));
    const RECT client{0, 0, buffer_.Width(), buffer_.Height()};
    host_.Paint(buffer_, client, client);
    return buffer_;
  }

  static std::filesystem::path* folder_;
  PictureHost host_;
  ui::PixelBuffer buffer_;
};

std::filesystem::path* ImageRules::folder_ = nullptr;

// What a nine-grid of the frame shows at (x, y) of a width x height destination at least
// as large as both margins.
Pixel NineGridExpected(int x, int y, int width, int height, bool hole) {
  const int col = x < 2 ? 0 : x >= width - 2 ? 2 : 1;
  const int row = y < 2 ? 0 : y >= height - 2 ? 2 : 1;
  const int sx = col == 0 ? x : col == 2 ? 6 - (width - x) : 2;
  const int sy = row == 0 ? y : row == 2 ? 6 - (height - y) : 2;
  if (col != 1 && row != 1) return FramePixel(sx, sy);
  if (row == 0) return kTop;
  if (row == 2) return kBottom;
  if (col == 0) return kLeft;
  if (col == 2) return kRight;
  return hole ? 0u : kCentre;
}

TEST_F(ImageRules, NineGridKeepsCornersUnscaledAtAnySize) {
  struct Case {
    const wchar_t* description;
    int width, height;
    bool hole;
  };
  const Case cases[] = {
      {L"file='frame.png' corner='2,2,2,2'", 6, 6, false},
      {L"file='frame.png' corner='2,2,2,2'", 40, 9, false},
      {L"file='frame.png' scale9='2,2,2,2'", 17, 31, false},  // the other name of the key
      {L"file='frame.png' corner='2,2,2,2' hole='true'", 23, 12, true},
      {L"file='frame.png' corner='2,2,2,2' hole='true'", 5, 5, true},
  };
  for (const Case& c : cases) {
    const ui::PixelBuffer& out = Paint(c.description, c.width, c.height);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        ASSERT_EQ(out.At(x, y), NineGridExpected(x, y, c.width, c.height, c.hole))
            << c.description << " at " << c.width << "x" << c.height << " pixel " << x << "," << y;
      }
    }
  }
}

TEST_F(ImageRules, NineGridSmallerThanItsMarginsShowsOuterCornerParts) {
  // 3 x 3 cannot hold two 2-pixel margins: the corners share it, each unscaled.
  const ui::PixelBuffer& out = Paint(L"file='frame.png' corner='2,2,2,2'", 3, 3);
  EXPECT_EQ(out.At(0, 0), FramePixel(0, 0));
  EXPECT_EQ(out.At(2, 2), FramePixel(5, 5));
  EXPECT_EQ(out.At(2, 0), FramePixel(5, 0));
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      const Pixel p = out.At(x, y);
      EXPECT_TRUE(p != kTop && p != kBottom && p != kLeft && p != kRight && p != kCentre)
          << "edge or centre colour at " << x << "," << y;
    }
  }
}

TEST_F(ImageRules, WithoutNineGridTheWholeImageIsStretched) {
  // The same frame stretched: its corners grow with it.
  const ui::PixelBuffer& out = Paint(L"file='frame.png'", 24, 24);
  EXPECT_EQ(out.At(0, 0), FramePixel(0, 0));
  EXPECT_NE(out.At(4, 0), FramePixel(1, 0)) << "the corner pixels were not scaled";
}

TEST_F(ImageRules, TilingRepeatsTheImageAtItsOwnSize) {
  struct Case {
    const wchar_t* description;
    int width, height;
    std::function<Pixel(int, int)> expected;
  };
  const Case cases[] = {
      {L"file='tile.png' xtiled='true'", 8, 2, [](int x, int y) { return TilePixel(x % 3, y); }},
      {L"file='tile.png' ytiled='true'", 3, 5, [](int x, int y) { return TilePixel(x, y % 2); }},
      {L"file='tile.png' xtiled='true' ytiled='true'", 8, 5,
       [](int x, int y) { return TilePixel(x % 3, y % 2); }},
      // Tiles start at "dest", and the last one is cut at its end.
      {L"file='tile.png' xtiled='true' dest='2,0,9,2'", 10, 2,
       [](int x, int y) { return x < 2 || x >= 9 ? 0u : TilePixel((x - 2) % 3, y); }},
      // The source part is what repeats.
      {L"file='tile.png' source='1,0,3,2' xtiled='true'", 7, 2,
       [](int x, int y) { return TilePixel(1 + x % 2, y); }},
  };
  for (const Case& c : cases) {
    const ui::PixelBuffer& out = Paint(c.description, c.width, c.height);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        ASSERT_EQ(out.At(x, y), c.expected(x, y)) << c.description << " pixel " << x << "," << y;
      }
    }
  }
}

TEST_F(ImageRules, TiledAxisRepeatsWhileTheOtherStretches) {
  const ui::PixelBuffer& out = Paint(L"file='tile.png' xtiled='true'", 9, 7);
  for (int y = 0; y < 7; ++y) {
    for (int x = 3; x < 9; ++x) ASSERT_EQ(out.At(x, y), out.At(x % 3, y)) << x << "," << y;
  }
  EXPECT_NE(out.At(0, 0), out.At(0, 6));  // stretched vertically across both rows
}

TEST_F(ImageRules, FadeAndColourFills) {
  struct Case {
    const wchar_t* description;
    Pixel inside;  // premultiplied result inside the destination
    RECT dest;     // where it is drawn in the 4 x 4 window
  };
  const RECT all{0, 0, 4, 4};
  const Case cases[] = {
      {L"file='solid.png'", 0xFF402010u, all},
      {L"file='solid.png' fade='128'", 0x80201008u, all},  // alpha and colours halved
      {L"file='solid.png' fade='0'", 0u, all},
      {L"color='#FF336699'", 0xFF336699u, all},
      {L"color='0xFF336699' dest='1,1,3,3'", 0xFF336699u, {1, 1, 3, 3}},
      {L"color='#80FF0000'", 0x80800000u, all},
      {L"color='#FF402010' fade='128'", 0x80201008u, all},
  };
  for (const Case& c : cases) {
    const ui::PixelBuffer& out = Paint(c.description, 4, 4);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        const bool inside =
            x >= c.dest.left && x < c.dest.right && y >= c.dest.top && y < c.dest.bottom;
        ASSERT_EQ(out.At(x, y), inside ? c.inside : 0u)
            << c.description << " pixel " << x << "," << y;
      }
    }
  }
}

TEST_F(ImageRules, MaskClearsExactlyOneColour) {
  struct Case {
    const wchar_t* description;
    std::vector<Pixel> expected;
  };
  const Case cases[] = {
      {L"file='mask.png'", {0xFFFF00FFu, 0xFFFE00FFu, 0xFFFF00FEu, 0xFFFF0000u}},
      {L"file='mask.png' mask='#FF00FF'", {0u, 0xFFFE00FFu, 0xFFFF00FEu, 0xFFFF0000u}},
      {L"file='mask.png' mask='0xFFFF00FF'", {0u, 0xFFFE00FFu, 0xFFFF00FEu, 0xFFFF0000u}},
      {L"file='mask.png' mask='#FF0000'", {0xFFFF00FFu, 0xFFFE00FFu, 0xFFFF00FEu, 0u}},
  };
  for (const Case& c : cases) {
    const ui::PixelBuffer& out = Paint(c.description, 4, 1);
    std::vector<Pixel> row;
    for (int x = 0; x < 4; ++x) row.push_back(out.At(x, 0));
    EXPECT_EQ(row, c.expected) << c.description;
  }
}

TEST_F(ImageRules, ResourceImagesComeFromTheProgramsResources) {
  host_.resources[{L"201", L"PNG"}] = ToPng(kFrame);
  host_.resources[{L"FRAME", L""}] = ToPng(kFrame);
  const ui::PixelBuffer fromFile = Paint(L"file='frame.png' corner='2,2,2,2'", 12, 12);
  const ui::PixelBuffer fromResource = Paint(L"res='201' restype='PNG' corner='2,2,2,2'", 12, 12);
  const ui::PixelBuffer untyped = Paint(L"res='FRAME' corner='2,2,2,2'", 12, 12);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) {
      ASSERT_EQ(fromResource.At(x, y), fromFile.At(x, y)) << x << "," << y;
      ASSERT_EQ(untyped.At(x, y), fromFile.At(x, y)) << x << "," << y;
    }
  }
  const ui::PixelBuffer missing = Paint(L"res='202' restype='PNG'", 4, 4);
  EXPECT_EQ(missing.At(1, 1), 0u);
  using Asked = std::vector<std::pair<std::wstring, std::wstring>>;
  EXPECT_EQ(host_.asked, (Asked{{L"201", L"PNG"}, {L"FRAME", L""}, {L"202", L"PNG"}}));
}

TEST_F(ImageRules, ScalingFiltersAndUnscaledCopiesExactly) {
  // Enlarged, black next to white becomes a ramp, not two blocks.
  const ui::PixelBuffer& ramp = Paint(L"bw.png", 8, 1);
  std::set<Pixel> shades;
  for (int x = 0; x < 8; ++x) {
    shades.insert(ramp.At(x, 0));
    if (x > 0) {
      EXPECT_GE(ramp.At(x, 0) & 0xFF, ramp.At(x - 1, 0) & 0xFF) << x;
    }
  }
  EXPECT_EQ(ramp.At(0, 0), 0xFF000000u);
  EXPECT_EQ(ramp.At(7, 0), 0xFFFFFFFFu);
  EXPECT_GE(shades.size(), 4u);

  // Reduced, fine stripes average to grey instead of picking one of them.
  const ui::PixelBuffer& grey = Paint(L"stripes.png", 2, 1);
  for (int x = 0; x < 2; ++x) {
    EXPECT_EQ(grey.At(x, 0) >> 24, 0xFFu);
    EXPECT_NEAR(static_cast<int>(grey.At(x, 0) & 0xFF), 128, 1) << x;
  }

  // An opaque image stays opaque at any scale (a layered window would show holes).
  for (const SIZE& size : {SIZE{13, 7}, SIZE{2, 2}, SIZE{5, 9}, SIZE{11, 1}}) {
    const ui::PixelBuffer& out = Paint(L"noise.png", size.cx, size.cy);
    for (int y = 0; y < size.cy; ++y)
      for (int x = 0; x < size.cx; ++x) ASSERT_EQ(out.At(x, y) >> 24, 0xFFu) << x << "," << y;
  }

  // Unscaled, at an offset: every pixel as it is.
  const ui::PixelBuffer& exact = Paint(L"file='noise.png' dest='3,2,8,5'", 10, 6);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_EQ(exact.At(x + 3, y + 2), kNoise.at(x, y)) << x << "," << y;
}

// Premultiplied channels (alpha, red, green, blue) equal within one step of rounding.
::testing::AssertionResult NearPixel(Pixel got, Pixel expected) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((got >> shift) & 0xFF),
              b = static_cast<int>((expected >> shift) & 0xFF);
    if (a - b > 1 || b - a > 1) {
      return ::testing::AssertionFailure()
             << std::hex << "0x" << got << " instead of 0x" << expected;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(ImageRules, DpiScaledImagesAreFilteredBilinearlyAndIdentityCopiesExactly) {
  // The quad premultiplied: red, transparent / blue, white.
  const Pixel r = 0xFFFF0000u, t = 0u, b = 0xFF0000FFu, w = 0xFFFFFFFFu;
  // Bilinear filtering with pixel centres at half steps: 2 -> 3 pixels puts the middle
  // one half-way between both source pixels and the outer ones on them; mixing happens in
  // premultiplied space, so the transparent pixel adds no green.
  const std::vector<Pixel> at144 = {
      r,           0x80800000u, t,            // red half-way to transparent: half red
      0xFF800080u, 0xBF804080u, 0x80808080u,  // centre: the mean of all four
      b,           0xFF8080FFu, w};
  // 2 -> 4 pixels: per axis the weights of the two source pixels are 1|0, 3/4|1/4,
  // 1/4|3/4 and 0|1.
  const double weights[4][2] = {{1, 0}, {0.75, 0.25}, {0.25, 0.75}, {0, 1}};
  const Pixel quad[2][2] = {{r, t}, {b, w}};
  std::vector<Pixel> at192;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      Pixel p = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        double v = 0;
        for (int sy = 0; sy < 2; ++sy)
          for (int sx = 0; sx < 2; ++sx)
            v += weights[y][sy] * weights[x][sx] * ((quad[sy][sx] >> shift) & 0xFF);
        p |= static_cast<Pixel>(v + 0.5) << shift;
      }
      at192.push_back(p);
    }
  }
  struct Case {
    int dpi;
    std::vector<Pixel> expected;  // row by row
  };
  const Case cases[] = {{96, {r, t, b, w}}, {144, at144}, {192, at192}};
  for (const Case& c : cases) {
    const ui::PixelBuffer& out = PaintAtDpi(c.dpi, L"file='quad.png'", 2, 2);
    const int side = out.Width();
    ASSERT_EQ(static_cast<size_t>(side * side), c.expected.size()) << c.dpi;
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const Pixel expected = c.expected[static_cast<size_t>(y * side + x)];
        if (c.dpi == 96) {
          ASSERT_EQ(out.At(x, y), expected) << "unscaled copy, pixel " << x << "," << y;
        } else {
          ASSERT_TRUE(NearPixel(out.At(x, y), expected)) << c.dpi << " DPI pixel " << x << "," << y;
        }
      }
    }
  }
}

TEST_F(ImageRules, NineGridMarginsAreScaledOnTheDestinationSide) {
  // The frame's 2-pixel margins take Pixels(2) destination pixels: 2, 3 or 4. Edge bands
  // are uniform, so they stay exact; the corners are the source corners enlarged, whose
  // outermost pixels are the source's own.
  struct Case {
    int dpi, width, height;  // control size in skin units
    int margin;              // scaled margin in pixels
  };
  const Case cases[] = {{96, 10, 8, 2},
                        {144, 10, 8, 3},
                        {192, 10, 8, 4},
                        {192, 3, 3, 3}};  // 6 x 6 pixels: both corners share it
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dpi) + " DPI, " + std::to_string(c.width) + "x" +
                 std::to_string(c.height));
    const ui::PixelBuffer& out =
        PaintAtDpi(c.dpi, L"file='frame.png' corner='2,2,2,2'", c.width, c.height);
    const int w = out.Width(), h = out.Height(), m = c.margin;
    if (c.dpi == 96) {
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(out.At(x, y), NineGridExpected(x, y, w, h, false));
      continue;
    }
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int col = x < m ? 0 : x >= w - m ? 2 : 1;
        const int row = y < m ? 0 : y >= h - m ? 2 : 1;
        const Pixel p = out.At(x, y);
        if (col != 1 && row != 1) {
          ASSERT_TRUE(p != kTop && p != kBottom && p != kLeft && p != kRight && p != kCentre)
              << "edge or centre colour in a corner at " << x << "," << y;
        } else {
          const Pixel band = row == 0   ? kTop
                             : row == 2 ? kBottom
                             : col == 0 ? kLeft
                             : col == 2 ? kRight
                                        : kCentre;
          ASSERT_EQ(p, band) << "pixel " << x << "," << y;
        }
      }
    }
    EXPECT_EQ(out.At(0, 0), FramePixel(0, 0));
    EXPECT_EQ(out.At(m - 1, m - 1), FramePixel(1, 1));
    EXPECT_EQ(out.At(w - 1, 0), FramePixel(5, 0));
    EXPECT_EQ(out.At(w - m, h - m), FramePixel(4, 4));
    EXPECT_EQ(out.At(w - 1, h - 1), FramePixel(5, 5));
  }
}

TEST_F(ImageRules, DestOffsetsAndTilesScaleSourceStaysInImagePixels) {
  struct Case {
    const wchar_t* description;
    int dpi, width, height;                // control size in skin units
    int from, to, period;                  // drawn columns [from, to) in pixels and the tile step
    Pixel firstTopLeft, firstBottomRight;  // corners of the first tile
  };
  const Case cases[] = {
      // dest 1..8 units at 2x: pixels 2..16, tiles of 3 image pixels every 6 pixels.
      {L"file='tile.png' xtiled='true' dest='1,0,8,2'", 192, 10, 2, 2, 16, 6, TilePixel(0, 0),
       TilePixel(2, 1)},
      // a 2-pixel source part tiled at 1.5x: every 3 pixels.
      {L"file='tile.png' source='1,0,3,2' xtiled='true'", 144, 10, 2, 0, 15, 3, TilePixel(1, 0),
       TilePixel(2, 1)},
      // unscaled as before: every 3 pixels, each an image pixel.
      {L"file='tile.png' xtiled='true' dest='1,0,8,2'", 96, 10, 2, 1, 8, 3, TilePixel(0, 0),
       TilePixel(2, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dpi) + " DPI");
    const ui::PixelBuffer& out = PaintAtDpi(c.dpi, c.description, c.width, c.height);
    const int h = out.Height();
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < out.Width(); ++x) {
        if (x < c.from || x >= c.to) {
          ASSERT_EQ(out.At(x, y), 0u) << "outside dest at " << x << "," << y;
        } else {
          ASSERT_EQ(out.At(x, y), out.At(c.from + (x - c.from) % c.period, y)) << x << "," << y;
        }
      }
    }
    EXPECT_EQ(out.At(c.from, 0), c.firstTopLeft);
    EXPECT_EQ(out.At(c.from + c.period - 1, h - 1), c.firstBottomRight);
  }
}

TEST_F(ImageRules, LayeredImageFollowsTheSameRules) {
  host_.SetWindowAttribute(L"layeredimage", L"file='frame.png' corner='2,2,2,2' hole='true'");
  ui::PixelBuffer layer;
  ASSERT_TRUE(host_.RenderLayer(layer, RECT{0, 0, 20, 10}));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x)
      ASSERT_EQ(layer.At(x, y), NineGridExpected(x, y, 20, 10, true)) << x << "," << y;
}

// The label's outline: a one-glyph-pixel "text" shows where the band goes.
TEST(TextOutline, DrawnOnlyWithStrokeAndEffectTogether) {
  struct Case {
    const wchar_t* attributes;
    bool outlined;
    Pixel band;
  };
  const Case cases[] = {
      {L"", false, 0},
      {L"enabledstroke=\"true\"", false, 0},  // as the main skin's label has it
      {L"enabledeffect=\"true\"", false, 0},
      {L"enabledstroke=\"true\" enabledeffect=\"true\"", true, 0xFF000000u},  // black by default
      {L"enabledstroke=\"true\" enabledeffect=\"true\" strokecolor=\"#FFFF0000\"", true,
       0xFFFF0000u},
      {L"enabledstroke=\"TRUE\" enabledeffect=\"true\"", false, 0},
  };
  for (const Case& c : cases) {
    ui::CPaintCore core;
    test_support::RecordingText text;
    text.glyph = {POINT{5, 2}};
    core.SetTextRasterizer(&text);
    ui::CSkinBuilder builder;
    ui::CControlUI* root = builder.Create(
        std::wstring(L"<Window><Container><Label name=\"l\" float=\"true\" pos=\"2,1,13,6\" "
                     L"textcolor=\"#FFFFFFFF\" text=\"x\" ") +
            c.attributes + L"/></Container></Window>",
        nullptr, &core);
    ASSERT_NE(root, nullptr);
    core.AttachRoot(root);
    ui::PixelBuffer out(16, 8);
    core.Paint(out, RECT{0, 0, 16, 8}, RECT{0, 0, 16, 8});
    EXPECT_EQ(dynamic_cast<ui::CLabelUI*>(core.FindControlByName(L"l"))->IsTextOutlined(),
              c.outlined);
    // The glyph pixel sits at (2 + 5, 1 + 2) in the window.
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 16; ++x) {
        const int dx = x - 7, dy = y - 3;
        Pixel expected = 0;
        if (dx == 0 && dy == 0) {
          expected = 0xFFFFFFFFu;
        } else if (c.outlined && dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1) {
          expected = c.band;
        }
        ASSERT_EQ(out.At(x, y), expected) << c.attributes << " pixel " << x << "," << y;
      }
    }
  }
}

TEST(TextOutline, BandIsClippedToTheLabel) {
  // A glyph pixel on the label's edge: its band stops there.
  const std::vector<BYTE> band = ui::DilateCoverage({255, 0, 0, 0, 0, 0}, 3, 2);
  EXPECT_EQ(band, (std::vector<BYTE>{255, 255, 0, 255, 255, 0}));
}

}  // namespace
