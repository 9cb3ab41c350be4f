#include "platform/module_path.h"

#include "platform/win_types.h"

namespace platform {

std::wstring OwnProgramPath() {
  // A program in a deep folder has a path past MAX_PATH: the buffer grows until the whole
  // path fits (a cut-off path would name another file).
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(path.size());
    const DWORD length = ::GetModuleFileNameW(nullptr, &path[0], size);
    if (length == 0) return {};
    if (length < size) {
      path.resize(length);
      return path;
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

}  // namespace platform
