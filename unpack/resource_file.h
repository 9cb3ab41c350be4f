// Writes a resource the launcher carries (the 7-Zip extraction library) into a file, so
// it can be loaded from there.
#pragma once

#include <string>

namespace unpack {

/// The resource id of the carried file.
constexpr int kResourceFileId = 103;

/// Writes resource `type`/103 of the running executable to `path`, creating missing
/// folders first. Returns 1 when the file already exists with the resource's size or has
/// been written, 0 on failure; each outcome has its own debugger line ("Resource exist!",
/// "Find Resource Error!", "Create File Error!", ...). A file whose size differs from the
/// resource's (a damaged or cut-off copy) is written again, so that one bad copy does not
/// make every later unpacking fail. Paths of 260 characters or more are refused. After a
/// failure the system's last error says why (a full disk, access denied).
int WriteResourceFile(const std::wstring& type, const std::wstring& path);

}  // namespace unpack
