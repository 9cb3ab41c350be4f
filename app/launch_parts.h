// What the launch flow works through, each a narrow seam handed in by its owner: the
// Win32 side lives in app/launch_parts_win32.h, the native tests hand in fakes. Every
// part only starts work or answers at once; what it finds out later comes back through
// the flow's On* members (see app/launch_flow.h), on the part's own worker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/launch_rules.h"
#include "platform/text_encoding.h"
#include "unpack/catalogue.h"

namespace app {

/// How an extraction ended: the unpacking of the downloaded package, or a repair that
/// writes chosen files of the package read at its link. One vocabulary for both.
enum class ExtractionOutcome {
  kDone,
  /// The extraction library's verdict on the package's data (data or CRC error, not an
  /// archive, an item path leaving the game folder): the package is worth nothing.
  kDamagedPackage,
  /// Nothing says the package is bad and a later try may work: a file another program
  /// still held after the wait, a library that would not load, the network.
  kTryAgain,
  /// The game folder cannot be written (a full disk, access denied, a path too long):
  /// trying again cannot help until the player mends it.
  kCannotWrite,
  /// An antivirus program refused a file (ERROR_VIRUS_INFECTED, ERROR_VIRUS_DELETED): a
  /// lasting verdict, told to the player, never waited on.
  kBlocked,
  /// The package server serves no byte ranges (a repair only): the package can be read
  /// whole, not in pieces.
  kNoRanges,
};

/// The one report that ends an extraction.
struct ExtractionResult {
  ExtractionOutcome outcome = ExtractionOutcome::kDone;
  /// What failed, in the layer's words (the item and the system's text); "" when done.
  platform::Utf8Text message;
  /// The system's error code behind kCannotWrite and kBlocked, else 0.
  std::uint32_t systemError = 0;
};

/// What reading the installed game's version found.
struct GameVersion {
  enum class State {
    kRead,  ///< `text` is the version ("" where the file has no readable version)
    kNone,  ///< no game executable: the game is missing
    kHeld,  ///< another program held the file for longer than the wait
  };
  State state = State::kNone;
  std::string text;
};

/// The platform's package service.
class PackageService {
 public:
  virtual ~PackageService() = default;
  /// Starts a package query; its answer comes back as OnPackageAnswer or OnQueryFailed.
  virtual void Ask() = 0;
  /// The text refusing `link` (for the debugger output), "" when the launcher may
  /// download it.
  virtual platform::AnsiText RefuseLink(const std::string& link) const = 0;
};

/// Downloads a package, resuming a file already there.
class PackageDownloader {
 public:
  virtual ~PackageDownloader() = default;
  /// Starts the download of `url` into `archivePath`; reports OnDownloadStarted,
  /// OnDownloadProgress, then one of OnDownloaded, OnDownloadFailed, OnDownloadCannotWrite.
  /// `knownSize`: the package's size when this round learned it already (its catalogue
  /// read), so that it is not asked for again; 0 when not.
  virtual void Start(const std::string& url, const std::wstring& archivePath,
                     std::uint64_t knownSize) = 0;
};

/// Unpacks a package with the extraction library the launcher carries.
class PackageUnpacker {
 public:
  virtual ~PackageUnpacker() = default;
  /// Writes the extraction library to `path` (kept when it is already whole). False only
  /// when the library cannot be written for lack of room or rights, with the system's
  /// error in `writeError`; any other trouble shows when the library is loaded.
  virtual bool WriteLibrary(const std::wstring& path, std::uint32_t* writeError) = 0;
  /// Starts unpacking `items` (catalogue paths; empty: every item) of `archivePath` into
  /// `gameFolder` with the library at `libraryPath`; reports OnExtractionProgress, then
  /// exactly one OnExtractionEnded.
  virtual void Start(const std::wstring& archivePath, const std::wstring& gameFolder,
                     const std::wstring& libraryPath, const std::vector<std::wstring>& items) = 0;
};

/// The package read where it lies, at its link, in byte ranges: its catalogue without
/// downloading it, and single files of it for a repair.
class PackageReader {
 public:
  enum class Answer {
    kRead,
    kNoRanges,  // the server serves no byte ranges: only a whole download works
    kFailed,    // the package cannot be read now (network, server, not an archive)
  };
  virtual ~PackageReader() = default;
  /// One request: the package's size and date as its server states them now (the origin's
  /// link is left to the caller). Blocks the calling worker; false, with the reason in
  /// *failure, when the server cannot tell.
  virtual bool Probe(const std::string& link, unpack::PackageOrigin* origin,
                     platform::Utf8Text* failure) = 0;
  /// Reads the catalogue of the package at `link` (its origin included) through the
  /// extraction library at `libraryPath`; only the archive's headers travel. Blocks the
  /// calling worker. The origin (the size and date its probe found) is filled in whenever
  /// the probe succeeded, also when the items cannot be read.
  virtual Answer ReadCatalogue(const std::string& link, const std::wstring& libraryPath,
                               unpack::Catalogue* catalogue, platform::Utf8Text* failure) = 0;
  /// Starts writing the files `paths` (catalogue paths) of the package at `link` into
  /// `gameFolder`, fetching only the packed data that holds them; reports
  /// OnExtractionProgress, then exactly one OnExtractionEnded, as the unpacking does.
  virtual void Repair(const std::string& link, const std::vector<std::wstring>& paths,
                      const std::wstring& gameFolder, const std::wstring& libraryPath) = 0;
};

/// The installation on this machine, beyond plain files.
class InstallSite {
 public:
  virtual ~InstallSite() = default;
  /// The install path, chosen (and remembered) the first time it is asked for.
  virtual std::wstring ChooseInstallPath() = 0;
  /// The file version of the executable `exePath` as "a.b.c.d" (FormatFileVersion); a
  /// file held by another program is waited for as every game file is.
  virtual GameVersion FileVersion(const std::wstring& exePath) = 0;
  /// Places the launcher's copy and the desktop shortcut of the installation `paths`.
  virtual void PlaceLauncher(const launch::LaunchPaths& paths) = 0;
};

/// Time as the flow waits on it and measures it.
class Clock {
 public:
  virtual ~Clock() = default;
  /// Seconds on a clock that only grows (for speeds and times left).
  virtual double Seconds() = 0;
  /// Blocks the calling worker for `seconds`.
  virtual void Wait(int seconds) = 0;
};

/// The clock of the real world.
class SleepingClock : public Clock {
 public:
  double Seconds() override;
  void Wait(int seconds) override;
};

/// What the player sees of the flow: the download screen.
class LaunchView {
 public:
  /// What the label and bar show: a step of a download, an unpacking, a full check or a
  /// repair, or (step 0) the room a download lacks.
  enum class Progress { kDownload, kUnpack, kCheck, kRepair, kNoRoom };
  virtual ~LaunchView() = default;
  /// Shows `text` and the bar at `step` (0..100); from any worker.
  virtual void ShowProgress(Progress kind, int step, std::wstring text) = 0;
  /// Shows the second label: the speed and time left of the step that runs ("" before
  /// the first estimate and when none runs); only when it changed; from any worker.
  virtual void ShowTimeLeft(std::wstring text) = 0;
};

/// Where the flow ends: the login.
class LoginHandOff {
 public:
  virtual ~LoginHandOff() = default;
  /// Leaves the download screen for the login window; after the login the game of
  /// `paths` is started. From the worker that ends the flow.
  virtual void ShowLogin(const launch::LaunchPaths& paths) = 0;
};

}  // namespace app
