// What the package's catalogue says about the installation on disk: which files are
// missing or of the wrong size (no content read), which differ in content (every byte
// read), and how much room an install of the package still needs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "state/local_system.h"
#include "unpack/catalogue.h"

namespace app {

/// The quick check: the catalogue paths of the files in `gameFolder` that are missing or
/// whose size is not the catalogue's. Folders are not checked (a repair makes them), and
/// files the catalogue does not name are never looked at.
std::vector<std::wstring> FindDamagedFiles(const unpack::Catalogue& catalogue,
                                           const std::wstring& gameFolder,
                                           state::LocalSystem& files);

/// The full check: what the quick check finds, plus every file of the catalogue's size
/// whose content's CRC-32 is not the catalogue's (items without a CRC are checked by size
/// only). `progress` is told the share of the catalogue's bytes checked so far (0 to 1).
std::vector<std::wstring> FindChangedFiles(const unpack::Catalogue& catalogue,
                                           const std::wstring& gameFolder,
                                           state::LocalSystem& files,
                                           const std::function<void(double)>& progress);

/// The room an install of the package still needs on the game's drive: the archive less
/// the `archiveOnDisk` bytes already downloaded (a part longer than the package is started
/// over), plus the unpacked files less the files of the same paths they replace.
std::uint64_t RoomNeeded(const unpack::Catalogue& catalogue, std::uint64_t archiveOnDisk,
                         const std::wstring& gameFolder, state::LocalSystem& files);

}  // namespace app
