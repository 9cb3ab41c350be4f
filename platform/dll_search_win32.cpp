#include "platform/dll_search.h"

#include <atomic>
#include <string>

#include "platform/debug_output.h"

namespace platform {
namespace {

// LOAD_LIBRARY_SEARCH_SYSTEM32, which older SDK headers do not name.
constexpr DWORD kSearchSystem32 = 0x00000800;

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);

std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH] = {};
  const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  return length == 0 || length >= MAX_PATH ? std::wstring() : std::wstring(folder, length);
}

// Before the C++ static constructors (priority 101 comes first): the channel's server, one
// of them, starts the socket layer, whose helpers are delay-loaded.
__attribute__((constructor(101))) void RestrictBeforeAnythingElse() { RestrictDllSearchToSystem(); }

}  // namespace

void RestrictDllSearchToSystem() {
  static std::atomic<bool> done{false};
  if (done.exchange(true)) return;
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  // The export's documented signature; GetProcAddress's answer is untyped.
  const auto restrict = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
      reinterpret_cast<void*>(::GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (restrict&& restrict(kSearchSystem32)) return;
  // Without it (Windows 7 before KB2533623), the current folder at least leaves the search.
  ::SetDllDirectoryW(L"");
  DebugOutput(restrict ? AnsiText("The DLL search cannot be restricted to the system folder")
                       : AnsiText("This system cannot restrict the DLL search to the system "
                                  "folder (SetDefaultDllDirectories is missing)"));
}

HMODULE LoadSystemLibrary(const wchar_t* name) {
  const std::wstring folder = SystemFolder();
  if (folder.empty()) return nullptr;
  const std::wstring path = folder + L"\\" + name;
  // Its own imports are looked for beside it, in the system folder, too.
  return ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace platform
