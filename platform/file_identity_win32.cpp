#include "platform/file_identity.h"

#include <windows.h>

#include "platform/long_path.h"
#include "platform/win32_owners.h"

namespace platform {
namespace {

// The volume and index of the file at `path`; false when it cannot be opened. No access
// is asked for, so a running program and a file another program holds still answer.
bool IdentityOf(const std::wstring& path, BY_HANDLE_FILE_INFORMATION* info) {
  const FileHandle file(::CreateFileW(LongPathForm(path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return file.Valid() && ::GetFileInformationByHandle(file.Get(), info);
}

}  // namespace

FileIdentity CompareFileIdentity(const std::wstring& a, const std::wstring& b) {
  BY_HANDLE_FILE_INFORMATION first = {};
  BY_HANDLE_FILE_INFORMATION second = {};
  if (!IdentityOf(a, &first) || !IdentityOf(b, &second)) return FileIdentity::kUnknown;
  const bool same = first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
                    first.nFileIndexHigh == second.nFileIndexHigh &&
                    first.nFileIndexLow == second.nFileIndexLow;
  return same ? FileIdentity::kSame : FileIdentity::kDifferent;
}

}  // namespace platform
