/*
 * Reads one skin file into memory, either from an open archive or from a loose file in a folder,
 * and turns every failure into one of the loader's error texts. ReadSkinFile resets both outputs
 * and picks the source.
 */
#include "ui/skin_files.h"

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace ui {
namespace {

bool ReadFromArchive(const CZipArchive& archive, const std::wstring& name,
                     std::vector<unsigned char>& out, std::wstring& error, size_t maxSize) {
  if (!archive.IsOpen()) {
    error = L"Error opening zip file";
    return false;
  }
  // The size cap is handed to the archive, and its kTooLarge result becomes "File too large".
  switch (archive.Read(name, out, maxSize)) {
    case ZipReadResult::kOk:
      // A successful read of an empty entry still counts as a failure.
      if (!out.empty()) return true;
      error = L"File is empty";
      return false;
    case ZipReadResult::kNotFound:
      error = L"Could not find ziped file";
      return false;
    case ZipReadResult::kTooLarge:
      error = L"File too large";
      return false;
    case ZipReadResult::kFailed:
      break;
  }
  error = L"Could not unzip file";
  return false;
}

bool ReadFromFolder(const std::wstring& folder, const std::wstring& name,
                    std::vector<unsigned char>& out, std::wstring& error, size_t maxSize) {
  // A path object keeps wide names intact on Windows, where narrow paths would go through
  // the ANSI code page.
  std::ifstream file(std::filesystem::path(folder + name), std::ios::binary | std::ios::ate);
  if (!file) {
    error = L"Error opening file";
    return false;
  }
  // The file was opened at its end, so tellg gives its size; a negative result means the position
  // could not be read.
  const std::streamoff size = file.tellg();
  if (size <= 0) {
    error = size == 0 ? L"File is empty" : L"Could not read file";
    return false;
  }
  // The limit is inclusive: a file of exactly maxSize bytes is read.
  if (static_cast<std::uintmax_t>(size) > maxSize) {
    error = L"File too large";
    return false;
  }
  out.resize(static_cast<size_t>(size));
  file.seekg(0);
  if (!file.read(reinterpret_cast<char*>(out.data()), size)) {
    // out is emptied again, so a failed read never leaves partial data behind.
    out.clear();
    error = L"Could not read file";
    return false;
  }
  return true;
}

}  // namespace

bool ReadSkinFile(const SkinFileSource& source, const std::wstring& name,
                  std::vector<unsigned char>& out, std::wstring& error, size_t maxSize) {
  // Both outputs are reset first, so neither keeps data from an earlier call.
  out.clear();
  error.clear();
  if (source.archive) return ReadFromArchive(*source.archive, name, out, error, maxSize);
  return ReadFromFolder(source.folder, name, out, error, maxSize);
}

}  // namespace ui
