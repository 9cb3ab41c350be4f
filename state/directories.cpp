#include "state/directories.h"

namespace state {
namespace {

constexpr size_t kMaxPath = 260;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

int CreateDirectories(const std::wstring& path, LocalSystem& system) {
  if (path.size() >= kMaxPath) return -1;
  for (size_t i = 0; i < path.size(); ++i) {
    if (!IsSeparator(path[i])) continue;
    const std::wstring prefix = path.substr(0, i + 1);
    if (system.Kind(prefix) == PathKind::kDirectory) continue;
    // Another process may have made the folder between the test and the creation.
    if (!system.MakeDirectory(prefix) && system.Kind(prefix) != PathKind::kDirectory) return -1;
  }
  return 0;
}

}  // namespace state
