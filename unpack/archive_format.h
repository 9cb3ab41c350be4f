// Archive formats the layer can open. The launcher only unpacks 7z archives.
#pragma once

#include <windows.h>

#include <string>

#include "unpack/seven_zip_api.h"

namespace unpack {

/// One input format of the library: its format id, the usual file extension and the class
/// id of its handler, derived from the format id.
class ArchiveFormat {
 public:
  constexpr ArchiveFormat(unsigned char id, const wchar_t* extension)
      : id_(id), extension_(extension) {}

  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  unsigned char id() const { return id_; }
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  std::wstring extension() const { return extension_; }
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  GUID classId() const { return sevenzip::HandlerClassId(id_); }

 private:
  unsigned char id_;
  const wchar_t* extension_;
};

namespace ArchiveFormats {
inline constexpr ArchiveFormat SevenZip{7, L".7z"};
}  // namespace ArchiveFormats

}  // namespace unpack
