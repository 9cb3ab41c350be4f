#include "app/launch_flow.h"

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "platform/debug_output.h"
#include "platform/system_error.h"
#include "platform/text_encoding.h"
#include "sdk/api.h"
#include "state/directories.h"
#include "unpack/resource_file.h"
#include "unpack/unpack_error.h"
#include "unpack/unpack_tool.h"

namespace {

// Code page 936 texts of the debugger output.
const char kUnzipSucceeded[] = "\xbd\xe2\xd1\xb9\xcb\xf5\xb3\xc9\xb9\xa6\xa3\xa1";  // 解压缩成功！
const char kUnzipFailed[] = "\xbd\xe2\xd1\xb9\xcb\xf5\xca\xa7\xb0\xdc\xa3\xa1";  // 解压缩失败！
const char kArchiveDeleted[] =  // 删除压缩文件成功！
    "\xc9\xbe\xb3\xfd\xd1\xb9\xcb\xf5\xce\xc4\xbc\xfe\xb3\xc9\xb9\xa6\xa3\xa1";
const char kLibraryPathLabel[] = "dll\xc2\xb7\xbe\xb6\xa3\xba";  // dll路径：

// The unpacking marker (LaunchPaths::unpackMarkerPath): written and flushed to the disk
// before the first game file is touched, so that a power cut or a killed process cannot
// leave a half-written game that counts as current.
bool WriteUnpackMarker(const std::wstring& path, const std::string& text) {
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
      written == text.size() && ::FlushFileBuffers(file);
  const DWORD error = ::GetLastError();
  ::CloseHandle(file);
  ::SetLastError(error);
  return ok;
}

// The marker's text; false when there is no marker.
bool ReadUnpackMarker(const std::wstring& path, std::string* text) {
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // A marker that exists but cannot be read still says the unpacking did not finish.
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  char buffer[32] = {};
  DWORD read = 0;
  if (::ReadFile(file, buffer, sizeof buffer, &read, nullptr)) text->assign(buffer, read);
  ::CloseHandle(file);
  return true;
}

// Deletes the downloaded archive and logs the outcome.
void DeleteArchive(const std::wstring& archivePath) {
  if (::DeleteFileW(archivePath.c_str())) {
    platform::DebugOutput(kArchiveDeleted);
  } else {
    platform::DebugOutput(platform::SystemErrorText(::GetLastError()));
  }
}

}  // namespace

