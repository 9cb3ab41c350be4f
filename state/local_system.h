// The operating-system services the launcher's local state needs: the shell's local
// application-data folder, the drive list and free space, folders and whole-file I/O.
// The state logic goes through this interface so that it runs the same against the real
// system (Win32, or POSIX for native tests) and against a test's table of drives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace state {

#ifdef _WIN32
using OwnerWindow = HWND;
#else
using OwnerWindow = void*;
#endif

/// Drive types, numbered as the Win32 DRIVE_* constants.
enum DriveKind : unsigned {
  kDriveUnknown = 0,
  kDriveNoRootDir = 1,
  kDriveRemovable = 2,
  kDriveFixed = 3,
  kDriveRemote = 4,
  kDriveCdrom = 5,
  kDriveRamdisk = 6,
};

enum class PathKind { kMissing, kFile, kDirectory };

struct DiskSpace {
  std::uint64_t availableToCaller = 0;
  std::uint64_t total = 0;
};

/// System operations. Paths are wide text, as the system's W functions take them.
class LocalSystem {
 public:
  virtual ~LocalSystem() = default;

  /// The user's local application-data folder, as the shell names it; nothing is created.
  virtual std::wstring LocalAppDataFolder(OwnerWindow owner) = 0;
  /// The drive roots ("C:\\", ...) in the order the system lists them.
  virtual std::vector<std::wstring> DriveRoots() = 0;
  /// One of DriveKind, or any other number the system answers.
  virtual unsigned DriveType(const std::wstring& root) = 0;
  /// False when the volume cannot be queried (for example a drive that is not ready).
  virtual bool QueryDiskSpace(const std::wstring& root, DiskSpace* space) = 0;

  virtual PathKind Kind(const std::wstring& path) = 0;
  /// The length of the file at `path`; false when there is none (missing, or a folder).
  virtual bool FileSize(const std::wstring& path, std::uint64_t* size) = 0;
  /// Creates one folder whose parent exists.
  virtual bool MakeDirectory(const std::wstring& path) = 0;
  /// Gives the folder `path` an access list of its own, not inherited: the system and the
  /// administrators full control, the user running the launcher full control, every other
  /// user read and execute. False when the system refuses.
  virtual bool ProtectFolder(const std::wstring& path) = 0;
  /// Reads a whole file as bytes; false when it cannot be opened or read.
  virtual bool ReadFile(const std::wstring& path, std::string* content) = 0;
  /// Reads a whole file from start to end in pieces, handing each to `piece` (for files
  /// too large to hold at once); false when it cannot be opened or read.
  virtual bool ReadFileInPieces(const std::wstring& path,
                                const std::function<void(const char*, std::size_t)>& piece) = 0;
  /// Creates or truncates `path`, writes `content` and flushes it to the disk.
  virtual bool WriteFileFlushed(const std::wstring& path, const std::string& content) = 0;
  /// Puts `source` in place of `target` in one step: readers see the old or the new file.
  virtual bool ReplaceFile(const std::wstring& source, const std::wstring& target) = 0;
  virtual bool RemoveFile(const std::wstring& path) = 0;
  /// Removes the folder `path` if it is empty.
  virtual bool RemoveEmptyFolder(const std::wstring& path) = 0;
  /// The short (8.3) form of an existing `path`, or "" where the volume keeps no short
  /// names or the path does not exist.
  virtual std::wstring ShortPath(const std::wstring& path) = 0;
};

/// The real system: Win32 on Windows, POSIX natively (where the shell folder is
/// $XDG_DATA_HOME or ~/.local/share, the only drive is "/", paths are UTF-8 with "\\"
/// read as "/", and no file has a short name). Tests derive from it to
/// redirect single operations.
class MachineLocalSystem : public LocalSystem {
 public:
  std::wstring LocalAppDataFolder(OwnerWindow owner) override;
  std::vector<std::wstring> DriveRoots() override;
  unsigned DriveType(const std::wstring& root) override;
  bool QueryDiskSpace(const std::wstring& root, DiskSpace* space) override;
  PathKind Kind(const std::wstring& path) override;
  bool FileSize(const std::wstring& path, std::uint64_t* size) override;
  bool MakeDirectory(const std::wstring& path) override;
  bool ProtectFolder(const std::wstring& path) override;
  bool ReadFile(const std::wstring& path, std::string* content) override;
  bool ReadFileInPieces(const std::wstring& path,
                        const std::function<void(const char*, std::size_t)>& piece) override;
  bool WriteFileFlushed(const std::wstring& path, const std::string& content) override;
  bool ReplaceFile(const std::wstring& source, const std::wstring& target) override;
  bool RemoveFile(const std::wstring& path) override;
  bool RemoveEmptyFolder(const std::wstring& path) override;
  std::wstring ShortPath(const std::wstring& path) override;
};

/// The process-wide real system, used when a caller names none.
LocalSystem& MachineSystem();

/// One 32-bit value from the operating system's random source (rand_s on Windows).
std::uint32_t OsRandomSeed();

}  // namespace state
