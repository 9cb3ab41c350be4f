#include "state/install_location.h"

#include <cstdint>

#include "platform/debug_output.h"
#include "platform/text_encoding.h"
#include "state/config_file.h"
#include "state/directories.h"

namespace state {
namespace {

const char kKey[] = "install_path";

// Whether the drive a stored install path lies on is gone (an unplugged disk, a changed
// letter): the system says no such root exists. A drive that is there but full, slow or
// not ready keeps its path.
bool DriveIsGone(const std::wstring& path, LocalSystem& system) {
  const auto upper = [](wchar_t c) { return c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c; };
  if (path.size() < 2 || path[1] != L':' || upper(path[0]) < L'A' || upper(path[0]) > L'Z') {
    return false;
  }
  return system.DriveType(path.substr(0, 2) + L"\\") == kDriveNoRootDir;
}

// The debugger word for a drive type (code page 936), or nullptr for a type that is
// measured without a word.
const char* DriveWord(unsigned type) {
  switch (type) {
    case kDriveFixed:
      return "\xd3\xb2\xc5\xcc";  // "硬盘" (hard disk)
    case kDriveCdrom:
      return "\xb9\xe2\xc7\xfd";  // "光驱" (optical drive)
    case kDriveRemovable:
      return "\xbf\xc9\xd2\xc6\xb6\xaf\xca\xbd\xb4\xc5\xc5\xcc";  // "可移动式磁盘" (removable)
    case kDriveRemote:
      return "\xcd\xf8\xc2\xe7\xb4\xc5\xc5\xcc";  // "网络磁盘" (network drive)
    case kDriveRamdisk:
      return "\xd0\xe9\xc4\xe2RAM\xb4\xc5\xc5\xcc";  // "虚拟RAM磁盘" (RAM disk)
    case kDriveUnknown:
      return "\xce\xb4\xd6\xaa\xc9\xe8\xb1\xb8";  // "未知设备" (unknown device)
    default:
      return nullptr;
  }
}

bool IsMeasured(unsigned type) { return type == kDriveFixed || DriveWord(type) == nullptr; }

// "设备未准备好" ("device not ready") in code page 936.
const char kNotReady[] = "\xc9\xe8\xb1\xb8\xce\xb4\xd7\xbc\xb1\xb8\xba\xc3";

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The install path as data.cof stores it: ANSI text that the next start reads back as
// the same folder. A path the code page cannot write (a user name in another script) is
// stored as the short form of its longest existing folder followed by the rest, which
// is ASCII; "" when there is none (a volume without short names).
std::string StoredForm(const std::wstring& path, LocalSystem& system) {
  bool ok = false;
  std::string ansi = platform::WideToAnsi(path, &ok).Bytes();
  if (ok) return ansi;
  for (size_t end = path.size(); end > 0; --end) {
    if (!IsSeparator(path[end - 1])) continue;
    const std::wstring folder = path.substr(0, end);
    if (system.Kind(folder) != PathKind::kDirectory) continue;
    const std::wstring shortFolder = system.ShortPath(folder);
    if (shortFolder.empty()) return {};
    const std::wstring joined =
        shortFolder + (IsSeparator(shortFolder.back()) ? L"" : L"\\") + path.substr(end);
    ansi = platform::WideToAnsi(joined, &ok).Bytes();
    return ok ? ansi : std::string();
  }
  return {};
}

// Bytes as megabytes the way the figures were always logged: in single precision.
// The volatile store rounds to float even where the compiler keeps wider intermediates.
float Megabytes(std::uint64_t bytes) {
  volatile float value = static_cast<float>(bytes);
  value = value * (1.0f / 1024);
  value = value * (1.0f / 1024);
  return value;
}

}  // namespace

std::wstring PickInstallDrive(LocalSystem& system) {
  const std::vector<std::wstring> roots = system.DriveRoots();
  if (roots.empty()) return {};
  size_t best = 0;
  std::uint64_t bestFree = 0;
  for (size_t i = 0; i < roots.size(); ++i) {
    const std::wstring& root = roots[i];
    const platform::AnsiText shownRoot = platform::DisplayText(root);
    const unsigned type = system.DriveType(root);
    if (const char* word = DriveWord(type))
      platform::DebugOutput(platform::AnsiText(word) + shownRoot);
    if (!IsMeasured(type)) continue;
    DiskSpace space;
    if (!system.QueryDiskSpace(root, &space)) {
      platform::DebugOutput(kNotReady);
      continue;
    }
    // Decimal of a double prints as "%f" does.
    platform::DebugOutput(shownRoot + " totalspace:" +
                          platform::Decimal(static_cast<double>(Megabytes(space.total))) + " MB");
    platform::DebugOutput(
        shownRoot + " freespace:" +
        platform::Decimal(static_cast<double>(Megabytes(space.availableToCaller))) + " MB");
    if (space.availableToCaller >= bestFree) {
      best = i;
      bestFree = space.availableToCaller;
    }
  }
  return roots[best];
}

std::wstring GetInstallPath(OwnerWindow owner, const std::wstring& folderName,
                            LocalSystem& system) {
  const std::wstring dataFolder = GetLocalDataDir(owner, system);
  // The stored path is in the system's ANSI code page, as it was written.
  const platform::AnsiText stored(ReadConfig(kKey, dataFolder, system));
  if (!stored.Empty()) {
    platform::DebugOutput("install_path had created." + stored);
    bool ok = false;
    std::wstring path = platform::AnsiToWide(stored, &ok);
    if (ok && !DriveIsGone(path, system)) return path;
    platform::DebugOutput(ok ? "install_path " + platform::DisplayText(path) +
                                   " is on a drive that is gone; choosing again"
                             : platform::AnsiText("install_path is not text of this system's "
                                                  "code page; choosing again"));
  }
  const std::wstring drive = PickInstallDrive(system);
  std::wstring path;
  const bool existed = !drive.empty() && system.Kind(drive + folderName) == PathKind::kDirectory;
  // Without any drive there is nowhere on a root to try.
  if (!drive.empty() && CreateDirectories(drive + folderName + L"\\", system) == 0) {
    platform::DebugOutput("disk:" + platform::DisplayText(drive) + " can write.");
    path = drive + folderName;
    // At a drive root, a new folder inherits rights that let every account of the machine
    // change what is put below (the game, which may run elevated, and the launcher copy
    // behind the shortcut): the folder it made gets its own list. One that was there is
    // left as it is.
    if (!existed && !system.ProtectFolder(path)) {
      platform::DebugOutput("The install folder " + platform::DisplayText(path) +
                            " keeps the rights it inherited: its own cannot be set");
    }
  } else {
    platform::DebugOutput("dir:" + platform::DisplayText(drive + folderName) + " create fail.");
    path = dataFolder + L"\\" + folderName + L"\\";
    platform::DebugOutput("change install path:" + platform::DisplayText(path));
    // Made now so that a path the code page cannot write has a short form to store.
    CreateDirectories(dataFolder + L"\\", system);
  }
  const std::string storedForm = StoredForm(path, system);
  if (storedForm.empty()) {
    platform::DebugOutput("install_path " + platform::DisplayText(path) +
                          " cannot be written in this system's code page and its folder has no "
                          "short name: it is not stored and is chosen again at the next start");
  } else {
    WriteConfig(kKey, storedForm, dataFolder, system);
  }
  return path;
}

}  // namespace state
