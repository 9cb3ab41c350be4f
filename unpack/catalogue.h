// The package's catalogue: what the current full package holds (every item's path, size
// and CRC, as the archive's own headers state them) and where it came from. The launcher
// keeps it beside the game after an install, so that a start can tell a damaged or
// incomplete game without the network and repair only what differs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace unpack {

struct CatalogueItem {
  /// Below the game folder, folders separated by "\\" (a safe item path).
  std::wstring path;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  bool hasCrc = false;
  bool isFolder = false;
  /// The item's index in the archive it was read from (not kept in the file).
  std::uint32_t index = 0;
};

/// Where a catalogue came from: the package's link and what one request tells of it.
struct PackageOrigin {
  std::string link;
  std::uint64_t size = 0;
  std::string date;  // the server's modification time, "" when it stated none

  bool operator==(const PackageOrigin& other) const {
    return link == other.link && size == other.size && date == other.date;
  }
  bool operator!=(const PackageOrigin& other) const { return !(*this == other); }
};

/// Whether two origins describe the same package: the same size and the same server date.
/// The link may differ in its query (CDN links often carry a token that changes with each
/// query of the platform). Without a date on either side, only the same size at the same
/// link, its query aside, counts.
bool SamePackage(const PackageOrigin& kept, const PackageOrigin& now);

struct Catalogue {
  PackageOrigin origin;
  std::vector<CatalogueItem> items;

  /// The bytes the package's files take once unpacked.
  std::uint64_t UnpackedSize() const;
  /// The item at exactly `path`, or null.
  const CatalogueItem* Find(const std::wstring& path) const;
};

/// The catalogue as the launcher keeps it: UTF-8 text, one line per fact.
std::string FormatCatalogue(const Catalogue& catalogue);

/// Reads a kept catalogue. False for anything FormatCatalogue did not write (a damaged or
/// foreign file, an unsafe path): the launcher then reads the package's catalogue again.
bool ParseCatalogue(const std::string& text, Catalogue* catalogue);

}  // namespace unpack
