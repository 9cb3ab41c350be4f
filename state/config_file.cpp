#include "state/config_file.h"

#include "platform/debug_output.h"
#include "platform/text_encoding.h"
#include "state/directories.h"

namespace state {
namespace {

constexpr size_t kMaxPath = 260;
const char kFileName[] = "\\data.cof";
// " 不存在" (" does not exist") in code page 936.
const char kMissing[] = " \xb2\xbb\xb4\xe6\xd4\xda";

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// ANSI text for `wide`, where, as in the system's own conversion, a character the code
// page lacks becomes "?" rather than emptying the whole text.
std::string ToAnsiLossy(const std::wstring& wide) {
  bool ok = false;
  std::string ansi = platform::FromWide(wide, platform::kCodePageAnsi, &ok);
  if (ok) return ansi;
  ansi.clear();
  for (size_t i = 0; i < wide.size(); ++i) {
    size_t length = (IsHighSurrogate(wide[i]) && i + 1 < wide.size()) ? 2 : 1;
    std::string part = platform::FromWide(wide.substr(i, length), platform::kCodePageAnsi, &ok);
    ansi += ok ? part : "?";
    i += length - 1;
  }
  return ansi;
}

}  // namespace

std::string GetLocalDataDir(OwnerWindow owner, LocalSystem& system) {
  std::wstring folder = system.LocalAppDataFolder(owner) + L"\\QUAV_BRISOL";
  // The folder was always formatted into a buffer of MAX_PATH characters.
  if (folder.size() >= kMaxPath) folder.resize(kMaxPath - 1);
  std::string narrow = ToAnsiLossy(folder);
  platform::DebugOutput(narrow);
  return narrow;
}

std::string ReadConfig(const std::string& key, const std::string& folder, LocalSystem& system) {
  const std::string path = folder + kFileName;
  platform::DebugOutput(path);
  if (system.Kind(path) == PathKind::kMissing) {
    platform::DebugOutput(path + kMissing);
    return {};
  }
  const ConfigMap entries = LoadConfig(path, system);
  auto found = entries.find(key);
  return found == entries.end() ? std::string() : found->second;
}

void WriteConfig(const std::string& key, const std::string& value, const std::string& folder,
                 LocalSystem& system) {
  const std::string path = folder + kFileName;
  ConfigMap entries;
  if (system.Kind(path) != PathKind::kMissing) {
    std::string bytes;
    if (!system.ReadFile(path, &bytes)) {
      // Rewriting now would keep only the new key and drop everything stored before.
      platform::DebugOutput(path + " cannot be read; " + key + " is not stored.");
      return;
    }
    entries = ParseConfig(bytes);
  }
  // Callers write a key only after reading it as empty, so a present key holds an
  // empty value, which the new one replaces.
  entries[key] = value;
  CreateDirectories(folder + "\\", system);
  SaveConfig(entries, path, system);
}

ConfigMap LoadConfig(const std::string& path, LocalSystem& system) {
  std::string bytes;
  if (!system.ReadFile(path, &bytes)) {
    platform::DebugOutput(path + " cannot be read.");
    return {};
  }
  return ParseConfig(bytes);
}

bool SaveConfig(const ConfigMap& entries, const std::string& path, LocalSystem& system) {
  // Written in full and flushed before it takes the file's place, so that a crash or a
  // full disk part-way through never leaves a shortened settings file.
  const std::string temporary = path + ".tmp";
  if (!system.WriteFileFlushed(temporary, FormatConfig(entries))) {
    platform::DebugOutput(temporary + " write failed.");
    system.RemoveFile(temporary);
    return false;
  }
  if (!system.ReplaceFile(temporary, path)) {
    platform::DebugOutput(path + " replace failed.");
    system.RemoveFile(temporary);
    return false;
  }
  return true;
}

}  // namespace state
