// The launch flow: from the platform's answer to the login window. It chooses the road
// (up to date, full package, update package), starts the download, unpacks the archive
// behind a flushed marker, and after a failure asks the platform again after growing
// pauses. The main window owns it and is told of every step through the callbacks it
// gave at construction; the flow itself holds no window and draws nothing.
//
// Threads: every member runs on the worker that produced the event (the package query's,
// the download's or the unpacking's worker). A worker starts the next one only at the end
// of its step, so the steps follow one another and need no lock; the road is written
// before the download's thread starts, and the counters, read by a later worker than the
// one that wrote them, are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "app/launch_rules.h"
#include "platform/text_encoding.h"
#include "sdk/file_downloader.h"

namespace TamsuSdk {
class Api;
}

namespace app {

/// What the flow asks of the window that owns it. Every callable must be set; each is
/// called on the flow's current worker.
struct LaunchFlowCallbacks {
  /// The install path, chosen once and remembered.
  std::function<std::wstring()> installPath;
  /// Starts the package query again; its answer comes back through the window.
  std::function<void()> askPlatform;
  /// The download's three reports.
  TamsuSdk::DownloadStartCallback downloadStarted;
  TamsuSdk::DownloadProgressCallback downloadProgress;
  TamsuSdk::DownloadSuccessCallback downloadDone;
  /// The unpacking's reports: progress (0..1), success, a damaged archive, and a game
  /// folder that cannot be written (with the system error). Messages are the unpacking's
  /// UTF-8 failure texts.
  std::function<void(double fraction)> unpackProgress;
  std::function<void(std::wstring archivePath)> unpackDone;
  std::function<void(std::wstring archivePath, platform::Utf8Text message)> unpackFailed;
  std::function<void(std::wstring archivePath, platform::Utf8Text message, std::uint32_t error)>
      unpackCannotWrite;
  /// Places the launcher copy and the desktop shortcut after a finished unpacking.
  std::function<void()> placeLauncher;
  /// Hides the download screen and opens the login window.
  std::function<void()> showLogin;
};

class LaunchFlow {
 public:
  /// `api` refuses package links that the road must not download; it outlives the flow.
  LaunchFlow(const TamsuSdk::Api& api, LaunchFlowCallbacks callbacks);
  LaunchFlow(const LaunchFlow&) = delete;
  LaunchFlow& operator=(const LaunchFlow&) = delete;

  /// The platform named the current package. `installPath` is the install path and
  /// `localVersion` the installed game's file version ("" when there is none). Takes a
  /// road: the login (up to date, with no unfinished unpacking), or a download.
  void OnPackageAnswer(const std::wstring& installPath, const std::string& localVersion,
                       const std::string& versionName, bool updatesAllowed,
                       const std::string& packageLink, const std::string& updatePackageLink);
  /// The package query failed with `message`: asks again after a pause that grows with
  /// each failure in a row. Blocks its worker for the pause.
  void OnQueryFailed(const std::string& message);
  /// The download finished: writes the extraction library and the marker, then unpacks
  /// `archivePath` into the game folder on a worker of its own.
  void Unpack(const std::wstring& archivePath);
  /// The unpacking finished: removes the marker and the archive, places the launcher and
  /// opens the login.
  void OnUnpacked(const std::wstring& archivePath);
  /// The archive is damaged (the 7-Zip library's verdict): it is deleted and the round
  /// repeated after a pause.
  void OnUnpackFailed(const std::wstring& archivePath, const platform::Utf8Text& message);
  /// The unpacking failed for a reason that says nothing against the archive (a file
  /// another program still held after the wait, a library that would not load): the
  /// archive is kept and the round repeated after a pause.
  void OnUnpackFailedKeepingArchive(const std::wstring& archivePath,
                                    const platform::Utf8Text& message);
  /// The game folder cannot be written: archive and marker stay for the next start and
  /// the flow stops here.
  void OnUnpackCannotWrite(const std::wstring& archivePath, const platform::Utf8Text& message,
                           std::uint32_t error);

 private:
  /// Starts the download of `url` (the package of `road`) into `archivePath`, unless the
  /// link is refused (then as a failed query).
  void StartPackageDownload(const std::string& url, const std::wstring& archivePath,
                            launch::Road road);
  /// A round (download and unpacking) failed for `why`: logs it, pauses (longer after
  /// each failed round in a row) and asks the platform again.
  void RetryRound(const std::string& why);

  const TamsuSdk::Api& api_;
  const LaunchFlowCallbacks callbacks_;
  /// The road of the download in progress; written before its thread starts.
  launch::Road road_ = launch::Road::kFullPackage;
  /// Package queries failed (or refused) in a row since a road was last taken.
  std::atomic<int> queryFailures_{0};
  /// Rounds failed in a row after a road was taken; reset by a finished unpacking.
  std::atomic<int> roundFailures_{0};
};

}  // namespace app
