#include "state/directories.h"

#include <vector>

#include "platform/text_encoding.h"

namespace state {
namespace {

constexpr size_t kMaxPath = 260;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The prefixes of `path` that end at a separator, shortest first. The search runs on
// wide text because in code page 936 the second byte of a Chinese character may be the
// backslash's byte; such a byte does not end a folder name. Text that does not decode
// is searched byte by byte.
std::vector<std::string> FolderPrefixes(const std::string& path) {
  std::vector<std::string> prefixes;
  bool decoded = false;
  const std::wstring wide = platform::ToWide(path, platform::kCodePageAnsi, &decoded);
  if (decoded) {
    for (size_t i = 0; i < wide.size(); ++i) {
      if (IsSeparator(wide[i])) prefixes.push_back(platform::WideToAnsi(wide.substr(0, i + 1)));
    }
  } else {
    for (size_t i = 0; i < path.size(); ++i) {
      if (IsSeparator(static_cast<unsigned char>(path[i]))) {
        prefixes.push_back(path.substr(0, i + 1));
      }
    }
  }
  return prefixes;
}

}  // namespace

int CreateDirectories(const std::string& path, LocalSystem& system) {
  if (path.size() >= kMaxPath) return -1;
  for (const std::string& prefix : FolderPrefixes(path)) {
    if (system.Kind(prefix) == PathKind::kDirectory) continue;
    // Another process may have made the folder between the test and the creation.
    if (!system.MakeDirectory(prefix) && system.Kind(prefix) != PathKind::kDirectory) return -1;
  }
  return 0;
}

}  // namespace state
