#include "app/install_check.h"

#include <zlib.h>

#include <algorithm>

namespace app {
namespace {

std::wstring PathIn(const std::wstring& gameFolder, const unpack::CatalogueItem& item) {
  return gameFolder + L"\\" + item.path;
}

}  // namespace

std::vector<std::wstring> FindDamagedFiles(const unpack::Catalogue& catalogue,
                                           const std::wstring& gameFolder,
                                           state::LocalSystem& files) {
  std::vector<std::wstring> damaged;
  for (const unpack::CatalogueItem& item : catalogue.items) {
    if (item.isFolder) continue;
    std::uint64_t size = 0;
    if (!files.FileSize(PathIn(gameFolder, item), &size) || size != item.size) {
      damaged.push_back(item.path);
    }
  }
  return damaged;
}

std::vector<std::wstring> FindChangedFiles(const unpack::Catalogue& catalogue,
                                           const std::wstring& gameFolder,
                                           state::LocalSystem& files,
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
  std::vector<std::wstring> changed;
  for (const unpack::CatalogueItem& item : catalogue.items) {
    if (item.isFolder) continue;
    const std::wstring path = PathIn(gameFolder, item);
    std::uint64_t size = 0;
    bool same = files.FileSize(path, &size) && size == item.size;
    if (same && item.hasCrc) {
      uLong crc = crc32(0L, Z_NULL, 0);
      std::uint64_t read = 0;
      same = files.ReadFileInPieces(path, [&](const char* data, std::size_t length) {
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(data), length);
        read += length;
        checked += length;
        tell();
      });
      same = same && read == item.size && static_cast<std::uint32_t>(crc) == item.crc;
      checked += item.size - std::min(read, item.size);
    } else {
      checked += item.size;
    }
    tell();
    if (!same) changed.push_back(item.path);
  }
  if (progress) progress(1.0);
  return changed;
}

std::uint64_t RoomNeeded(const unpack::Catalogue& catalogue, std::uint64_t archiveOnDisk,
                         const std::wstring& gameFolder, state::LocalSystem& files) {
  const std::uint64_t archive = catalogue.origin.size;
  std::uint64_t needed = archiveOnDisk <= archive ? archive - archiveOnDisk : archive;
  std::uint64_t unpacked = 0;
  std::uint64_t replaced = 0;
  for (const unpack::CatalogueItem& item : catalogue.items) {
    if (item.isFolder) continue;
    unpacked += item.size;
    std::uint64_t size = 0;
    if (files.FileSize(PathIn(gameFolder, item), &size)) replaced += size;
  }
  if (unpacked > replaced) needed += unpacked - replaced;
  return needed;
}

}  // namespace app
