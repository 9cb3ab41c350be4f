/* planted.dll: stands for a DLL a web page dropped into the player's Downloads folder
 * beside the launcher, under the name of a system DLL (version.dll, shcore.dll, ...).
 * Loaded by any process, it writes "<its own path>.loaded" beside itself and nothing
 * else, so a test sees whether the launcher took it instead of the system's. The test
 * builds it for the architecture of the launcher it plants it beside
 * (tests/wine/test_launcher.py). */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  wchar_t path[MAX_PATH + 8] = {0};
  DWORD length;
  HANDLE file;
  (void)reserved;
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  length = GetModuleFileNameW(instance, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return TRUE;
  lstrcatW(path, L".loaded");
  file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return TRUE;
}
