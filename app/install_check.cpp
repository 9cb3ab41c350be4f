/*
 * Compares the package catalogue's file items with the files under the game folder, skipping
 * folder items throughout. FindMissingFiles only asks whether each path is a file, while
 * FindChangedFiles also compares sizes and, for items that carry a CRC, reads every byte through
 * zlib's crc32, reporting progress as a share of the catalogue's unpacked bytes. RoomNeeded adds
 * the archive still to download, each file's growth and the largest existing file. DamageText and
 * PathsOf turn the results into log text and path lists.
 */
#include "app/install_check.h"

#include <zlib.h>

#include <algorithm>

namespace app {
namespace {

std::wstring PathIn(const std::wstring& gameFolder, const unpack::CatalogueItem& item) {
  return gameFolder + L"\\" + item.path;
}

DamagedFile Damaged(const unpack::CatalogueItem& item, DamagedFile::Why why,
                    std::uint64_t size = 0) {
  // `size` is the size on disk only where the caller passes it; `expected` is always the
  // catalogue's size.
  return DamagedFile{item.path, why, size, item.size};
}

}  // namespace

platform::AsciiText DamageText(const DamagedFile& file) {
  switch (file.why) {
    case DamagedFile::Why::kMissing:
      return "missing";
    case DamagedFile::Why::kSize:
      return platform::Decimal(file.size) + " bytes instead of " + platform::Decimal(file.expected);
    case DamagedFile::Why::kContent:
      return "its content differs from the package";
  }
  // Reached only when `why` holds a value outside the three named cases.
  return "damaged";
}

std::vector<DamagedFile> FindMissingFiles(const unpack::Catalogue& catalogue,
                                          const std::wstring& gameFolder,
                                          state::LocalSystem& files) {
  std::vector<DamagedFile> missing;
  for (const unpack::CatalogueItem& item : catalogue.items) {
    if (item.isFolder) continue;
    // A folder at the path also counts as missing, since only kFile passes.
    if (files.Kind(PathIn(gameFolder, item)) != state::PathKind::kFile) {
      missing.push_back(Damaged(item, DamagedFile::Why::kMissing));
    }
  }
  return missing;
}

std::vector<DamagedFile> FindChangedFiles(const unpack::Catalogue& catalogue,
                                          const std::wstring& gameFolder, state::LocalSystem& files,
                                          const std::function<void(double)>& progress) {
  const std::uint64_t total = catalogue.UnpackedSize();
  std::uint64_t checked = 0;
  std::uint64_t lastTold = 0;
  auto tell = [&] {
    // At most about a thousand reports, however many small files there are.
    if (progress && total > 0 && (checked - lastTold) * 1000 >= total) {
      lastTold = checked;
      progress(static_cast<double>(checked) / static_cast<double>(total));
    }
  };
  std::vector<DamagedFile> changed;
  for (const unpack::CatalogueItem& item : catalogue.items) {
    if (item.isFolder) continue;
    const std::wstring path = PathIn(gameFolder, item);
    std::uint64_t size = 0;
    if (!files.FileSize(path, &size)) {
      changed.push_back(Damaged(item, DamagedFile::Why::kMissing));
      // The unread file still counts its full catalogue size as checked, so progress keeps pace
      // with `total`.
      checked += item.size;
    } else if (size != item.size) {
      changed.push_back(Damaged(item, DamagedFile::Why::kSize, size));
      checked += item.size;
    } else if (item.hasCrc) {
      uLong crc = crc32(0L, Z_NULL, 0);
      std::uint64_t read = 0;
      bool same = files.ReadFileInPieces(path, [&](const char* data, std::size_t length) {
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(data), length);
        read += length;
        checked += length;
        tell();
      });
      // A read that failed, stopped short or ran long is kContent, even when the CRC happens to
      // match.
      same = same && read == item.size && static_cast<std::uint32_t>(crc) == item.crc;
      // Tops `checked` up to the item's size after a short read: item 100, read 60, adds 40; a
      // longer read adds nothing.
      checked += item.size - std::min(read, item.size);
      if (!same) changed.push_back(Damaged(item, DamagedFile::Why::kContent, size));
    } else {
      checked += item.size;
    }
    tell();
  }
  // Sent even when the last `tell` fell below its threshold.
  if (progress) progress(1.0);
  return changed;
}

std::vector<std::wstring> PathsOf(const std::vector<DamagedFile>& damaged) {
  std::vector<std::wstring> paths;
  paths.reserve(damaged.size());
  for (const DamagedFile& file : damaged) paths.push_back(file.path);
  return paths;
}

std::uint64_t RoomNeeded(const unpack::Catalogue& catalogue, std::uint64_t archiveOnDisk,
                         const std::wstring& gameFolder, state::LocalSystem& files) {
  const std::uint64_t archive = catalogue.origin.size;
  // Example: archive 500, 200 on disk gives 300; 600 on disk exceeds the package, so all 500
  // count.
  std::uint64_t needed = archiveOnDisk <= archive ? archive - archiveOnDisk : archive;
  // Files are written one after another: at any moment the drive holds what the files
  // written so far grew by (a file that shrinks frees its room only once it is in place),
  // plus the old file beside which the current one is being written.
  std::uint64_t largestReplaced = 0;
  for (const unpack::CatalogueItem& item : catalogue.items) {
    if (item.isFolder) continue;
    std::uint64_t size = 0;
    if (!files.FileSize(PathIn(gameFolder, item), &size)) size = 0;
    // A file that shrinks adds nothing here.
    if (item.size > size) needed += item.size - size;
    largestReplaced = std::max(largestReplaced, size);
  }
  return needed + largestReplaced;
}

}  // namespace app
