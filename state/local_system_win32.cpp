// The Win32 side of LocalSystem: every path goes to the system's W functions in the form
// they take at any length (platform::LongPathForm: a game file of 260 characters or more
// must not read as missing where long paths are not enabled, the default on Windows).
// The C runtime's own switch that declares rand_s in <stdlib.h>.
#define _CRT_RAND_S  // NOLINT(bugprone-reserved-identifier)
#include <shlobj.h>
#include <stdlib.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cwchar>
#include <vector>

#include "platform/long_path.h"
#include "platform/win32_owners.h"
#include "state/local_system.h"

namespace state {
namespace {

// The path as the file calls take it: the extended form from the classic limit on.
std::wstring SystemPath(const std::wstring& path) { return platform::LongPathForm(path); }

}  // namespace

static_assert(kDriveUnknown == DRIVE_UNKNOWN && kDriveNoRootDir == DRIVE_NO_ROOT_DIR &&
                  kDriveRemovable == DRIVE_REMOVABLE && kDriveFixed == DRIVE_FIXED &&
                  kDriveRemote == DRIVE_REMOTE && kDriveCdrom == DRIVE_CDROM &&
                  kDriveRamdisk == DRIVE_RAMDISK,
              "DriveKind follows the Win32 numbering");

std::wstring MachineLocalSystem::LocalAppDataFolder(OwnerWindow owner) {
  wchar_t folder[MAX_PATH] = {};
  ::SHGetSpecialFolderPathW(owner, folder, CSIDL_LOCAL_APPDATA, FALSE);
  return folder;
}

std::vector<std::wstring> MachineLocalSystem::DriveRoots() {
  std::vector<std::wstring> roots;
  DWORD length = ::GetLogicalDriveStringsW(0, nullptr);
  if (length == 0) return roots;
  std::vector<wchar_t> buffer(length + 1, L'\0');
  if (::GetLogicalDriveStringsW(length, buffer.data()) == 0) return roots;
  // Each root ends in a zero; the list ends in an empty root.
  for (const wchar_t* root = buffer.data(); *root; root += wcslen(root) + 1) {
    roots.emplace_back(root);
  }
  return roots;
}

unsigned MachineLocalSystem::DriveType(const std::wstring& root) {
  return ::GetDriveTypeW(root.c_str());
}

bool MachineLocalSystem::QueryDiskSpace(const std::wstring& root, DiskSpace* space) {
  ULARGE_INTEGER available = {}, total = {};
  if (!::GetDiskFreeSpaceExW(SystemPath(root).c_str(), &available, &total, nullptr)) return false;
  space->availableToCaller = available.QuadPart;
  space->total = total.QuadPart;
  return true;
}

PathKind MachineLocalSystem::Kind(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(SystemPath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::kDirectory : PathKind::kFile;
}

bool MachineLocalSystem::FileSize(const std::wstring& path, std::uint64_t* size) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (!::GetFileAttributesExW(SystemPath(path).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return false;
  }
  *size = static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  return true;
}

bool MachineLocalSystem::RemoveEmptyFolder(const std::wstring& path) {
  return ::RemoveDirectoryW(SystemPath(path).c_str()) != FALSE;
}

bool MachineLocalSystem::MakeDirectory(const std::wstring& path) {
  return ::CreateDirectoryW(SystemPath(path).c_str(), nullptr) != FALSE;
}

namespace {

// The security identifier of the user this process runs as, in its string form.
std::wstring ProcessUserSid() {
  HANDLE rawToken = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &rawToken)) return {};
  const platform::KernelHandle token(rawToken);
  DWORD size = 0;
  ::GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<unsigned char> buffer(size);
  if (!::GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size)) return {};
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  LPWSTR text = nullptr;
  if (!::ConvertSidToStringSidW(user->User.Sid, &text)) return {};
  const platform::LocalMemory owned(text);
  return text;
}

}  // namespace

bool MachineLocalSystem::ProtectFolder(const std::wstring& path) {
  const std::wstring user = ProcessUserSid();
  if (user.empty()) return false;
  // Protected (not inherited from the drive root), passed on to every file and folder
  // below: SYSTEM, Administrators and the installing user full control; Users read and
  // execute (FILE_GENERIC_READ | FILE_GENERIC_EXECUTE).
  const std::wstring sddl =
      L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + user + L")(A;OICI;0x1200a9;;;BU)";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
    return false;
  }
  const platform::LocalMemory owned(descriptor);
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (!::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present) {
    return false;
  }
  std::wstring target = SystemPath(path);
  return ::SetNamedSecurityInfoW(&target[0], SE_FILE_OBJECT,
                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                 nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS;
}

bool MachineLocalSystem::ReadFile(const std::wstring& path, std::string* content) {
  content->clear();
  return ReadFileInPieces(
      path, [content](const char* data, std::size_t size) { content->append(data, size); });
}

bool MachineLocalSystem::ReadFileInPieces(
    const std::wstring& path, const std::function<void(const char*, std::size_t)>& piece) {
  platform::FileHandle file(::CreateFileW(SystemPath(path).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                                          nullptr));
  if (!file.Valid()) return false;
  // On the stack: a check of ten thousand small files must not pay a large allocation
  // (a mapping of its own, under Wine a system call) for each.
  char chunk[64 * 1024];
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(file.Get(), chunk, sizeof(chunk), &read, nullptr)) return false;
    if (read == 0) return true;
    piece(chunk, read);
  }
}

bool MachineLocalSystem::WriteFileFlushed(const std::wstring& path, const std::string& content) {
  platform::FileHandle file(::CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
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

bool MachineLocalSystem::ReplaceFile(const std::wstring& source, const std::wstring& target) {
  return ::MoveFileExW(SystemPath(source).c_str(), SystemPath(target).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool MachineLocalSystem::RemoveFile(const std::wstring& path) {
  return ::DeleteFileW(SystemPath(path).c_str()) != FALSE;
}

std::wstring MachineLocalSystem::ShortPath(const std::wstring& path) {
  const DWORD length = ::GetShortPathNameW(path.c_str(), nullptr, 0);
  if (length == 0) return {};
  std::wstring shortPath(length, L'\0');
  const DWORD written = ::GetShortPathNameW(path.c_str(), &shortPath[0], length);
  if (written == 0 || written >= length) return {};
  shortPath.resize(written);
  return shortPath;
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
