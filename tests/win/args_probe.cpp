// A program that tells how it was started: it writes its command line and its current
// folder, UTF-8, one per line, to "args_probe.txt" in its current folder, and exits with
// code 7. The game-start tests start it as the game.
#include <windows.h>

#include <string>

#include "platform/text_encoding.h"

int wmain() {
  wchar_t folder[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, folder);
  const std::string text = platform::WideToUtf8(::GetCommandLineW()).Bytes() + "\n" +
                           platform::WideToUtf8(folder).Bytes() + "\n";
  HANDLE file = ::CreateFileW(L"args_probe.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  ::CloseHandle(file);
  return 7;
}
