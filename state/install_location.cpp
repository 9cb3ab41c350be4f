#include "state/install_location.h"

#include <cstdint>

#include "platform/debug_output.h"
#include "state/config_file.h"
#include "state/directories.h"

namespace state {
namespace {

const char kKey[] = "install_path";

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

// Bytes as megabytes the way the figures were always logged: in single precision.
// The volatile store rounds to float even where the compiler keeps wider intermediates.
float Megabytes(std::uint64_t bytes) {
  volatile float value = static_cast<float>(bytes);
  value = value * (1.0f / 1024);
  value = value * (1.0f / 1024);
  return value;
}

}  // namespace

std::string PickInstallDrive(LocalSystem& system) {
  const std::vector<std::string> roots = system.DriveRoots();
  if (roots.empty()) return {};
  size_t best = 0;
  std::uint64_t bestFree = 0;
  for (size_t i = 0; i < roots.size(); ++i) {
    const std::string& root = roots[i];
    const unsigned type = system.DriveType(root);
    if (const char* word = DriveWord(type)) platform::DebugOutput(word + root);
    if (!IsMeasured(type)) continue;
    DiskSpace space;
    if (!system.QueryDiskSpace(root, &space)) {
      platform::DebugOutput(kNotReady);
      continue;
    }
    platform::DebugOutputF("%s totalspace:%f MB", root.c_str(),
                           static_cast<double>(Megabytes(space.total)));
    platform::DebugOutputF("%s freespace:%f MB", root.c_str(),
                           static_cast<double>(Megabytes(space.availableToCaller)));
    if (space.availableToCaller >= bestFree) {
      best = i;
      bestFree = space.availableToCaller;
    }
  }
  return roots[best];
}

std::string GetInstallPath(OwnerWindow owner, const std::string& folderName, LocalSystem& system) {
  const std::string dataFolder = GetLocalDataDir(owner, system);
  std::string path = ReadConfig(kKey, dataFolder, system);
  if (!path.empty()) {
    platform::DebugOutput("install_path had created." + path);
    return path;
  }
  const std::string drive = PickInstallDrive(system);
  // Without any drive there is nowhere on a root to try.
  if (!drive.empty() && CreateDirectories(drive + folderName + "\\", system) == 0) {
    platform::DebugOutput("disk:" + drive + " can write.");
    path = drive + folderName;
  } else {
    platform::DebugOutput("dir:" + drive + folderName + " create fail.");
    path = dataFolder + "\\" + folderName + "\\";
    platform::DebugOutput("change install path:" + path);
  }
  WriteConfig(kKey, path, dataFolder, system);
  return path;
}

}  // namespace state
