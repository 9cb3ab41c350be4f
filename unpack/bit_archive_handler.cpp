/*
 * Constructors of the handler base and the opener bound to a BitInFormat. Library and format are
 * held by reference; the password is moved in.
 */
#include "unpack/bit_archive_handler.h"

namespace unpack {

BitArchiveHandler::BitArchiveHandler(const Bit7zLibrary& library, std::wstring password)
    : library_(library), password_(std::move(password)) {}

BitArchiveOpener::BitArchiveOpener(const Bit7zLibrary& library, const BitInFormat& format,
                                   std::wstring password)
    : BitArchiveHandler(library, std::move(password)), format_(format) {}

}  // namespace unpack
