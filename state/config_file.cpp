#include "state/config_file.h"

#include "platform/debug_output.h"
#include "platform/text_encoding.h"
#include "state/directories.h"

namespace state {
namespace {

constexpr size_t kMaxPath = 260;
const wchar_t kFileName[] = L"\\data.cof";
// " 不存在" (" does not exist") in code page 936.
const char kMissing[] = " \xb2\xbb\xb4\xe6\xd4\xda";

}  // namespace

std::wstring GetLocalDataDir(OwnerWindow owner, LocalSystem& system) {
  std::wstring folder = system.LocalAppDataFolder(owner) + L"\\QUAV_BRISOL";
  // The folder was always formatted into a buffer of MAX_PATH characters.
  if (folder.size() >= kMaxPath) folder.resize(kMaxPath - 1);
  platform::DebugOutput(platform::DisplayText(folder));
  return folder;
}

std::string ReadConfig(const std::string& key, const std::wstring& folder, LocalSystem& system) {
  const std::wstring path = folder + kFileName;
  const platform::AnsiText shown = platform::DisplayText(path);
  platform::DebugOutput(shown);
  if (system.Kind(path) == PathKind::kMissing) {
    platform::DebugOutput(shown + kMissing);
    return {};
  }
  const ConfigMap entries = LoadConfig(path, system);
  auto found = entries.find(key);
  return found == entries.end() ? std::string() : found->second;
}

void WriteConfig(const std::string& key, const std::string& value, const std::wstring& folder,
                 LocalSystem& system) {
  const std::wstring path = folder + kFileName;
  ConfigMap entries;
  if (system.Kind(path) != PathKind::kMissing) {
    std::string bytes;
    if (!system.ReadFile(path, &bytes)) {
      // Rewriting now would keep only the new key and drop everything stored before.
      // Keys are the launcher's own, ASCII.
      platform::DebugOutput(platform::DisplayText(path) + " cannot be read; " +
                            platform::AsciiText(key) + " is not stored.");
      return;
    }
    entries = ParseConfig(bytes);
  }
  // Callers write a key only after reading it as empty, so a present key holds an
  // empty value, which the new one replaces.
  entries[key] = value;
  CreateDirectories(folder + L"\\", system);
  SaveConfig(entries, path, system);
}

ConfigMap LoadConfig(const std::wstring& path, LocalSystem& system) {
  std::string bytes;
  if (!system.ReadFile(path, &bytes)) {
    platform::DebugOutput(platform::DisplayText(path) + " cannot be read.");
    return {};
  }
  return ParseConfig(bytes);
}

bool SaveConfig(const ConfigMap& entries, const std::wstring& path, LocalSystem& system) {
  // Written in full and flushed before it takes the file's place, so that a crash or a
  // full disk part-way through never leaves a shortened settings file.
  const std::wstring temporary = path + L".tmp";
  if (!system.WriteFileFlushed(temporary, FormatConfig(entries))) {
    platform::DebugOutput(platform::DisplayText(temporary) + " write failed.");
    system.RemoveFile(temporary);
    return false;
  }
  if (!system.ReplaceFile(temporary, path)) {
    platform::DebugOutput(platform::DisplayText(path) + " replace failed.");
    system.RemoveFile(temporary);
    return false;
  }
  return true;
}

}  // namespace state
