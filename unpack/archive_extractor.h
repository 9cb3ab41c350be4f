// Unpacks whole archives of one format into a folder.
#pragma once

#include <string>
#include <vector>

#include "unpack/archive_handler.h"
#include "unpack/input_archive.h"

namespace unpack {

class ArchiveExtractor : public ArchiveOpener {
 public:
  ArchiveExtractor(const SevenZipLibrary& library, const ArchiveFormat& format,
                   std::wstring password = std::wstring());

  /// Opens `archivePath` and writes every item below `outputFolder` (a separator is added
  /// when it ends in none), replacing same-named files and leaving other files alone.
  /// Returns when everything is written; raises UnpackError on any failure, and passes on
  /// unchanged an exception that one of the report slots threw. What was written before a
  /// failure stays.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  void extract(const std::wstring& archivePath, const std::wstring& outputFolder) const;

  /// Writes every item of the open `archive` (named `archiveName` in messages) below
  /// `outputFolder`, as extract() does. Raises as extract().
  void ExtractAll(const InputArchive& archive, const std::wstring& archiveName,
                  const std::wstring& outputFolder) const;

  /// Writes the items of `indices` (ascending) of the open `archive` (named `archiveName`
  /// in messages) below `outputFolder`, as extract() does: each under a name of its own,
  /// then moved over the old file. Other files are left alone. Raises as extract().
  void ExtractItems(const InputArchive& archive, const std::wstring& archiveName,
                    const std::vector<sevenzip::UInt32>& indices,
                    const std::wstring& outputFolder) const;

 private:
  /// `indices` null: every item.
  void Run(const InputArchive& archive, const std::wstring& archivePath,
           const std::vector<sevenzip::UInt32>* indices, const std::wstring& outputFolder) const;
};

}  // namespace unpack