namespace app {

LaunchFlow::LaunchFlow(const TamsuSdk::Api& api, LaunchFlowCallbacks callbacks)
    : api_(api), callbacks_(std::move(callbacks)) {}

void LaunchFlow::OnPackageAnswer(const std::wstring& installPath, const std::string& localVersion,
                                 const std::string& versionName, bool updatesAllowed,
                                 const std::string& packageLink,
                                 const std::string& updatePackageLink) {
  const launch::LaunchPaths paths = launch::MakeLaunchPaths(installPath);
  platform::DebugOutput("gameFolder: " + platform::DisplayText(installPath));
  platform::DebugOutput("zipFileName: " + platform::DisplayText(paths.archivePath));
  platform::DebugOutput("exePath: " + platform::DisplayText(paths.exePath));
  platform::DebugOutput("local file_version: " + localVersion + ", file version: " + versionName);
  std::string marker;
  if (ReadUnpackMarker(paths.unpackMarkerPath, &marker)) {
    // The game folder may hold any mix of old, new and half-written files, whatever
    // version Game.exe shows: the kept archive's package is fetched (found complete, or
    // resumed) and unpacked again.
    const launch::Road road = launch::RoadAfterUnfinishedUnpacking(marker, updatesAllowed);
    platform::DebugOutput(
        "The last unpacking did not finish: the game is installed again from the " +
        launch::UnpackMarkerText(road) + " package");
    state::CreateDirectories(installPath + L"\\");
    StartPackageDownload(road == launch::Road::kUpdatePackage ? updatePackageLink : packageLink,
                         paths.archivePath, road);
  } else if (localVersion.empty()) {
    platform::DebugOutput("exe version info is empty. start download game");
    state::CreateDirectories(installPath + L"\\");
    StartPackageDownload(packageLink, paths.archivePath, launch::Road::kFullPackage);
  } else {
    platform::DebugOutput("exe version info is NOT empty.");
    switch (launch::ChooseRoad(localVersion, versionName, updatesAllowed)) {
      case launch::Road::kUpToDate:
        queryFailures_ = 0;
        callbacks_.showLogin();
        // The links below are the download roads' record; this road has none to take.
        return;
      case launch::Road::kUpdatePackage:
        platform::DebugOutput("is_allow_update: true");
        StartPackageDownload(updatePackageLink, paths.archivePath, launch::Road::kUpdatePackage);
        break;
      case launch::Road::kFullPackage:
        platform::DebugOutput("is_allow_update: false");
        StartPackageDownload(packageLink, paths.archivePath, launch::Road::kFullPackage);
        break;
    }
  }
  platform::DebugOutput(packageLink);
  platform::DebugOutput(updatePackageLink);
}

void LaunchFlow::OnQueryFailed(const std::string& message) {
  platform::DebugOutput(message);
  // The download screen stays as it is and the platform is asked again, after pauses that
  // grow while it keeps failing: a player whose network comes back gets in without
  // starting the launcher again. The query's worker is done otherwise; it waits here.
  const int failures = ++queryFailures_;
  const int pause = launch::QueryRetryPauseSeconds(failures);
  platform::DebugOutput("Package query failed " + std::to_string(failures) +
                        " time(s), asking again in " + std::to_string(pause) + " s");
  std::this_thread::sleep_for(std::chrono::seconds(pause));
  callbacks_.askPlatform();
}

void LaunchFlow::StartPackageDownload(const std::string& url, const std::wstring& archivePath,
                                      launch::Road road) {
  const std::string refusal = api_.RefusePackageLink(url);
  if (!refusal.empty()) {
    // As if the query had failed: the platform is asked again after a pause.
    OnQueryFailed(refusal);
    return;
  }
  // A road is taken: the pauses between queries start short again.
  queryFailures_ = 0;
  road_ = road;
  TamsuSdk::DownloadOptions options;
  // A package that cannot be had (no size, a lasting HTTP error) fails the round; the
  // platform is asked again after a pause.
  options.onFailure = [this](std::string message) { RetryRound("Download failed: " + message); };
  // A file that cannot be written (a full disk): asking again cannot help.
  options.onWriteFailure = [](std::string message) {
    platform::DebugOutput(message + "; the part downloaded is kept for the next start");
  };
  TamsuSdk::startDownload(url, archivePath, callbacks_.downloadStarted, callbacks_.downloadProgress,
                          callbacks_.downloadDone, std::move(options));
}

void LaunchFlow::RetryRound(const std::string& why) {
  platform::DebugOutput(why);
  // Rounds that keep failing (a damaged package served again and again) are not run
  // back to back: the pauses grow as the query's do.
  const int failures = ++roundFailures_;
  const int pause = launch::QueryRetryPauseSeconds(failures);
  platform::DebugOutput("Round failed " + std::to_string(failures) + " time(s), asking again in " +
                        std::to_string(pause) + " s");
  std::this_thread::sleep_for(std::chrono::seconds(pause));
  callbacks_.askPlatform();
}

void LaunchFlow::Unpack(const std::wstring& archivePath) {
  const launch::LaunchPaths paths = launch::MakeLaunchPaths(callbacks_.installPath());
  platform::DebugOutput(kLibraryPathLabel + platform::DisplayText(paths.libraryPath));

  const std::wstring& libraryPath = paths.libraryPath;
  // When the library file is still missing afterwards, the worker reports the failure;
  // a library that cannot be written for lack of space is a failure to write.
  if (!unpack::WriteResourceFile(launch::kLibraryResourceType, libraryPath)) {
    const DWORD error = ::GetLastError();
    if (unpack::IsWriteFailure(static_cast<unpack::HResult>(HRESULT_FROM_WIN32(error)))) {
      callbacks_.unpackCannotWrite(
          archivePath, "Cannot write " + platform::WideToUtf8(paths.libraryPath), error);
      return;
    }
  }
  if (!WriteUnpackMarker(paths.unpackMarkerPath, launch::UnpackMarkerText(road_))) {
    platform::DebugOutput("Cannot write " + platform::DisplayText(paths.unpackMarkerPath) + ": " +
                          platform::SystemErrorWithCode(::GetLastError()));
  }

  TamsuSdk::UnpackTool tool(libraryPath);
  tool.progressCallback = callbacks_.unpackProgress;
  tool.successCallback = callbacks_.unpackDone;
  tool.failureCallback = callbacks_.unpackFailed;
  tool.retryFailureCallback = [this](std::wstring path, platform::Utf8Text message) {
    OnUnpackFailedKeepingArchive(path, message);
  };
  tool.writeFailureCallback = callbacks_.unpackCannotWrite;
  tool.extract(archivePath, paths.gameFolder);
}

void LaunchFlow::OnUnpacked(const std::wstring& archivePath) {
  platform::DebugOutput(kUnzipSucceeded);
  roundFailures_ = 0;
  // The game is whole: from here on its version says whether it is current. The marker
  // goes before the archive does; a stop in between leaves an archive that a later
  // download resumes or starts over.
  const std::wstring marker = launch::MakeLaunchPaths(callbacks_.installPath()).unpackMarkerPath;
  if (!::DeleteFileW(marker.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
    platform::DebugOutput("Cannot delete " + platform::DisplayText(marker) + ": " +
                          platform::SystemErrorWithCode(::GetLastError()));
  }
  DeleteArchive(archivePath);
  callbacks_.placeLauncher();
  callbacks_.showLogin();
}

void LaunchFlow::OnUnpackFailed(const std::wstring& archivePath,
                                const platform::Utf8Text& message) {
  platform::DebugOutput(kUnzipFailed + platform::DisplayText(archivePath));
  DeleteArchive(archivePath);
  // The whole flow again, from a fresh query and download; the marker stays, since the
  // game folder may hold part of the damaged package.
  RetryRound("Unpacking failed: " + platform::Utf8DisplayText(message));
}

void LaunchFlow::OnUnpackFailedKeepingArchive(const std::wstring& archivePath,
                                              const platform::Utf8Text& message) {
  platform::DebugOutput(kUnzipFailed + platform::DisplayText(archivePath));
  // Nothing says the archive is bad (a file another program still held, a library that
  // would not load): it stays, with the marker, and the next round finds it complete.
  RetryRound("Unpacking failed, the archive is kept: " + platform::Utf8DisplayText(message));
}

void LaunchFlow::OnUnpackCannotWrite(const std::wstring& archivePath,
                                     const platform::Utf8Text& message, std::uint32_t error) {
  platform::DebugOutput(kUnzipFailed + platform::DisplayText(archivePath));
  // The archive is sound: the disk is full or the game folder cannot be written. Another
  // round would only download it again. It stays, with the marker, for the next start;
  // the download screen stays as it is.
  platform::DebugOutput("Unpacking cannot write the game: " + platform::SystemErrorWithCode(error) +
                        ", " + platform::Utf8DisplayText(message) +
                        "; the archive is kept for the next start");
}

}  // namespace app
