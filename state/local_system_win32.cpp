// The Win32 side of LocalSystem. Narrow paths are ANSI text and go to the wide API
// through the ANSI code page.
#define _CRT_RAND_S  // declares rand_s in <stdlib.h>
#include <shlobj.h>
#include <stdlib.h>

#include <algorithm>
#include <cwchar>

#include "platform/text_encoding.h"
#include "state/local_system.h"

namespace state {

static_assert(kDriveUnknown == DRIVE_UNKNOWN && kDriveNoRootDir == DRIVE_NO_ROOT_DIR &&
                  kDriveRemovable == DRIVE_REMOVABLE && kDriveFixed == DRIVE_FIXED &&
                  kDriveRemote == DRIVE_REMOTE && kDriveCdrom == DRIVE_CDROM &&
                  kDriveRamdisk == DRIVE_RAMDISK,
              "DriveKind follows the Win32 numbering");

namespace {

std::wstring Wide(const std::string& path) { return platform::AnsiToWide(path); }

// Closes a file handle when it goes out of scope.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() {
    if (Valid()) ::CloseHandle(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }
  // Closes now and reports whether the close itself succeeded.
  bool Close() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return ::CloseHandle(handle) != FALSE;
  }

 private:
  HANDLE handle_;
};

}  // namespace

std::wstring MachineLocalSystem::LocalAppDataFolder(OwnerWindow owner) {
  wchar_t folder[MAX_PATH] = {};
  ::SHGetSpecialFolderPathW(owner, folder, CSIDL_LOCAL_APPDATA, FALSE);
  return folder;
}

std::vector<std::string> MachineLocalSystem::DriveRoots() {
  std::vector<std::string> roots;
  DWORD length = ::GetLogicalDriveStringsW(0, nullptr);
  if (length == 0) return roots;
  std::vector<wchar_t> buffer(length + 1, L'\0');
  if (::GetLogicalDriveStringsW(length, buffer.data()) == 0) return roots;
  // Each root ends in a zero; the list ends in an empty root.
  for (const wchar_t* root = buffer.data(); *root; root += wcslen(root) + 1) {
    roots.push_back(platform::WideToAnsi(root));
  }
  return roots;
}

unsigned MachineLocalSystem::DriveType(const std::string& root) {
  return ::GetDriveTypeW(Wide(root).c_str());
}

bool MachineLocalSystem::QueryDiskSpace(const std::string& root, DiskSpace* space) {
  ULARGE_INTEGER available = {}, total = {};
  if (!::GetDiskFreeSpaceExW(Wide(root).c_str(), &available, &total, nullptr)) return false;
  space->availableToCaller = available.QuadPart;
  space->total = total.QuadPart;
  return true;
}

PathKind MachineLocalSystem::Kind(const std::string& path) {
  DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::kDirectory : PathKind::kFile;
}

bool MachineLocalSystem::MakeDirectory(const std::string& path) {
  return ::CreateDirectoryW(Wide(path).c_str(), nullptr) != FALSE;
}

bool MachineLocalSystem::ReadFile(const std::string& path, std::string* content) {
  FileHandle file(::CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return false;
  content->clear();
  char chunk[4096];
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(file.Get(), chunk, sizeof(chunk), &read, nullptr)) return false;
    if (read == 0) return true;
    content->append(chunk, read);
  }
}

bool MachineLocalSystem::WriteFileFlushed(const std::string& path, const std::string& content) {
  FileHandle file(::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return false;
  size_t done = 0;
  while (done < content.size()) {
    DWORD written = 0;
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1 << 20));
    if (!::WriteFile(file.Get(), content.data() + done, chunk, &written, nullptr) || written == 0) {
      return false;
    }
    done += written;
  }
  if (!::FlushFileBuffers(file.Get())) return false;
  return file.Close();
}

bool MachineLocalSystem::ReplaceFile(const std::string& source, const std::string& target) {
  return ::MoveFileExW(Wide(source).c_str(), Wide(target).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool MachineLocalSystem::RemoveFile(const std::string& path) {
  return ::DeleteFileW(Wide(path).c_str()) != FALSE;
}

LocalSystem& MachineSystem() {
  static MachineLocalSystem system;
  return system;
}

std::uint32_t OsRandomSeed() {
  unsigned int value = 0;
  // rand_s draws from the system's cryptographic generator; it fails only when that
  // generator is missing, where the zero seed still gives a valid engine.
  rand_s(&value);
  return value;
}

}  // namespace state
