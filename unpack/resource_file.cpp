#include "unpack/resource_file.h"

#include <windows.h>

#include "platform/debug_output.h"
#include "platform/held_file.h"
#include "platform/resource_bytes.h"
#include "platform/win32_owners.h"
#include "state/directories.h"

namespace unpack {
namespace {

constexpr size_t kMaxPath = 260;

// Logs `text` and fails, leaving the system's last error for the caller to read.
int Fail(const platform::AnsiText& text) {
  const DWORD error = ::GetLastError();
  platform::DebugOutput(text);
  ::SetLastError(error);
  return 0;
}

bool FileSize(const std::wstring& path, ULONGLONG* size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  *size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

}  // namespace

int WriteResourceFile(const std::wstring& type, const std::wstring& path) {
  if (path.size() >= kMaxPath) return Fail("Create File Error!");

  const platform::ResourceBytes resource =
      platform::FindResourceBytes(nullptr, MAKEINTRESOURCEW(kResourceFileId), type.c_str());
  const DWORD size = static_cast<DWORD>(resource.size);

  const DWORD existing = ::GetFileAttributesW(path.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES) {
    ULONGLONG fileSize = 0;
    // Without a resource to compare with, the file on disk is the best there is.
    if ((existing & FILE_ATTRIBUTE_DIRECTORY) || size == 0 || !FileSize(path, &fileSize) ||
        fileSize == size) {
      platform::DebugOutput("Resource exist!");
      return 1;
    }
    platform::DebugOutput("Resource size differs, rewrite!");
    if (existing & FILE_ATTRIBUTE_READONLY) {
      ::SetFileAttributesW(path.c_str(), existing & ~FILE_ATTRIBUTE_READONLY);
    }
  }

  state::CreateDirectories(path);

  switch (resource.failure) {
    case platform::ResourceBytes::kNone:
      break;
    case platform::ResourceBytes::kNotFound:
      return Fail("Find Resource Error!");
    case platform::ResourceBytes::kEmpty:
      return Fail("Get Resource Error!");
    case platform::ResourceBytes::kNotLoaded:
      return Fail("Load Resource Error!");
    case platform::ResourceBytes::kNotLocked:
      return Fail("Lock Resource Error!");
  }
  const void* bytes = resource.data;

  platform::FileHandle file;
  // A scanner may hold the old file (access denied then counts as held too).
  const platform::HeldFileUse use = existing != INVALID_FILE_ATTRIBUTES
                                        ? platform::HeldFileUse::kReplace
                                        : platform::HeldFileUse::kOpen;
  const unsigned long createError = platform::RetryWhileHeld(path, use, [&]() -> unsigned long {
    file.Reset(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    return file ? 0 : ::GetLastError();
  });
  if (!file) {
    ::SetLastError(createError);
    return Fail("Create File Error!");
  }
  DWORD written = 0;
  const BOOL wrote = ::WriteFile(file.Get(), bytes, size, &written, nullptr);
  // A short write without an error is a full medium.
  const DWORD error = !wrote ? ::GetLastError() : ERROR_DISK_FULL;
  file.Reset();
  // A short write leaves a cut-off library: count it as the failure it is.
  if (!wrote || written != size) {
    ::SetLastError(error);
    return Fail("Write To File Error!");
  }
  return 1;
}

}  // namespace unpack
