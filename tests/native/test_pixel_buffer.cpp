// Pixel work: premultiplication, compositing, scaled image drawing, text coverage and
// PNG decoding with masks. The image description rules are in test_image_rules.cpp.
#include <gtest/gtest.h>

#include "test_support.h"
#include "ui/image_decoder.h"
#include "ui/pixel_buffer.h"

namespace {

TEST(Pixels, PremultiplyAndBlend) {
  struct Case {
    std::uint32_t argb, premultiplied;
  };
  const Case cases[] = {{0xFFFEF3E4, 0xFFFEF3E4},
                        {0x80FF0000, 0x80800000},
                        {0x00FFFFFF, 0x00000000},
                        {0x40204060, 0x40081018}};
  for (const Case& c : cases)
    EXPECT_EQ(ui::Premultiply(c.argb), c.premultiplied) << std::hex << c.argb;

  EXPECT_EQ(ui::BlendOver(0xFF0000FF, 0xFFFF0000), 0xFFFF0000u);  // opaque source wins
  EXPECT_EQ(ui::BlendOver(0xFF0000FF, 0x00000000), 0xFF0000FFu);  // transparent source
  EXPECT_EQ(ui::BlendOver(0xFF0000FF, 0x80800000), 0xFF80007Fu);  // half over blue
}

ui::Image Checker() {
  // 2 x 2: red, green / blue, half-transparent white (premultiplied)
  ui::Image image;
  image.width = image.height = 2;
  image.pixels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80808080};
  return image;
}

TEST(Pixels, DrawImageScalesSourceIntoDestAndClips) {
  ui::PixelBuffer target(8, 8);
  const RECT all{0, 0, 8, 8};
  ui::DrawImage(target, Checker(), RECT{0, 0, 2, 2}, RECT{0, 0, 4, 4}, all);
  // Enlarged: the outer pixels keep their source colours, those between are blends.
  EXPECT_EQ(target.At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(target.At(3, 0), 0xFF00FF00u);
  EXPECT_EQ(target.At(0, 3), 0xFF0000FFu);
  EXPECT_EQ(target.At(3, 3), 0x80808080u);
  const std::uint32_t between = target.At(1, 0);
  EXPECT_TRUE(((between >> 16) & 0xFF) > 0 && ((between >> 8) & 0xFF) > 0) << std::hex << between;
  EXPECT_EQ(target.At(4, 4), 0u);

  ui::PixelBuffer clipped(8, 8);
  // Only the green source pixel, stretched over 4 x 4, clipped to one column.
  ui::DrawImage(clipped, Checker(), RECT{1, 0, 2, 1}, RECT{4, 4, 8, 8}, RECT{5, 0, 6, 8});
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(clipped.At(x, y), (x == 5 && y >= 4) ? 0xFF00FF00u : 0u) << x << "," << y;

  ui::PixelBuffer faded(2, 2);
  ui::DrawImage(faded, Checker(), RECT{0, 0, 1, 1}, RECT{0, 0, 1, 1}, all, 128);
  EXPECT_EQ(faded.At(0, 0), 0x80800000u);
}

TEST(Pixels, CoverageBlendsTextColour) {
  ui::PixelBuffer target(3, 1);
  std::vector<BYTE> coverage = {255, 128, 0};
  ui::BlendCoverage(target, coverage, 3, 1, POINT{0, 0}, RECT{0, 0, 3, 1}, 0xFFFEF3E4);
  EXPECT_EQ(target.At(0, 0), 0xFFFEF3E4u);
  EXPECT_EQ(target.At(1, 0) >> 24, 0x80u);  // partial coverage gives partial alpha
  EXPECT_EQ(target.At(2, 0), 0u);
}

TEST(Pixels, LayerAlphaShapesTheWindow) {
  ui::PixelBuffer window(3, 1), layer(3, 1);
  window.At(0, 0) = 0xFFC08040;  // opaque control pixels
  window.At(1, 0) = 0xFFC08040;
  window.At(2, 0) = 0xFFC08040;
  layer.At(0, 0) = 0x00000000;  // transparent image pixel
  layer.At(1, 0) = 0x80404040;  // half alpha
  layer.At(2, 0) = 0xFF102030;  // opaque: the image's colour does not matter
  ui::ApplyLayerAlpha(window, layer, RECT{0, 0, 3, 1});
  EXPECT_EQ(window.At(0, 0), 0x00000000u);
  EXPECT_EQ(window.At(1, 0), 0x80604020u);  // colours halved, premultiplied
  EXPECT_EQ(window.At(2, 0), 0xFFC08040u);

  ui::PixelBuffer outside(2, 1);
  outside.At(1, 0) = 0xFFFFFFFF;
  ui::ApplyLayerAlpha(outside, ui::PixelBuffer(2, 1), RECT{0, 0, 1, 1});
  EXPECT_EQ(outside.At(1, 0), 0xFFFFFFFFu);  // only the update rectangle changes
}

TEST(ImageDecoder, PremultipliesAndAppliesMask) {
  // red opaque, green half alpha, magenta opaque, blue transparent
  std::vector<unsigned char> rgba = {255, 0, 0,   255, 0, 255, 0,   128,
                                     255, 0, 255, 255, 0, 0,   255, 0};
  std::vector<unsigned char> png = test_support::EncodePng(2, 2, rgba);
  ui::Image image;
  ASSERT_TRUE(ui::DecodeImage(png, std::nullopt, image));
  ASSERT_EQ(image.width, 2);
  EXPECT_EQ(image.pixels[0], 0xFFFF0000u);
  EXPECT_EQ(image.pixels[1], 0x80008000u);
  EXPECT_EQ(image.pixels[2], 0xFFFF00FFu);
  EXPECT_EQ(image.pixels[3], 0u);

  ui::Image masked;
  ASSERT_TRUE(ui::DecodeImage(png, 0xFFFF00FF, masked));
  EXPECT_EQ(masked.pixels[2], 0u);
  EXPECT_EQ(masked.pixels[0], 0xFFFF0000u);

  ui::Image bad;
  EXPECT_FALSE(ui::DecodeImage(std::vector<unsigned char>{1, 2, 3}, std::nullopt, bad));
  png.resize(png.size() / 2);
  EXPECT_FALSE(ui::DecodeImage(png, std::nullopt, bad));
}

}  // namespace
