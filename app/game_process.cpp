#include "app/game_process.h"

#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "app/launch_rules.h"
#include "platform/debug_output.h"
#include "platform/system_error.h"

namespace app {
namespace {

// ERROR_ELEVATION_REQUIRED, which the MinGW headers do not name.
constexpr DWORD kElevationRequired = 740;

// The player's words (the launcher's players read Chinese).
const wchar_t kDeclinedTitle[] = L"Marvane";
const wchar_t kDeclinedText[] =
    L"\u6e38\u620f\u9700\u8981\u7ba1\u7406\u5458\u6743\u9650\u624d\u80fd\u8fd0\u884c"
    L"\uff0c\u60a8\u62d2\u7edd\u4e86\u6388\u6743\uff0c\u6e38\u620f\u6ca1\u6709\u542f"
    L"\u52a8\u3002\u8bf7\u91cd\u65b0\u6253\u5f00\u542f\u52a8\u5668\uff0c\u5728\u7cfb"
    L"\u7edf\u8be2\u95ee\u65f6\u9009\u62e9\u201c\u662f\u201d\u3002";
// 游戏需要管理员权限才能运行，您拒绝了授权，游戏没有启动。请重新打开启动器，在系统询问时选择“是”。

}  // namespace

platform::KernelHandle ProcessStarter::Create(const std::wstring& exePath,
                                              const std::wstring& commandLine,
                                              const std::wstring& folder, DWORD* error) {
  // CreateProcessW may write into the command line: a copy of the launcher's fixed size.
  std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
  buffer.resize(launch::kCommandLineUnits, L'\0');
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // The path is also the application name: unquoted in the command line, a path with a
  // space would otherwise start whatever program its first word names.
  if (!::CreateProcessW(exePath.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
    *error = ::GetLastError();
    return {};
  }
  // The game's first thread is not watched: only its process is.
  const platform::KernelHandle thread(process.hThread);
  return platform::KernelHandle(process.hProcess);
}

platform::KernelHandle ProcessStarter::ShellStart(const std::wstring& exePath,
                                                  const std::wstring& parameters,
                                                  const std::wstring& folder, DWORD* error) {
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  // The process handle to watch, the start finished before the call returns (this thread
  // goes on with other work), and the system's reason as an error code, not a message box.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = exePath.c_str();
  info.lpParameters = parameters.c_str();
  info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
  info.nShow = SW_SHOWNORMAL;
  info.hwnd = promptOwner;
  if (!::ShellExecuteExW(&info)) {
    *error = ::GetLastError();
    return {};
  }
  if (!info.hProcess) {
    // Started through some other channel than a process of its own: nothing to watch.
    *error = ERROR_INVALID_HANDLE;
    return {};
  }
  return platform::KernelHandle(info.hProcess);
}

void ProcessStarter::TellDeclined() {
  ::MessageBoxW(promptOwner, kDeclinedText, kDeclinedTitle,
                MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

platform::KernelHandle StartGameProcess(ProcessStarter& starter, const std::wstring& exePath,
                                        const std::wstring& commandLine, const std::wstring& folder,
                                        DWORD* error) {
  DWORD failure = 0;
  platform::KernelHandle process = starter.Create(exePath, commandLine, folder, &failure);
  if (process) return process;
  platform::DebugOutput("StartGame, CreateProcess failed: " +
                        platform::SystemErrorWithCode(failure));
  if (failure == kElevationRequired) {
    platform::DebugOutput(
        "StartGame, the game asks for administrator rights: started through "
        "the shell");
    process = starter.ShellStart(exePath, launch::ArgumentsAfterProgram(commandLine, exePath),
                                 folder, &failure);
    if (process) return process;
    platform::DebugOutput("StartGame, ShellExecuteEx failed: " +
                          platform::SystemErrorWithCode(failure));
    if (failure == ERROR_CANCELLED) {
      platform::DebugOutput(
          "StartGame, the player declined the game's request for administrator rights: the "
          "game is not started");
      starter.TellDeclined();
    }
  }
  *error = failure;
  return {};
}

}  // namespace app
