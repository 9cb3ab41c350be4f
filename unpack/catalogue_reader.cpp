/*
 * Builds a catalogue from the archive's item properties by index: path, folder flag, size and CRC.
 * Each property is taken only when it has the expected type; otherwise the field keeps its
 * default. A path that holds a control character, is refused by SafeItemPath, or is empty
 * afterwards fails the whole read with an UnpackError.
 */
#include "unpack/catalogue_reader.h"

#include "unpack/failure_texts.h"
#include "unpack/item_paths.h"
#include "unpack/unpack_error.h"

namespace unpack {

Catalogue ReadCatalogue(const InputArchive& archive) {
  Catalogue catalogue;
  const sevenzip::UInt32 count = archive.ItemCount();
  catalogue.items.reserve(count);
  for (sevenzip::UInt32 index = 0; index < count; ++index) {
    CatalogueItem item;
    item.index = index;
    const PropValue path = archive.itemProperty(index, sevenzip::kpidPath);
    // A missing or non-string path becomes empty, and is then refused below.
    const std::wstring stored = path.IsString() ? path.String() : std::wstring();
    bool control = false;  // no Windows file name holds one
    for (const wchar_t c : stored) control = control || c < 0x20;
    if (control || !SafeItemPath(stored, &item.path) || item.path.empty()) {
      throw UnpackError(UnsafeItemPathText(stored), kOpenFailed, true);
    }
    const PropValue folder = archive.itemProperty(index, sevenzip::kpidIsDir);
    item.isFolder = folder.IsBool() && folder.Bool();
    const PropValue size = archive.itemProperty(index, sevenzip::kpidSize);
    if (size.IsUInt64()) item.size = size.UInt64();
    // The size may arrive as 64 or 32 bits, and whichever is present is used. With neither, the
    // size stays 0.
    if (size.IsUInt32()) item.size = size.UInt32();
    const PropValue crc = archive.itemProperty(index, sevenzip::kpidCRC);
    if (crc.IsUInt32()) {
      item.crc = crc.UInt32();
      item.hasCrc = true;
    }
    catalogue.items.push_back(std::move(item));
  }
  return catalogue;
}

}  // namespace unpack
