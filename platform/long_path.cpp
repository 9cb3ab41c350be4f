#include "platform/long_path.h"

#include <vector>

namespace platform {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// The components of `rest` with "." dropped and ".." resolved; `fixed` components at the
// front (a share's server and name) are never removed.
std::wstring Normalised(const std::wstring& root, const std::wstring& rest, std::size_t fixed) {
  std::vector<std::wstring> parts;
  std::wstring part;
  auto flush = [&] {
    if (part.empty() || part == L".") {
      // nothing
    } else if (part == L"..") {
      if (parts.size() > fixed) parts.pop_back();
    } else {
      parts.push_back(part);
    }
    part.clear();
  };
  for (wchar_t c : rest) {
    if (IsSeparator(c)) {
      flush();
    } else {
      part.push_back(c);
    }
  }
  flush();
  std::wstring out = root;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.push_back(L'\\');
    out += parts[i];
  }
  // A trailing separator names a folder; keep it.
  if (!rest.empty() && IsSeparator(rest.back()) && !parts.empty()) out.push_back(L'\\');
  return out;
}

}  // namespace

std::wstring LongPathForm(const std::wstring& path) {
  if (path.size() < kLongPathFrom) return path;
  if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && IsSeparator(path[2])) {
    return Normalised(L"\\\\?\\" + path.substr(0, 2) + L"\\", path.substr(3), 0);
  }
  if (path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    // "\\?\..." and "\\.\..." are already in a form the system takes literally.
    if ((path[2] == L'?' || path[2] == L'.') && path.size() >= 4 && IsSeparator(path[3])) {
      return path;
    }
    // A share: its server and share names stay, whatever ".." follows them.
    return Normalised(L"\\\\?\\UNC\\", path.substr(2), 2);
  }
  return path;  // relative, or rooted on the current drive: no extended form exists
}

}  // namespace platform
