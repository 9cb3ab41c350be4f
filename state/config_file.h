// The settings file data.cof in the launcher's local data folder. There is no settings
// object: every read and write opens the file and works on a fresh key map.
#pragma once

#include <string>

#include "state/config_format.h"
#include "state/local_system.h"

namespace state {

/// The shell's local application-data folder + "\\QUAV_BRISOL" (no trailing separator);
/// written to the debugger output. Creates nothing.
std::wstring GetLocalDataDir(OwnerWindow owner, LocalSystem& system = MachineSystem());

/// The value stored for `key` in `folder` + "\\data.cof", or "" when the file or the key
/// is missing (an empty value reads the same). Values are bytes as they were stored.
std::string ReadConfig(const std::string& key, const std::wstring& folder,
                       LocalSystem& system = MachineSystem());

/// Stores `key` = `value` in `folder` + "\\data.cof", keeping the other entries; creates
/// the folder and the file when missing. A file that exists but cannot be read is left
/// as it is, so that its entries are not lost. Failures are only logged.
void WriteConfig(const std::string& key, const std::string& value, const std::wstring& folder,
                 LocalSystem& system = MachineSystem());

/// The entries of the file at `path`; a file that cannot be read gives none.
ConfigMap LoadConfig(const std::wstring& path, LocalSystem& system = MachineSystem());

/// Rewrites the file at `path` with `entries`. The new content goes to a temporary file
/// beside it, which then replaces the file in one step: the file always holds either
/// the old or the new entries. Returns false (and leaves the file unchanged) on failure.
bool SaveConfig(const ConfigMap& entries, const std::wstring& path,
                LocalSystem& system = MachineSystem());

}  // namespace state
