#include "app/placement.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "app/launch_rules.h"
#include "platform/com_ptr.h"
#include "platform/debug_output.h"
#include "platform/held_file.h"
#include "platform/text_encoding.h"

namespace app {

void PlaceLauncherCopy(const std::string& launcherPath, const std::string& installPath) {
  const launch::LaunchPaths paths = launch::MakeLaunchPaths(installPath);
  // Paths are ANSI text throughout the launcher, so they are widened with the ANSI code
  // page (a copy onto the running executable itself fails quietly).
  const std::wstring copy = platform::AnsiToWide(paths.launcherCopyPath);
  const std::wstring source = platform::AnsiToWide(launcherPath);
  // Started from the shortcut, the launcher is the copy: a copy onto itself is refused by
  // the system at once, and is not a file held for a moment.
  unsigned long error = ERROR_SHARING_VIOLATION;
  if (::CompareStringOrdinal(source.c_str(), -1, copy.c_str(), -1, TRUE) != CSTR_EQUAL) {
    // A scanner looking at the old copy holds it for a moment (access denied then counts
    // as held as well).
    const bool replacing = ::GetFileAttributesW(copy.c_str()) != INVALID_FILE_ATTRIBUTES;
    error = platform::RetryWhileHeld(
        paths.launcherCopyPath,
        replacing ? platform::HeldFileUse::kReplace : platform::HeldFileUse::kOpen,
        [&]() -> unsigned long {
          return ::CopyFileW(source.c_str(), copy.c_str(), FALSE) ? 0 : ::GetLastError();
        });
  }
  if (error == 0) {
    // The copy must not keep the "downloaded from the internet" mark of the file it was
    // made from (an alternate data stream the copy takes along): the system would warn
    // at every start from the shortcut. Where there is no mark this does nothing.
    ::DeleteFileW((copy + L":Zone.Identifier").c_str());
  }
  platform::DebugOutput("Copy Launcher, from " + launcherPath + " to " + paths.launcherCopyPath);
}

void PlaceDesktopShortcut(const std::string& installPath) {
  if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return;
  {
    platform::ComPtr<IShellLinkW> link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  link.ReceiveVoid()))) {
      ::CoUninitialize();
      return;
    }
    const launch::LaunchPaths paths = launch::MakeLaunchPaths(installPath);
    link->SetPath(platform::AnsiToWide(paths.launcherCopyPath).c_str());
    // "Start in": the install folder, not whatever folder the shell would choose.
    link->SetWorkingDirectory(platform::AnsiToWide(installPath).c_str());

    platform::ComPtr<IPersistFile> file;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.ReceiveVoid()))) {
      char desktop[MAX_PATH] = {};
      if (SUCCEEDED(::SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT,
                                       desktop)) &&
          desktop[0]) {
        file->Save(platform::AnsiToWide(launch::ShortcutPath(desktop)).c_str(), TRUE);
      } else {
        // Without a desktop folder there is nowhere sensible to put the shortcut.
        platform::DebugOutput("CreateDesktopShortcut, desktop folder not found");
      }
    }
  }  // the references go before the apartment does
  ::CoUninitialize();
}

}  // namespace app
