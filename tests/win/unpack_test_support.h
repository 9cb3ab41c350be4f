// Shared by the unpacking tests under Wine: the archives the test driver made with
// Debian's 7-Zip (unpack_driver.py), scratch folders, file contents and the extraction
// library written from this executable's own resource.
#pragma once

#include <windows.h>

#include <string>

namespace unpack_test {

/// Full path of fixture `name` in the folder the driver named in UNPACK_FIXTURES.
std::wstring Fixture(const std::wstring& name);

/// The 7-Zip extraction library, written once per process from resource Dll7zxa/103.
const std::wstring& LibraryPath();

/// The bytes of resource Dll7zxa/103 of this executable.
std::string LibraryResourceBytes();

/// A fresh folder under the temporary folder (no trailing separator), removed with its
/// content when the object goes.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::wstring& path() const { return path_; }
  /// path() + "\\" + relative.
  std::wstring operator/(const std::wstring& relative) const { return path_ + L"\\" + relative; }

 private:
  std::wstring path_;
};

/// The whole content of a file, or "<missing>".
std::string FileBytes(const std::wstring& path);
/// Creates (or replaces) a file with `bytes`, creating no folders.
void WriteBytes(const std::wstring& path, const std::string& bytes);
bool Exists(const std::wstring& path);
bool IsFolder(const std::wstring& path);
DWORD Attributes(const std::wstring& path);

}  // namespace unpack_test
