// Paths past the system's classic length limit. Windows refuses a path of 260 characters
// or more (248 for a folder) unless it is written in its extended form ("\\?\C:\...");
// a game's deep asset folders under a long install path reach that. The extended form is
// taken literally by the system, so it must be absolute, with backslashes only and no
// "." or ".." components.
//
// Portable: pure text rules, tested natively.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

/// Paths at least this long are given the extended form (the folder limit, 260 - 12).
constexpr std::size_t kLongPathFrom = 248;

/// The form of `path` the wide file calls take at any length. A drive path ("C:\...") or
/// a network path ("\\server\share\...") of kLongPathFrom characters or more becomes
/// "\\?\C:\..." or "\\?\UNC\server\share\...", with forward slashes turned into
/// backslashes, repeated separators and "." components dropped and ".." components
/// resolved (never above the root). Shorter paths, relative paths and paths already in an
/// extended or device form are returned unchanged.
std::wstring LongPathForm(const std::wstring& path);

}  // namespace platform
