#include "unpack/item_paths.h"

namespace unpack {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Windows drops trailing dots and spaces from path components, so a component made only
// of them ends up as "." or ".." (or as nothing) when the path is used.
bool IsDotsOnly(const std::wstring& component) {
  if (component.empty()) return false;
  for (wchar_t c : component) {
    if (c != L'.' && c != L' ') return false;
  }
  return true;
}

}  // namespace

bool SafeItemPath(const std::wstring& itemPath, std::wstring* safe) {
  if (itemPath.empty() || IsSeparator(itemPath[0])) return false;
  if (itemPath.find(L':') != std::wstring::npos) return false;
  // The file system reads a path only up to its first NUL, so "..\0x" would be used as
  // "..": the checks below would judge a different path than the one written.
  if (itemPath.find(L'\0') != std::wstring::npos) return false;
  std::wstring result;
  std::wstring component;
  for (size_t i = 0; i <= itemPath.size(); ++i) {
    if (i == itemPath.size() || IsSeparator(itemPath[i])) {
      if (IsDotsOnly(component)) return false;
      component.clear();
      if (i < itemPath.size()) result += L'\\';
    } else {
      component += itemPath[i];
      result += itemPath[i];
    }
  }
  *safe = result;
  return true;
}

std::wstring DefaultItemName(const std::wstring& archivePath) {
  if (archivePath.empty()) return L"[Content]";
  std::wstring name = LastPathComponent(archivePath);
  const size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.erase(dot);
  return name;
}

std::wstring WithTrailingSeparator(const std::wstring& folder) {
  if (!folder.empty() && IsSeparator(folder.back())) return folder;
  return folder + L'\\';
}

std::wstring LastPathComponent(const std::wstring& path) {
  const size_t last = path.find_last_of(L"\\/");
  return last == std::wstring::npos ? path : path.substr(last + 1);
}

std::wstring ParentFolderOf(const std::wstring& path) {
  const size_t last = path.find_last_of(L"\\/");
  return last == std::wstring::npos ? std::wstring() : path.substr(0, last + 1);
}

}  // namespace unpack
