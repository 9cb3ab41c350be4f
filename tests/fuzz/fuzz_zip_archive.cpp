// The ZIP reader on arbitrary bytes, asked for entries the way the skin loader asks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "ui/skin_files.h"
#include "ui/zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ui::CZipArchive zip;
  if (!zip.Open(std::vector<unsigned char>(data, data + size))) {
    FUZZ_CHECK(!zip.IsOpen());
    FUZZ_CHECK(!zip.Contains(L"skin.xml"));
    return 0;
  }
  FUZZ_CHECK(zip.IsOpen());
  // The names the launcher's skins use, in the spellings a skin may give them, plus
  // short ones a mutated archive easily carries.
  static const wchar_t* const kNames[] = {
      L"skin.xml",       L"SKIN.XML",      L"login.xml", L"pay.xml", L"background.png",
      L"img\\close.png", L"img/close.png", L"a",         L"",        L"A/B"};
  for (const wchar_t* name : kNames) {
    for (size_t limit : {ui::kMaxMarkupSize, size_t{16}}) {
      std::vector<unsigned char> out(3, 0xAA);
      const ui::ZipReadResult result = zip.Read(name, out, limit);
      if (result == ui::ZipReadResult::kOk) {
        FUZZ_CHECK(zip.Contains(name));
        FUZZ_CHECK(out.size() <= limit);
      } else {
        FUZZ_CHECK(out.empty());
      }
      if (result == ui::ZipReadResult::kNotFound) FUZZ_CHECK(!zip.Contains(name));
    }
  }
  return 0;
}
