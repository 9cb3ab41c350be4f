#include "app/placement.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "app/launch_rules.h"
#include "platform/com_ptr.h"
#include "platform/debug_output.h"
#include "platform/file_identity.h"
#include "platform/held_file.h"
#include "platform/system_error.h"
#include "platform/text_encoding.h"
#include "platform/win32_owners.h"

namespace app {

void PlaceLauncherCopy(const std::wstring& launcherPath, const launch::LaunchPaths& paths) {
  const std::wstring& copy = paths.launcherCopyPath;
  // Started from the shortcut, the launcher is the copy, however its path is spelled (a
  // short name, a doubled separator): it is told by the file's identity. A copy onto
  // itself would be refused as a file in use and waited on for nothing.
  unsigned long error = 0;
  if (platform::CompareFileIdentity(launcherPath, copy) != platform::FileIdentity::kSame) {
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

namespace {

/// Saves a shortcut to the installation's launcher copy with `arguments` in `folder`
/// (the CSIDL folder `folderId`, plus `subfolder`, made when missing) under `name`;
/// `what` names it in the debugger lines.
void SaveLauncherShortcut(const launch::LaunchPaths& paths, int folderId,
                          const std::wstring& subfolder, const std::wstring& name,
                          const wchar_t* arguments, const platform::AsciiText& what) {
  const DWORD copyAttributes = ::GetFileAttributesW(paths.launcherCopyPath.c_str());
  if (copyAttributes == INVALID_FILE_ATTRIBUTES || (copyAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    platform::DebugOutput(what + ", " + platform::DisplayText(paths.launcherCopyPath) +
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
  if (arguments) link->SetArguments(arguments);
  // "Start in": the install folder, not whatever folder the shell would choose.
  link->SetWorkingDirectory(paths.installPath.c_str());

  platform::ComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.ReceiveVoid()))) return;
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, folderId, nullptr, SHGFP_TYPE_CURRENT, folder)) ||
      !folder[0]) {
    // Without the folder there is nowhere sensible to put the shortcut.
    platform::DebugOutput(what + ", folder not found");
    return;
  }
  std::wstring place = folder + subfolder;
  if (!subfolder.empty()) ::CreateDirectoryW(place.c_str(), nullptr);
  const std::wstring shortcut = place + name;
  const HRESULT saved = file->Save(shortcut.c_str(), TRUE);
  if (FAILED(saved)) {
    platform::DebugOutput(what + ", " + platform::DisplayText(shortcut) + " cannot be saved: " +
                          platform::SystemErrorWithCode(static_cast<unsigned long>(saved)));
  }
}

}  // namespace

void PlaceDesktopShortcut(const launch::LaunchPaths& paths) {
  SaveLauncherShortcut(paths, CSIDL_DESKTOPDIRECTORY, std::wstring(), launch::kShortcutName,
                       nullptr, "CreateDesktopShortcut");
}

void PlaceRepairShortcut(const launch::LaunchPaths& paths) {
  const std::wstring arguments = launch::kRepairArgument;
  SaveLauncherShortcut(paths, CSIDL_PROGRAMS, launch::kStartMenuFolderName,
                       launch::kRepairShortcutName, arguments.c_str(), "Repair shortcut");
}

}  // namespace app
