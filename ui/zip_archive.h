// Read-only access to a ZIP archive held in memory: the skin package travels inside the
// executable as a resource, so its bytes are already in memory and never touch the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ui {

enum class ZipReadResult { kOk, kNotFound, kTooLarge, kFailed };

/// A PKWARE ZIP archive (entries stored or deflated) read from a private copy of its bytes.
class CZipArchive {
 public:
  /// Takes a copy of the archive bytes; false when they are not a readable ZIP.
  bool Open(std::vector<unsigned char> bytes);
  bool IsOpen() const;
  /// Entry names compare case-insensitively, '\\' in the request counting as '/';
  /// requests of 256+ chars never match.
  bool Contains(const std::wstring& name) const;
  /// Reads a whole entry. Entries whose uncompressed size exceeds maxSize are refused
  /// (kTooLarge); damaged, encrypted or unsupported entries give kFailed.
  ZipReadResult Read(const std::wstring& name, std::vector<unsigned char>& out,
                     size_t maxSize = SIZE_MAX) const;

 private:
  struct Entry {
    std::wstring foldedName;  // lower-case ASCII, '/' separators
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
    std::uint32_t localHeaderOffset = 0;
  };

  bool ReadCentralDirectory();
  const Entry* Find(const std::wstring& name) const;

  std::vector<unsigned char> bytes_;
  std::vector<Entry> entries_;
  bool open_ = false;
};

}  // namespace ui
