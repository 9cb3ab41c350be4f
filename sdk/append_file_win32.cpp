// Windows side of the download file: a Win32 handle, so sizes and offsets are 64-bit
// whatever the C runtime's stream functions can do.
#include <windows.h>

#include <algorithm>

#include "platform/held_file.h"
#include "platform/system_error.h"
#include "sdk/append_file.h"

namespace TamsuSdk {

bool AppendFile::Open(const std::wstring& path) {
  Close();
  HANDLE handle = INVALID_HANDLE_VALUE;
  // The lambda's return value becomes error_, with 0 meaning opened, so a successful Open clears
  // the code of an earlier failure.
  error_ = platform::RetryWhileHeld(path, platform::HeldFileUse::kOpen, [&]() -> unsigned long {
    // OPEN_ALWAYS creates a missing file and keeps an existing one's bytes, which a resumed
    // download appends to.
    handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
  });
  file_.Reset(handle);
  return file_.Valid();
}

std::int64_t AppendFile::SizeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : -1;
  }
  // The size comes in two 32-bit halves: high 1 and low 0 give 4294967296 bytes (4 GiB).
  return static_cast<std::int64_t>((static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) |
                                   data.nFileSizeLow);
}

bool AppendFile::Held() const {
  return platform::IsHeldFileError(error_, platform::HeldFileUse::kOpen);
}

bool AppendFile::IsOpen() const { return file_.Valid(); }

std::int64_t AppendFile::Size() const {
  LARGE_INTEGER size;
  if (!file_ || !::GetFileSizeEx(file_.Get(), &size)) return -1;
  return size.QuadPart;
}

bool AppendFile::Truncate() {
  LARGE_INTEGER zero = {};
  if (file_ && ::SetFilePointerEx(file_.Get(), zero, nullptr, FILE_BEGIN) &&
      ::SetEndOfFile(file_.Get())) {
    return true;
  }
  // Without a handle no system call ran, so ERROR_INVALID_HANDLE gives LastErrorText words to
  // show.
  error_ = file_ ? ::GetLastError() : ERROR_INVALID_HANDLE;
  return false;
}

std::size_t AppendFile::Append(const void* data, std::size_t size) {
  if (!file_) return 0;
  // Always at the current end, even if someone else wrote to the file meanwhile.
  LARGE_INTEGER zero = {};
  if (!::SetFilePointerEx(file_.Get(), zero, nullptr, FILE_END)) {
    error_ = ::GetLastError();
    return 0;
  }
  const char* bytes = static_cast<const char*>(data);
  std::size_t written = 0;
  while (written < size) {
    // WriteFile takes a DWORD count, so writes are capped at 1 GiB each: 3 GiB goes out in three
    // calls.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - written, 1u << 30));
    DWORD n = 0;
    if (!::WriteFile(file_.Get(), bytes + written, chunk, &n, nullptr)) {
      error_ = ::GetLastError();
      break;
    }
    // A write that succeeds but takes nothing would repeat forever, so it ends the loop.
    if (n == 0) {
      error_ = ERROR_DISK_FULL;  // nothing taken, nothing said: the medium is full
      break;
    }
    // A short write only advances the offset; the loop sends the rest from there.
    written += n;
  }
  return written;
}

platform::AnsiText AppendFile::LastErrorText() const {
  return error_ ? platform::SystemErrorText(error_) : platform::AnsiText();
}

void AppendFile::Close() { file_.Reset(); }

}  // namespace TamsuSdk
