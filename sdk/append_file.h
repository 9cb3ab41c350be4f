// The download's target file, opened so that data is only ever added at its end, with
// 64-bit sizes on every system (packages can be larger than 2 GiB).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/text_encoding.h"

#ifdef _WIN32
#include "platform/win32_owners.h"
#endif

namespace TamsuSdk {

class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile() { Close(); }
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  /// Opens `path` for appending, creating it when missing.
  /// Other readers and writers may share it. A file another program holds for a moment
  /// (a scanner opening it without sharing) is waited for, up to half a minute
  /// (platform/held_file.h). False when it cannot be opened.
  bool Open(const std::wstring& path);
  /// The size in bytes of the file at `path` without opening it (so a file another
  /// program holds can still be measured): 0 when there is no file, -1 when the size
  /// cannot be told.
  static std::int64_t SizeOf(const std::wstring& path);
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
  platform::AnsiText LastErrorText() const;
  /// Whether the last failure was another program holding the file after the wait:
  /// worth another try later, unlike a full disk or a file the player may not write.
  bool Held() const;

 private:
#ifdef _WIN32
  platform::FileHandle file_;
#else
  int fd_ = -1;
#endif
  unsigned long error_ = 0;  // the system's error code of the last failure
};

}  // namespace TamsuSdk
