/*
 * Constructors of the handler base and its format-bound opener. The password is moved in, while
 * the library and format are held by reference and must outlive the handler.
 */
#include "unpack/archive_handler.h"

namespace unpack {

ArchiveHandler::ArchiveHandler(const SevenZipLibrary& library, std::wstring password)
    : library_(library), password_(std::move(password)) {}

ArchiveOpener::ArchiveOpener(const SevenZipLibrary& library, const ArchiveFormat& format,
                             std::wstring password)
    : ArchiveHandler(library, std::move(password)), format_(format) {}

}  // namespace unpack
