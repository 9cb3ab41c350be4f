/*
 * Test helpers that find fixtures through the UNPACK_FIXTURES variable, write the embedded
 * extraction library to a per-process temporary file, make and remove numbered scratch folders,
 * and read, write and inspect files. The library file and the scratch folders carry the process id
 * in their names, so separate processes get separate paths. LibraryPath writes its file only on
 * the first call.
 */
#include "unpack_test_support.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace unpack_test {

std::wstring Fixture(const std::wstring& name) {
  wchar_t folder[MAX_PATH];
  // GetEnvironmentVariableW returns 0 when the variable is absent and the needed size when the
  // buffer is too small, so a value of MAX_PATH characters or more is refused as well.
  const DWORD length = ::GetEnvironmentVariableW(L"UNPACK_FIXTURES", folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    throw std::runtime_error("UNPACK_FIXTURES is not set: run these tests via unpack_driver.py");
  }
  return std::wstring(folder) + L"\\" + name;
}

std::string LibraryResourceBytes() {
  HRSRC found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(103), L"Dll7zxa");
  // Without the resource the result is empty, and LibraryPath then writes an empty file.
  if (found == nullptr) return std::string();
  const void* bytes = ::LockResource(::LoadResource(nullptr, found));
  return std::string(static_cast<const char*>(bytes), ::SizeofResource(nullptr, found));
}

const std::wstring& LibraryPath() {
  // The lambda runs once per process; for process 1234 it writes <temp>quav_unpack_1234_7zxa.dll.
  static const std::wstring path = [] {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring file = std::wstring(temp) + L"quav_unpack_" +
                              std::to_wstring(::GetCurrentProcessId()) + L"_7zxa.dll";
    WriteBytes(file, LibraryResourceBytes());
    return file;
  }();
  return path;
}

ScratchFolder::ScratchFolder() {
  // Counts folders within the process: the second folder made by process 1234 is
  // <temp>quav_unpack_1234_2.
  static int counter = 0;
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  path_ = std::wstring(temp) + L"quav_unpack_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
          std::to_wstring(++counter);
  ::CreateDirectoryW(path_.c_str(), nullptr);
}

namespace {

// Removes `path` (in the extended "\\\\?\\" form, so that paths past the classic limit go
// too) with everything in it; read-only files as well.
void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      // Skipping these entries keeps the recursion from climbing back to the folder itself or its
      // parent.
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      // Children go first because RemoveDirectoryW removes only empty folders; the read-only flag
      // is cleared because DeleteFileW refuses read-only files.
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(child.c_str());
      }
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
  }
  ::RemoveDirectoryW(path.c_str());
}

}  // namespace

ScratchFolder::~ScratchFolder() { RemoveTree(L"\\\\?\\" + path_); }

std::string FileBytes(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

DWORD Attributes(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()); }

}  // namespace unpack_test
