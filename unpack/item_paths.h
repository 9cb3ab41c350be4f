// Path rules for writing archive items into the output folder. Paths are wide text with
// Windows conventions ("\\" and "/" both separate folders); nothing here touches the disk
// or depends on the process locale.
#pragma once

#include <string>

namespace unpack {

/// The item path as it may be written below the output folder: separators made "\\".
/// Returns false (leaving *safe untouched) when the path could leave the folder: rooted
/// ("\\x", "/x", UNC "\\\\server\\share", device "\\\\?\\"), carrying a drive letter or
/// any other colon (a drive or an alternate data stream), holding a component made only
/// of dots and spaces ("..", and the forms Windows trims to it such as ". ." or "..."),
/// or holding a NUL (the system would use only the text before it).
bool SafeItemPath(const std::wstring& itemPath, std::wstring* safe);

/// The name an item without a stored path gets: the archive's file name without folders
/// and without its last extension ("D:\\dl\\pkg.7z" gives "pkg"); "[Content]" when the
/// archive path is empty.
std::wstring DefaultItemName(const std::wstring& archivePath);

/// `folder` followed by one separator: "\\" is appended unless it already ends in "\\"
/// or "/". Anything inside the folder path is kept as it is.
std::wstring WithTrailingSeparator(const std::wstring& folder);

/// The text after the last "\\" or "/" (the whole path when it has none).
std::wstring LastPathComponent(const std::wstring& path);

/// The text up to and including the last "\\" or "/" (empty when it has none).
std::wstring ParentFolderOf(const std::wstring& path);

}  // namespace unpack
