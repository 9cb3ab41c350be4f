// Starting the game's process. Games with anti-cheat often ask for administrator rights
// in their manifest; CreateProcess refuses those (ERROR_ELEVATION_REQUIRED), and only the
// shell can start them, after the system's elevation prompt.
#pragma once

#include <string>

#include "platform/win32_owners.h"

namespace app {

/// The system's two ways of starting a program, behind one seam so that a test can make
/// the first one refuse as Windows does for a program that needs elevation.
class ProcessStarter {
 public:
  virtual ~ProcessStarter() = default;
  /// CreateProcessW of `exePath` with `commandLine` (its first word the program) in
  /// `folder`. The new process's handle, or none with the system's error in *error.
  virtual platform::KernelHandle Create(const std::wstring& exePath,
                                        const std::wstring& commandLine, const std::wstring& folder,
                                        DWORD* error);
  /// ShellExecuteExW of `exePath` with `parameters` (the command line without the
  /// program) in `folder`, which shows the elevation prompt where the program's manifest
  /// asks for it. The process's handle, or none with the system's error in *error
  /// (ERROR_CANCELLED when the player refused the prompt).
  virtual platform::KernelHandle ShellStart(const std::wstring& exePath,
                                            const std::wstring& parameters,
                                            const std::wstring& folder, DWORD* error);
  /// Tells the player that the game was not started because they declined its request
  /// for administrator rights: a message box owned by `promptOwner`.
  virtual void TellDeclined();

  /// The window the system's elevation prompt belongs to (the login window): without an
  /// owner the prompt only flashes in the taskbar while the login window waits on it.
  HWND promptOwner = nullptr;
};

/// Starts the game `exePath` with `commandLine` (as launch::GameCommandLine makes it) in
/// `folder`; when the system answers that the game needs elevation, starts it again
/// through the shell with the same arguments and folder. The process handle, or none with
/// the system's error of the last way tried in *error. Each way taken and each refusal is
/// written to the debugger output; a prompt the player declined is also told to them.
platform::KernelHandle StartGameProcess(ProcessStarter& starter, const std::wstring& exePath,
                                        const std::wstring& commandLine, const std::wstring& folder,
                                        DWORD* error);

}  // namespace app
