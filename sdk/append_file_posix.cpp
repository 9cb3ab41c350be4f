// Native side of the download file: a POSIX descriptor in append mode.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/text_encoding.h"
#include "sdk/append_file.h"

namespace TamsuSdk {

bool AppendFile::Open(const std::wstring& path) {
  Close();
  fd_ = ::open(platform::WideToUtf8(path).CStr(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd_ < 0) error_ = static_cast<unsigned long>(errno);
  return fd_ >= 0;
}

bool AppendFile::IsOpen() const { return fd_ >= 0; }

std::int64_t AppendFile::SizeOf(const std::wstring& path) {
  struct stat info;
  if (::stat(platform::WideToUtf8(path).CStr(), &info) != 0) return errno == ENOENT ? 0 : -1;
  return static_cast<std::int64_t>(info.st_size);
}

// No program holds a file here the way Windows' share modes let one do.
bool AppendFile::Held() const { return false; }

std::int64_t AppendFile::Size() const {
  struct stat info;
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

bool AppendFile::Truncate() {
  if (fd_ >= 0 && ::ftruncate(fd_, 0) == 0) return true;
  error_ = fd_ >= 0 ? static_cast<unsigned long>(errno) : EBADF;
  return false;
}

std::size_t AppendFile::Append(const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  std::size_t written = 0;
  while (fd_ >= 0 && written < size) {
    const ssize_t n = ::write(fd_, bytes + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? static_cast<unsigned long>(errno) : ENOSPC;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  return written;
}

platform::AnsiText AppendFile::LastErrorText() const {
  // std::strerror may share one buffer between threads; the error category does not.
  return error_ ? platform::AnsiText(std::generic_category().message(static_cast<int>(error_)))
                : platform::AnsiText();
}

void AppendFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace TamsuSdk
