#include "app/placement.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "app/launch_rules.h"
#include "platform/com_ptr.h"
#include "platform/debug_output.h"
#include "platform/held_file.h"
#include "platform/system_error.h"
#include "platform/text_encoding.h"
#include "platform/win32_owners.h"

namespace app {

void PlaceLauncherCopy(const std::wstring& launcherPath, const launch::LaunchPaths& paths) {
  const std::wstring& copy = paths.launcherCopyPath;
  // Started from the shortcut, the launcher is the copy: a copy onto itself is refused by
  // the system at once, and is not a file held for a moment.
  unsigned long error = 0;
  if (::CompareStringOrdinal(launcherPath.c_str(), -1, copy.c_str(), -1, TRUE) != CSTR_EQUAL) {
    // A scanner looking at the old copy holds it for a moment (access denied then counts
    // as held as well). A folder in the way is not held: it fails at once.
    const DWORD existing = ::GetFileAttributesW(copy.c_str());
    const bool replacing =
        existing != INVALID_FILE_ATTRIBUTES && !(existing & FILE_ATTRIBUTE_DIRECTORY);
    error = platform::RetryWhileHeld(
        copy, replacing ? platform::HeldFileUse::kReplace : platform::HeldFileUse::kOpen,
        [&]() -> unsigned long {
          return ::CopyFileW(launcherPath.c_str(), copy.c_str(), FALSE) ? 0 : ::GetLastError();
        });
    if (error == 0) {
      // The copy must not keep the "downloaded from the internet" mark of the file it was
      // made from (an alternate data stream the copy takes along): the system would warn
      // at every start from the shortcut. Where there is no mark this does nothing.
      ::DeleteFileW((copy + L":Zone.Identifier").c_str());
    }
  }
  platform::DebugOutput("Copy Launcher, from " + platform::DisplayText(launcherPath) + " to " +
                        platform::DisplayText(copy));
  if (error != 0) {
    platform::DebugOutput("Copy Launcher failed: " + platform::SystemErrorWithCode(error));
  }
}

void PlaceDesktopShortcut(const launch::LaunchPaths& paths) {
  const std::wstring& installPath = paths.installPath;
  const DWORD copyAttributes = ::GetFileAttributesW(paths.launcherCopyPath.c_str());
  if (copyAttributes == INVALID_FILE_ATTRIBUTES || (copyAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    platform::DebugOutput("CreateDesktopShortcut, " +
                          platform::DisplayText(paths.launcherCopyPath) +
                          " does not exist: no shortcut is saved");
    return;
  }
  // First, so that it ends after the references below.
  const platform::ComScope com(platform::ComScope::Kind::kCom);
  if (FAILED(com.Result())) return;
  platform::ComPtr<IShellLinkW> link;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.ReceiveVoid()))) {
    return;
  }
  link->SetPath(paths.launcherCopyPath.c_str());
  // "Start in": the install folder, not whatever folder the shell would choose.
  link->SetWorkingDirectory(installPath.c_str());

  platform::ComPtr<IPersistFile> file;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.ReceiveVoid()))) {
    wchar_t desktop[MAX_PATH] = {};
    if (SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT,
                                     desktop)) &&
        desktop[0]) {
      const std::wstring shortcut = launch::ShortcutPath(desktop);
      const HRESULT saved = file->Save(shortcut.c_str(), TRUE);
      if (FAILED(saved)) {
        platform::DebugOutput("CreateDesktopShortcut, " + platform::DisplayText(shortcut) +
                              " cannot be saved: " +
                              platform::SystemErrorWithCode(static_cast<unsigned long>(saved)));
      }
    } else {
      // Without a desktop folder there is nowhere sensible to put the shortcut.
      platform::DebugOutput("CreateDesktopShortcut, desktop folder not found");
    }
  }
}

}  // namespace app
