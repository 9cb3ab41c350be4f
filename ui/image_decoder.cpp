/*
 * Decodes PNG bytes with stb_image into the Image's premultiplied 0xAARRGGBB pixels, optionally
 * clearing colour-key matches, then frees stb's buffer.
 */
#include "ui/image_decoder.h"

#include <climits>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace ui {

bool DecodeImage(const std::vector<unsigned char>& bytes, std::optional<DWORD> mask, Image& out) {
  // stb takes an int length, so larger inputs are refused before the cast.
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return false;
  int width = 0, height = 0, channels = 0;
  // The final 4 forces RGBA output whatever the file's channel count.
  unsigned char* rgba = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width,
                                              &height, &channels, 4);
  if (!rgba) return false;
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<std::size_t>(width) * height);
  const unsigned char* p = rgba;
  for (std::uint32_t& pixel : out.pixels) {
    const DWORD rgb = (DWORD(p[0]) << 16) | (DWORD(p[1]) << 8) | p[2];
    const DWORD argb = (DWORD(p[3]) << 24) | rgb;
    // The key is compared with the straight colour before premultiplying: mask 0xFF00FF clears
    // magenta pixels of any alpha.
    pixel = (mask && (*mask & 0xFFFFFF) == rgb) ? 0u : Premultiply(argb);
    p += 4;
  }
  stbi_image_free(rgba);
  return true;
}

}  // namespace ui
