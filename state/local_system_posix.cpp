// The POSIX side of LocalSystem, for native builds: wide paths become UTF-8 in which
// "\\" separates folders as on Windows, the local application-data folder is the XDG
// data folder, the only drive is "/" and no file has a short name.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/text_encoding.h"
#include "state/local_system.h"

namespace state {
namespace {

// Closes a file descriptor when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return fd_; }
  bool Close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// The state code joins paths with backslashes, as Windows expects.
std::string Native(const std::wstring& path) {
  std::string native = platform::WideToUtf8(path).Bytes();
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
}

}  // namespace

std::wstring MachineLocalSystem::LocalAppDataFolder(OwnerWindow) {
  // No thread of the launcher changes its environment, so reading it is safe anywhere.
  std::string folder;
  const char* data = std::getenv("XDG_DATA_HOME");  // NOLINT(concurrency-mt-unsafe)
  const char* home = std::getenv("HOME");           // NOLINT(concurrency-mt-unsafe)
  if (data && *data) {
    folder = data;
  } else if (home) {
    folder = std::string(home) + "/.local/share";
  }
  return platform::Utf8ToWide(platform::Utf8Text(folder));
}

std::vector<std::wstring> MachineLocalSystem::DriveRoots() { return {L"/"}; }

unsigned MachineLocalSystem::DriveType(const std::wstring&) { return kDriveFixed; }

bool MachineLocalSystem::QueryDiskSpace(const std::wstring& root, DiskSpace* space) {
  struct statvfs info;
  if (::statvfs(Native(root).c_str(), &info) != 0) return false;
  space->availableToCaller = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
  space->total = static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize;
  return true;
}

PathKind MachineLocalSystem::Kind(const std::wstring& path) {
  struct stat info;
  if (::stat(Native(path).c_str(), &info) != 0) return PathKind::kMissing;
  return S_ISDIR(info.st_mode) ? PathKind::kDirectory : PathKind::kFile;
}

bool MachineLocalSystem::FileSize(const std::wstring& path, std::uint64_t* size) {
  struct stat info;
  if (::stat(Native(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  *size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

bool MachineLocalSystem::RemoveEmptyFolder(const std::wstring& path) {
  return ::rmdir(Native(path).c_str()) == 0;
}

bool MachineLocalSystem::MakeDirectory(const std::wstring& path) {
  return ::mkdir(Native(path).c_str(), 0755) == 0;
}

bool MachineLocalSystem::ProtectFolder(const std::wstring& path) {
  // The same split in POSIX terms: the owner may change it, everyone else read and enter.
  return ::chmod(Native(path).c_str(), 0755) == 0;
}

bool MachineLocalSystem::ReadFile(const std::wstring& path, std::string* content) {
  content->clear();
  return ReadFileInPieces(
      path, [content](const char* data, std::size_t size) { content->append(data, size); });
}

bool MachineLocalSystem::ReadFileInPieces(
    const std::wstring& path, const std::function<void(const char*, std::size_t)>& piece) {
  FileDescriptor file(::open(Native(path).c_str(), O_RDONLY | O_CLOEXEC));
  if (file.Get() < 0) return false;
  // On the stack: a check of ten thousand small files must not pay a large allocation
  // for each.
  char chunk[64 * 1024];
  for (;;) {
    ssize_t read = ::read(file.Get(), chunk, sizeof(chunk));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return false;
    if (read == 0) return true;
    piece(chunk, static_cast<std::size_t>(read));
  }
}

bool MachineLocalSystem::WriteFileFlushed(const std::wstring& path, const std::string& content) {
  FileDescriptor file(::open(Native(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (file.Get() < 0) return false;
  size_t done = 0;
  while (done < content.size()) {
    ssize_t written = ::write(file.Get(), content.data() + done, content.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  if (::fsync(file.Get()) != 0) return false;
  return file.Close();
}

bool MachineLocalSystem::ReplaceFile(const std::wstring& source, const std::wstring& target) {
  return std::rename(Native(source).c_str(), Native(target).c_str()) == 0;
}

bool MachineLocalSystem::RemoveFile(const std::wstring& path) {
  return ::unlink(Native(path).c_str()) == 0;
}

std::wstring MachineLocalSystem::ShortPath(const std::wstring&) { return {}; }

LocalSystem& MachineSystem() {
  static MachineLocalSystem system;
  return system;
}

std::uint32_t OsRandomSeed() {
  std::random_device source;
  return source();
}

}  // namespace state
