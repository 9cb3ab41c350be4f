/*
 * Binds the launch flow's parts to Windows and the SDK. Each part hands a start to an SDK call
 * together with the report callables it was built with, so results come back through those
 * callables rather than through return values. The unpacker also writes the extraction library
 * from the launcher's resources, and it separates a lack of room or rights from other trouble. The
 * install site chooses the install path with the owner window and places the launcher copy and two
 * shortcuts. It reads the game's version by checking that the executable exists, waiting while
 * another program holds it, and then reading its version resource.
 */
#include "app/launch_parts_win32.h"

#include <windows.h>
#include <winver.h>

#include <utility>

#include "app/placement.h"
#include "platform/held_file.h"
#include "platform/long_path.h"
#include "platform/win32_owners.h"
#include "state/install_location.h"
#include "unpack/resource_file.h"
#include "unpack/unpack_error.h"
#include "unpack/unpack_tool.h"

namespace app {

void ApiPackageService::Ask() { api_.getBrisolGamePackage(); }

platform::AnsiText ApiPackageService::RefuseLink(const std::string& link) const {
  return api_.RefusePackageLink(link);
}

void SdkDownloader::Start(const std::string& url, const std::wstring& archivePath,
                          std::uint64_t knownSize) {
  TamsuSdk::DownloadOptions options;
  // The SDK takes the size as a signed count; 0 still means this round has not learned it.
  options.knownTotal = static_cast<std::int64_t>(knownSize);
  options.onFailure = reports_.failed;
  options.onWriteFailure = reports_.cannotWrite;
  TamsuSdk::startDownload(url, archivePath, reports_.started, reports_.progress, reports_.done,
                          std::move(options));
}

bool SevenZipUnpacker::WriteLibrary(const std::wstring& path, std::uint32_t* writeError) {
  if (unpack::WriteResourceFile(launch::kLibraryResourceType, path)) return true;
  const DWORD error = ::GetLastError();
  // The last error is turned into an HRESULT because IsWriteFailure classifies HResult values;
  // only the ones it counts as write failures stop the flow here.
  if (!unpack::IsWriteFailure(static_cast<unpack::HResult>(HRESULT_FROM_WIN32(error)))) {
    return true;  // the unpacking finds the library missing and says so
  }
  *writeError = error;
  return false;
}

void SevenZipUnpacker::Start(const std::wstring& archivePath, const std::wstring& gameFolder,
                             const std::wstring& libraryPath,
                             const std::vector<std::wstring>& items) {
  // The tool reports only through the callbacks set below, so extract ends the call without
  // handing back an outcome.
  TamsuSdk::UnpackTool tool(libraryPath);
  tool.items = items;
  tool.progressCallback = reports_.progress;
  tool.successCallback = reports_.done;
  tool.failureCallback = reports_.failed;
  tool.retryFailureCallback = reports_.failedKeepingArchive;
  tool.writeFailureCallback = reports_.cannotWrite;
  tool.blockedCallback = reports_.blocked;
  tool.extract(archivePath, gameFolder);
}

std::wstring MachineInstallSite::ChooseInstallPath() {
  return state::GetInstallPath(owner_(), launch::kInstallFolderName);
}

GameVersion MachineInstallSite::FileVersion(const std::wstring& exePath) {
  return ReadGameVersion(exePath);
}

void MachineInstallSite::PlaceLauncher(const launch::LaunchPaths& paths) {
  PlaceLauncherCopy(launcherPath_, paths);
  PlaceDesktopShortcut(paths);
  PlaceRepairShortcut(paths);
}

GameVersion ReadGameVersion(const std::wstring& path) {
  GameVersion version;
  // An empty path reads as no game (State::kNone), as does a path whose attributes the system
  // cannot read.
  if (path.empty()) return version;
  // The system calls below take the long-path form, while ExecutableFileVersion is given the path
  // unchanged.
  const std::wstring systemPath = platform::LongPathForm(path);
  if (::GetFileAttributesW(systemPath.c_str()) == INVALID_FILE_ATTRIBUTES) return version;
  // A scanner that opened the fresh executable without sharing makes the version read
  // fail: waited for as every game file is, so a held game never counts as missing.
  const unsigned long error =
      platform::RetryWhileHeld(path, platform::HeldFileUse::kOpen, [&]() -> unsigned long {
        // The file is opened with every sharing mode, so only a program holding it without sharing
        // makes the open fail. The open only tests access, and the handle is dropped when the
        // lambda returns.
        const platform::FileHandle file(
            ::CreateFileW(systemPath.c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        return file.Valid() ? 0 : ::GetLastError();
      });
  if (platform::IsHeldFileError(error, platform::HeldFileUse::kOpen)) {
    version.state = GameVersion::State::kHeld;
    return version;
  }
  // A file that vanished between the attribute check and the open counts as missing. Any other
  // open error still goes on to read the version.
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return version;
  version.state = GameVersion::State::kRead;
  version.text = ExecutableFileVersion(path);
  return version;
}

std::string ExecutableFileVersion(const std::wstring& path) {
  // A path of MAX_PATH units or more gives "", the same answer as a missing version resource.
  if (path.empty() || path.size() >= MAX_PATH) return std::string();
  if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return std::string();
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return std::string();
  // The block is sized by the system's own answer, and VerQueryValueW then points info into it, so
  // info is valid only while block lives.
  std::string block(size, '\0');
  VS_FIXEDFILEINFO* info = nullptr;
  UINT infoSize = 0;
  if (!::GetFileVersionInfoW(path.c_str(), 0, size, &block[0]) ||
      !::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &infoSize) || !info ||
      infoSize < sizeof(VS_FIXEDFILEINFO)) {
    // A resource that cannot be read counts as a version that matches nothing.
    return std::string(size, '\0');
  }
  return launch::FormatFileVersion(info->dwFileVersionMS, info->dwFileVersionLS);
}

}  // namespace app
