// Where a window's skin files come from: the skin package when it is open, otherwise a
// folder of loose files (handy while editing a skin).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ui/zip_archive.h"

namespace ui {

/// Largest markup file the skin builder reads (inclusive); skins are a few kilobytes, so
/// anything bigger is a damaged or foreign file.
constexpr size_t kMaxMarkupSize = 0x400000;

/// The in-memory archive when one is open, else loose files below `folder`.
struct SkinFileSource {
  const CZipArchive* archive = nullptr;
  std::wstring folder;
};

/// Reads one skin file of at most `maxSize` bytes. On failure returns false with `error`
/// set to the loader's text: "Error opening file", "File is empty", "File too large",
/// "Could not read file" (loose files), "Error opening zip file", "Could not find ziped file",
/// "Could not unzip file", "File is empty", "File too large" (archive).
bool ReadSkinFile(const SkinFileSource& source, const std::wstring& name,
                  std::vector<unsigned char>& out, std::wstring& error, size_t maxSize);

}  // namespace ui
