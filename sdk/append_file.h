// The download's target file, opened so that data is only ever added at its end, with
// 64-bit sizes on every system (packages can be larger than 2 GiB).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace TamsuSdk {

class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile() { Close(); }
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  /// Opens `path` (system ANSI code page) for appending, creating it when missing.
  /// Other readers and writers may share it. False when it cannot be opened.
  bool Open(const std::string& path);
  bool IsOpen() const;
  /// The file's size in bytes, or -1 when it cannot be told.
  std::int64_t Size() const;
  /// Empties the file; later appends start at offset 0.
  bool Truncate();
  /// Adds `size` bytes at the end; returns how many were written.
  std::size_t Append(const void* data, std::size_t size);
  void Close();
  /// The system's words for why the last Open, Truncate or Append failed ("" before any
  /// failure), for the log: a full disk, access denied.
  std::string LastErrorText() const;

 private:
#ifdef _WIN32
  void* handle_ = nullptr;  // HANDLE
#else
  int fd_ = -1;
#endif
  unsigned long error_ = 0;  // the system's error code of the last failure
};

}  // namespace TamsuSdk
