// What the package's catalogue says about the installation on disk: which files are
// missing (no content read), which differ in size or content from the package (every byte
// read), and how much room an install of the package still needs.
//
// Games rewrite files they shipped with (settings, shader and save caches): such a change
// is the player's. Only a missing file comes back without being asked; a changed one only
// through the full check the player asks for.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "state/local_system.h"
#include "unpack/catalogue.h"

namespace app {

/// A file of the catalogue that is not as the package has it, and why.
struct DamagedFile {
  enum class Why {
    kMissing,  ///< no file at its path (or a folder there)
    kSize,     ///< another size than the package's
    kContent,  ///< the package's size, other bytes (or bytes that cannot be read)
  };
  std::wstring path;  ///< the catalogue path, below the game folder
  Why why = Why::kMissing;
  std::uint64_t size = 0;      ///< the size on disk, for kSize
  std::uint64_t expected = 0;  ///< the package's size
};

/// Why a file is damaged, for the debugger output: "missing", "5 bytes instead of 8",
/// "its content differs from the package".
platform::AsciiText DamageText(const DamagedFile& file);

/// The quick check of every start: the catalogue's files that are missing from
/// `gameFolder`. Folders are not checked (a repair makes them); files the catalogue does
/// not name, and files of another size or content, are not looked at.
std::vector<DamagedFile> FindMissingFiles(const unpack::Catalogue& catalogue,
                                          const std::wstring& gameFolder,
                                          state::LocalSystem& files);

/// The full check the player asks for: what is missing, of another size, or of the
/// package's size with a content whose CRC-32 is not the catalogue's (items without a CRC
/// are checked by size only). `progress` is told the share of the catalogue's bytes
/// checked so far (0 to 1).
std::vector<DamagedFile> FindChangedFiles(const unpack::Catalogue& catalogue,
                                          const std::wstring& gameFolder, state::LocalSystem& files,
                                          const std::function<void(double)>& progress);

/// The catalogue paths of `damaged`, in its order.
std::vector<std::wstring> PathsOf(const std::vector<DamagedFile>& damaged);

/// The room an install of the package still needs on the game's drive at its peak: the
/// archive less the `archiveOnDisk` bytes already downloaded (a part longer than the
/// package is started over), plus what each unpacked file adds to the file of its path
/// (all of it where there is none), plus the largest file replaced (each new file is
/// written beside the old one before it takes its place).
std::uint64_t RoomNeeded(const unpack::Catalogue& catalogue, std::uint64_t archiveOnDisk,
                         const std::wstring& gameFolder, state::LocalSystem& files);

}  // namespace app
