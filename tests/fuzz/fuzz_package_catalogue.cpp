// The kept catalogue of the package: any bytes read from beside the game. What is read
// names only paths inside the game folder and reads back the same once written.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "unpack/catalogue.h"
#include "unpack/item_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  unpack::Catalogue catalogue;
  if (!unpack::ParseCatalogue(bytes, &catalogue)) return 0;
  FUZZ_CHECK(!catalogue.origin.link.empty());
  for (const unpack::CatalogueItem& item : catalogue.items) {
    std::wstring safe;
    FUZZ_CHECK(unpack::SafeItemPath(item.path, &safe) && safe == item.path);
  }
  const std::string written = unpack::FormatCatalogue(catalogue);
  unpack::Catalogue again;
  FUZZ_CHECK(unpack::ParseCatalogue(written, &again));
  FUZZ_CHECK(unpack::FormatCatalogue(again) == written);
  FUZZ_CHECK(again.origin == catalogue.origin && again.items.size() == catalogue.items.size());
  return 0;
}
