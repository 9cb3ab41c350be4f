// The launch flow of the main window: the package query's answer, the three roads, the
// download and unpacking callbacks and the hand-off to the login window. Every callback
// runs on the worker thread that produced it; what the player sees goes through the
// user-interface queue, and the login window is opened on the session thread.
#include <windows.h>
#include <winver.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "app/launch_rules.h"
#include "app/main_window.h"
#include "launcher_config.h"
#include "platform/debug_output.h"
#include "platform/system_error.h"
#include "platform/text_encoding.h"
#include "sdk/file_downloader.h"
#include "state/directories.h"
#include "state/install_location.h"
#include "ui/paint_manager.h"
#include "unpack/resource_file.h"
#include "unpack/unpack_error.h"
#include "unpack/unpack_tool.h"
#include "web/login_window.h"

namespace {

// Code page 936 texts of the debugger output.
const char kUnzipSucceeded[] = "\xbd\xe2\xd1\xb9\xcb\xf5\xb3\xc9\xb9\xa6\xa3\xa1";  // 解压缩成功！
const char kUnzipFailed[] = "\xbd\xe2\xd1\xb9\xcb\xf5\xca\xa7\xb0\xdc\xa3\xa1";  // 解压缩失败！
const char kArchiveDeleted[] =  // 删除压缩文件成功！
    "\xc9\xbe\xb3\xfd\xd1\xb9\xcb\xf5\xce\xc4\xbc\xfe\xb3\xc9\xb9\xa6\xa3\xa1";
const char kLibraryPathLabel[] = "dll\xc2\xb7\xbe\xb6\xa3\xba";  // dll路径：

// Progress kinds on the download screen.
constexpr int kDownloadProgress = 1;
constexpr int kUnzipProgress = 2;

// The unpacking marker (LaunchPaths::unpackMarkerPath): written and flushed to the disk
// before the first game file is touched, so that a power cut or a killed process cannot
// leave a half-written game that counts as current.
bool WriteUnpackMarker(const std::string& path, const std::string& text) {
  const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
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
bool ReadUnpackMarker(const std::string& path, std::string* text) {
  const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // A marker that exists but cannot be read still says the unpacking did not finish.
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  char buffer[32] = {};
  DWORD read = 0;
  if (::ReadFile(file, buffer, sizeof buffer, &read, nullptr)) text->assign(buffer, read);
  ::CloseHandle(file);
  return true;
}

}  // namespace

std::string QuavGameLauncherBrisol::InstallPath() {
  return state::GetInstallPath(mHwnd, launch::kInstallFolderName);
}

void QuavGameLauncherBrisol::OnGetGameSuccCallback(std::string versionName, bool updatesAllowed,
                                                   std::string packageLink,
                                                   std::string updatePackageLink) {
  platform::DebugOutput("OnGetGameSuccCallback~~~");
  const std::string installPath = InstallPath();
  const launch::LaunchPaths paths = launch::MakeLaunchPaths(installPath);
  mExePath = paths.exePath;
  platform::DebugOutput("gameFolder: " + installPath);
  platform::DebugOutput("zipFileName: " + paths.archivePath);
  platform::DebugOutput("exePath: " + mExePath);

  const std::string localVersion = GetFileVersion(mExePath);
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
    state::CreateDirectories(installPath + "\\");
    StartPackageDownload(road == launch::Road::kUpdatePackage ? updatePackageLink : packageLink,
                         paths.archivePath, road);
  } else if (localVersion.empty()) {
    platform::DebugOutput("exe version info is empty. start download game");
    state::CreateDirectories(installPath + "\\");
    StartPackageDownload(packageLink, paths.archivePath, launch::Road::kFullPackage);
  } else {
    platform::DebugOutput("exe version info is NOT empty.");
    switch (launch::ChooseRoad(localVersion, versionName, updatesAllowed)) {
      case launch::Road::kUpToDate:
        mQueryFailures = 0;
        ShowLoginWindow();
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

void QuavGameLauncherBrisol::OnGetGameFailCallback(std::string message) {
  platform::DebugOutput(message);
  // The download screen stays as it is and the platform is asked again, after pauses that
  // grow while it keeps failing: a player whose network comes back gets in without
  // starting the launcher again. The query's worker is done otherwise; it waits here.
  const int failures = ++mQueryFailures;
  const int pause = launch::QueryRetryPauseSeconds(failures);
  platform::DebugOutput("Package query failed " + std::to_string(failures) +
                        " time(s), asking again in " + std::to_string(pause) + " s");
  std::this_thread::sleep_for(std::chrono::seconds(pause));
  mApi.getBrisolGamePackage();
}

std::string QuavGameLauncherBrisol::GetFileVersion(const std::string& path) {
  const std::wstring widePath = platform::AnsiToWide(path);
  if (widePath.empty() || widePath.size() >= MAX_PATH) return std::string();
  if (::GetFileAttributesW(widePath.c_str()) == INVALID_FILE_ATTRIBUTES) return std::string();
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(widePath.c_str(), &ignored);
  if (size == 0) return std::string();
  std::string block(size, '\0');
  VS_FIXEDFILEINFO* info = nullptr;
  UINT infoSize = 0;
  if (!::GetFileVersionInfoW(widePath.c_str(), 0, size, &block[0]) ||
      !::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &infoSize) || !info ||
      infoSize < sizeof(VS_FIXEDFILEINFO)) {
    // A resource that cannot be read counts as a version that matches nothing.
    return std::string(size, '\0');
  }
  return launch::FormatFileVersion(info->dwFileVersionMS, info->dwFileVersionLS);
}

void QuavGameLauncherBrisol::StartPackageDownload(const std::string& url,
                                                  const std::string& archivePath,
                                                  launch::Road road) {
  const std::string refusal = mApi.RefusePackageLink(url);
  if (!refusal.empty()) {
    // As if the query had failed: the platform is asked again after a pause.
    OnGetGameFailCallback(refusal);
    return;
  }
  // A road is taken: the pauses between queries start short again.
  mQueryFailures = 0;
  mRoad = road;
  TamsuSdk::DownloadOptions options;
  // A package that cannot be had (no size, a lasting HTTP error) fails the round; the
  // platform is asked again after a pause.
  options.onFailure = [this](std::string message) { RetryRound("Download failed: " + message); };
  // A file that cannot be written (a full disk): asking again cannot help.
  options.onWriteFailure = [](std::string message) {
    platform::DebugOutput(message + "; the part downloaded is kept for the next start");
  };
  TamsuSdk::startDownload(
      url, archivePath,
      [this](std::int64_t local, std::int64_t total) { OnDownloadStart(local, total); },
      [this](double percent, double total, double done, double speed) {
        OnDownloadProgress(percent, total, done, speed);
      },
      [this](std::string path) { OnDownloadSucc(std::move(path)); }, std::move(options));
}

void QuavGameLauncherBrisol::RetryRound(const std::string& why) {
  platform::DebugOutput(why);
  // Rounds that keep failing (a damaged package served again and again) are not run
  // back to back: the pauses grow as the query's do.
  const int failures = ++mRoundFailures;
  const int pause = launch::QueryRetryPauseSeconds(failures);
  platform::DebugOutput("Round failed " + std::to_string(failures) + " time(s), asking again in " +
                        std::to_string(pause) + " s");
  std::this_thread::sleep_for(std::chrono::seconds(pause));
  mApi.getBrisolGamePackage();
}

void QuavGameLauncherBrisol::OnDownloadStart(std::int64_t localFileLength,
                                             std::int64_t fileTotalLength) {
  platform::DebugOutput("OnDownloadStart, localFileLength = " + std::to_string(localFileLength) +
                        ", fileTotalLength = " + std::to_string(fileTotalLength));
}

void QuavGameLauncherBrisol::OnDownloadProgress(double percent, double, double, double) {
  ShowProgress(kDownloadProgress, launch::ProgressStep(percent),
               launch::DownloadLabelText(percent));
}

void QuavGameLauncherBrisol::OnDownloadSucc(std::string archivePath) {
  platform::DebugOutput("OnDownloadSucc, " + archivePath);
  const std::string installPath = InstallPath();
  const launch::LaunchPaths paths = launch::MakeLaunchPaths(installPath);
  platform::DebugOutput(kLibraryPathLabel + paths.libraryPath);

  const std::wstring libraryPath = platform::AnsiToWide(paths.libraryPath);
  const std::wstring outputFolder = platform::AnsiToWide(paths.gameFolder);
  const std::wstring wideArchivePath = platform::AnsiToWide(archivePath);
  // When the library file is still missing afterwards, the worker reports the failure;
  // a library that cannot be written for lack of space is a failure to write.
  if (!unpack::WriteResourceFile(launch::kLibraryResourceType, libraryPath)) {
    const DWORD error = ::GetLastError();
    if (unpack::IsWriteFailure(static_cast<unpack::HResult>(HRESULT_FROM_WIN32(error)))) {
      OnUnzipWriteFail(wideArchivePath, "Cannot write " + paths.libraryPath, error);
      return;
    }
  }
  if (!WriteUnpackMarker(paths.unpackMarkerPath, launch::UnpackMarkerText(mRoad))) {
    platform::DebugOutput("Cannot write " + paths.unpackMarkerPath + ": " +
                          platform::SystemErrorWithCode(::GetLastError()));
  }

  TamsuSdk::UnpackTool tool(libraryPath);
  tool.progressCallback = [this](double fraction) { OnUnzipProgress(fraction); };
  tool.successCallback = [this](std::wstring path) { OnUnzipSucc(std::move(path)); };
  tool.failureCallback = [this](std::wstring path, std::string message) {
    OnUnzipFail(std::move(path), std::move(message));
  };
  tool.writeFailureCallback = [this](std::wstring path, std::string message, std::uint32_t error) {
    OnUnzipWriteFail(std::move(path), std::move(message), error);
  };
  tool.extract(wideArchivePath, outputFolder);
}

void QuavGameLauncherBrisol::OnUnzipProgress(double fraction) {
  ShowProgress(kUnzipProgress, launch::ProgressStep(fraction * 100),
               launch::UnzipLabelText(fraction));
}

void QuavGameLauncherBrisol::DeleteArchive(const std::wstring& archivePath) {
  if (::DeleteFileA(platform::WideToAnsi(archivePath).c_str())) {
    platform::DebugOutput(kArchiveDeleted);
  } else {
    platform::DebugOutput(platform::SystemErrorText(::GetLastError()));
  }
}

void QuavGameLauncherBrisol::OnUnzipSucc(std::wstring archivePath) {
  platform::DebugOutput(kUnzipSucceeded);
  mRoundFailures = 0;
  // The game is whole: from here on its version says whether it is current. The marker
  // goes before the archive does; a stop in between leaves an archive that a later
  // download resumes or starts over.
  const std::string marker = launch::MakeLaunchPaths(InstallPath()).unpackMarkerPath;
  if (!::DeleteFileA(marker.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
    platform::DebugOutput("Cannot delete " + marker + ": " +
                          platform::SystemErrorWithCode(::GetLastError()));
  }
  DeleteArchive(archivePath);
  CopyLauncher();
  CreateDesktopShortcut();
  ShowLoginWindow();
}

void QuavGameLauncherBrisol::OnUnzipFail(std::wstring archivePath, std::string message) {
  platform::DebugOutput(kUnzipFailed + platform::WideToAnsi(archivePath));
  DeleteArchive(archivePath);
  // The whole flow again, from a fresh query and download; the marker stays, since the
  // game folder may hold part of the damaged package.
  RetryRound("Unpacking failed: " + message);
}

void QuavGameLauncherBrisol::OnUnzipWriteFail(std::wstring archivePath, std::string message,
                                              std::uint32_t error) {
  platform::DebugOutput(kUnzipFailed + platform::WideToAnsi(archivePath));
  // The archive is sound: the disk is full or the game folder cannot be written. Another
  // round would only download it again. It stays, with the marker, for the next start;
  // the download screen stays as it is.
  platform::DebugOutput("Unpacking cannot write the game: " + platform::SystemErrorWithCode(error) +
                        ", " + message + "; the archive is kept for the next start");
}

void QuavGameLauncherBrisol::ShowLoginWindow() {
  ::ShowWindow(mHwnd, SW_HIDE);
  if (!mSession.Post([this] { OpenLoginWindow(); })) {
    // No thread to show the login window on: end rather than linger hidden.
    ::SendMessageW(mHwnd, WM_CLOSE, 0, 0);
  }
}

void QuavGameLauncherBrisol::onLoginWindowClose() {
  platform::DebugOutput("QuavGameLauncherBrisol onLoginWindowClose");
  ::SendMessageW(mHwnd, WM_CLOSE, 0, 0);
}

void QuavGameLauncherBrisol::OpenLoginWindow() {
  mLoginWindow = new LoginWindow(config::kWebSdkBaseUrl, mDeviceId);  // never deleted
  mLoginWindow->mCloseCallback = [this] { onLoginWindowClose(); };
  mLoginWindow->mLoginCallback = [this](std::string loginJson) {
    onLoginSucc(std::move(loginJson));
  };
  mLoginWindow->Create(nullptr, L"MarvaneLauncher", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0, 0, 0,
                       0);
  mLoginWindow->CenterOnOwner();
  ::ShowWindow(mLoginWindow->Handle(), SW_SHOW);
}

void QuavGameLauncherBrisol::onLoginSucc(std::string loginJson) {
  platform::DebugOutput("QuavGameLauncherBrisol onLoginSucc");
  if (mLoginWindow) mLoginWindow->Close(1);
  launch::LoginReply reply;
  if (!launch::ParseLoginReply(loginJson, &reply)) {
    platform::DebugOutput("AppLogin, parse json fail");
    // No player, no window left to show: end rather than linger hidden.
    ::SendMessageW(mHwnd, WM_CLOSE, 0, 0);
    return;
  }
  mUid = reply.uid;
  mLoginToken = reply.token;
  platform::DebugOutput("QuavGameLauncherBrisol, uid: " + mUid + ", token: " + mLoginToken);
  StartGame();
}
