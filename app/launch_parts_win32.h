// The launch flow's parts on Windows: the platform's service through TamsuSdk::Api, the
// downloader through TamsuSdk::startDownload, the unpacker through TamsuSdk::UnpackTool
// and the extraction library in the launcher's resources, and the install site (the
// install path, the game's version, the launcher's copy and shortcuts). Each is built
// with the callables its reports go to; the launcher (app/launcher.h) binds every report
// to the flow, as it does the repair's (app/remote_package_win32.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/launch_parts.h"
#include "platform/text_encoding.h"
#include "platform/win_types.h"
#include "sdk/api.h"
#include "sdk/file_downloader.h"

namespace app {

class ApiPackageService : public PackageService {
 public:
  /// `api` outlives this part; its answer slots are filled by its owner.
  explicit ApiPackageService(TamsuSdk::Api& api) : api_(api) {}
  void Ask() override;
  platform::AnsiText RefuseLink(const std::string& link) const override;

 private:
  TamsuSdk::Api& api_;
};

/// Where a download reports: the three reports of every download, a failure that ends
/// the round and a file that cannot be written.
struct DownloadReports {
  TamsuSdk::DownloadStartCallback started;
  TamsuSdk::DownloadProgressCallback progress;
  TamsuSdk::DownloadSuccessCallback done;
  TamsuSdk::DownloadFailureCallback failed;
  TamsuSdk::DownloadFailureCallback cannotWrite;
};

class SdkDownloader : public PackageDownloader {
 public:
  explicit SdkDownloader(DownloadReports reports) : reports_(std::move(reports)) {}
  void Start(const std::string& url, const std::wstring& archivePath,
             std::uint64_t knownSize) override;

 private:
  const DownloadReports reports_;
};

/// Where an unpacking reports (see TamsuSdk::UnpackTool for each outcome).
struct UnpackReports {
  std::function<void(double fraction)> progress;
  std::function<void(std::wstring archivePath)> done;
  std::function<void(std::wstring archivePath, platform::Utf8Text message)> failed;
  std::function<void(std::wstring archivePath, platform::Utf8Text message)> failedKeepingArchive;
  std::function<void(std::wstring archivePath, platform::Utf8Text message, std::uint32_t error)>
      cannotWrite;
  std::function<void(std::wstring archivePath, platform::Utf8Text message, std::uint32_t error)>
      blocked;
};

class SevenZipUnpacker : public PackageUnpacker {
 public:
  explicit SevenZipUnpacker(UnpackReports reports) : reports_(std::move(reports)) {}
  bool WriteLibrary(const std::wstring& path, std::uint32_t* writeError) override;
  void Start(const std::wstring& archivePath, const std::wstring& gameFolder,
             const std::wstring& libraryPath, const std::vector<std::wstring>& items) override;

 private:
  const UnpackReports reports_;
};

/// The installation on this machine. `owner` gives the window that owns the system's
/// dialogs (null before it exists); `launcherPath` is the running launcher's own file,
/// read before the first package answer.
class MachineInstallSite : public InstallSite {
 public:
  MachineInstallSite(std::function<HWND()> owner, const std::wstring& launcherPath)
      : owner_(std::move(owner)), launcherPath_(launcherPath) {}
  std::wstring ChooseInstallPath() override;
  GameVersion FileVersion(const std::wstring& exePath) override;
  /// The launcher's copy, the desktop shortcut and the Start menu's repair entry.
  void PlaceLauncher(const launch::LaunchPaths& paths) override;

 private:
  const std::function<HWND()> owner_;
  const std::wstring& launcherPath_;
};

/// The installed game's version: none where `path` does not exist; held where another
/// program holds the file for longer than the wait for held files; else read as
/// ExecutableFileVersion reads it.
GameVersion ReadGameVersion(const std::wstring& path);

/// The file version of the executable `path` as "a.b.c.d"; "" when the file or its
/// version resource is missing; a resource that cannot be read gives a text that matches
/// no version.
std::string ExecutableFileVersion(const std::wstring& path);

}  // namespace app
