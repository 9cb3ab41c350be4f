/*
 * Builds PNG fixtures in memory and gives the skin folder of the source tree as wide text, for the
 * native UI tests.
 */
#include "test_support.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#include "platform/text_encoding.h"

namespace test_support {

std::vector<unsigned char> EncodePng(int width, int height,
                                     const std::vector<unsigned char>& rgba) {
  std::vector<unsigned char> out;
  // stb hands over the encoded file in chunks, each appended to out through the context pointer;
  // rows are four bytes per pixel with no padding.
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<unsigned char>*>(context);
        auto* p = static_cast<unsigned char*>(data);
        bytes->insert(bytes->end(), p, p + size);
      },
      &out, width, height, 4, rgba.data(), width * 4);
  return out;
}

std::wstring SkinDir() { return platform::Utf8ToWide(LAUNCHER_SKIN_DIR "/"); }

}  // namespace test_support
