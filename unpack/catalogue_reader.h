// Reads the catalogue (unpack/catalogue.h) of an open archive from its headers: no item's
// data is decoded, so an archive opened at its link costs only its headers' bytes.
#pragma once

#include "unpack/catalogue.h"
#include "unpack/input_archive.h"

namespace unpack {

/// Every item of `archive` with its path (made safe), folder flag, size and CRC; the
/// origin is left to the caller. Raises UnpackError when the library cannot give an
/// item's properties, or when an item's path could leave the game folder (an archive the
/// extraction would refuse as damaged).
Catalogue ReadCatalogue(const InputArchive& archive);

}  // namespace unpack
