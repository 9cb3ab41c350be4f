// The launch flow: the whole way from the platform's package answer to the login window.
// It chooses the road (up to date, full package, update package), checks the room the
// package needs before its first byte, downloads, unpacks behind a flushed marker, places
// the launcher's copy and shortcut, and after a failure asks the platform again after
// growing pauses. On the up-to-date road it checks the game against the package's kept
// catalogue and puts back missing files before the login (files of another size or
// content only on the full check the player asks for, and from the package downloaded
// whole where its server serves no byte ranges); one repair per start, whatever it leaves
// is named and the login opens. It draws nothing and calls no system function
// itself: the parts it works through are handed in (app/launch_parts.h), so the same code
// runs in the launcher and, with fakes, in the native tests.
//
// Threads: every On* member runs on the worker that produced the event (the package
// query's, the download's, the unpacking's or the repair's). A worker starts the next one only at
// the end of its step, so the steps follow one another and need no lock: the install context and
// the road are written before the worker that reads them starts, and the counters, read by a later
// worker than the one that wrote them, are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "app/install_check.h"
#include "app/launch_parts.h"
#include "unpack/catalogue.h"
#include "app/launch_rules.h"
#include "app/time_left.h"
#include "platform/text_encoding.h"
#include "sdk/package_answer.h"
#include "state/local_system.h"

namespace app {

/// The parts a flow works through; each outlives the flow.
struct LaunchParts {
  state::LocalSystem& files;  // the markers, the archive, the install folder
  PackageService& service;
  PackageDownloader& downloader;
  PackageUnpacker& unpacker;
  PackageReader& reader;
  InstallSite& site;
  Clock& clock;
  LaunchView& view;
  LoginHandOff& login;
};

class LaunchFlow {
 public:
  explicit LaunchFlow(const LaunchParts& parts);
  LaunchFlow(const LaunchFlow&) = delete;
  LaunchFlow& operator=(const LaunchFlow&) = delete;

  /// Asks for the full check (every file's content against the catalogue) the next time
  /// the game is found up to date; before the first package answer.
  void RequestFullCheck() { fullCheck_ = true; }

  /// The installation's files, chosen at the first package answer and kept for the
  /// process; empty paths before.
  const launch::LaunchPaths& Paths() const { return paths_; }

  // --- The package query --------------------------------------------------------------
  /// The platform named the current package: takes a road, the login (up to date, with
  /// no unfinished unpacking) or a download.
  void OnPackageAnswer(const TamsuSdk::PackageAnswer& answer);
  /// The query failed with `message`: asks again after a pause that grows with each
  /// failure in a row (the worker waits it out).
  void OnQueryFailed(const platform::AnsiText& message);

  // --- The download -------------------------------------------------------------------
  void OnDownloadStarted(std::int64_t localLength, std::int64_t totalLength);
  /// `percent` of the package, `done` of `total` bytes on disk.
  void OnDownloadProgress(double percent, double done, double total);
  /// The package is whole in `archivePath`: writes the extraction library and the marker,
  /// then starts the unpacking.
  void OnDownloaded(const std::wstring& archivePath);
  /// The package cannot be had (no size, a lasting HTTP error): the round is repeated.
  void OnDownloadFailed(const platform::AnsiText& message);
  /// The archive cannot be written (a full disk): asking again cannot help; the part
  /// downloaded stays for the next start.
  void OnDownloadCannotWrite(const platform::AnsiText& message);

  // --- The extraction: the unpacking of a download, or a repair ------------------------
  /// `fraction` of the extraction's bytes done, 0 to 1: the unpacking's or the repair's
  /// label and bar.
  void OnExtractionProgress(double fraction);
  /// The extraction ended. An unpacking: done, the marker and the archive go, the
  /// launcher is placed and the login opens; a damaged package is deleted and the round
  /// repeated; a failure that says nothing against the package keeps it and repeats the
  /// round; the game folder that cannot be written, or a file an antivirus program
  /// refused, keeps archive and marker for the next start and the flow stops here. A
  /// repair: whatever its outcome, the files it was to write are checked again, those
  /// still damaged are named, and the login opens (the game may well run).
  void OnExtractionEnded(const ExtractionResult& result);

 private:
  /// Starts the download of `url` (the package of `road`), unless the link is refused
  /// (then as a failed query) or the drive lacks the room (then a round is repeated).
  void StartPackageDownload(const std::string& url, launch::Road road);
  /// Reads the catalogue of the package at `url` and checks the drive's room for it;
  /// false, with the label and a debugger line, when the room is not there. A package
  /// whose catalogue cannot be read is downloaded unchecked.
  bool RoomForPackage(const std::string& url);
  /// The up-to-date road: true when the login may open now; false when a repair of the
  /// files the check found damaged has started.
  bool GameIsWhole(const std::string& fullLink);
  void UnpackEnded(const ExtractionResult& result);
  void RepairEnded(const ExtractionResult& result);
  /// The package server serves no byte ranges: starts the package's whole download for
  /// the repair, which then writes only the files it names; false, with the label and a
  /// debugger line, when the drive lacks the room for it.
  bool RepairFromWholePackage();
  /// The kept catalogue's items the repair in progress writes.
  unpack::Catalogue RepairedPart() const;
  /// Ends the repair (stopped for `stopped` where not ""): a package downloaded for it
  /// goes, the files it was to write are checked again, what is still damaged is named,
  /// and the login opens.
  void EndRepair(const platform::AnsiText& stopped);
  /// Nothing runs any more: the second label empties and the login window opens.
  void OpenLogin();
  /// A step (a download, an extraction, a check) starts, or a round again: the time
  /// left starts from nothing and the second label empties.
  void StartTimeLeft();
  /// `done` of `total` units of the step that runs at this moment; `withSpeed`: the
  /// speed goes on the label too (bytes of a download).
  void ReportTimeLeft(double done, double total, bool withSpeed);
  /// Names each of `damaged` that a repair could not put back, with why, shows their
  /// number on the label for a moment; nothing when `damaged` is empty.
  void TellStillDamaged(const std::vector<DamagedFile>& damaged);
  /// The kept catalogue, if it is there and readable.
  bool LoadKeptCatalogue(unpack::Catalogue* catalogue);
  void KeepCatalogue(const unpack::Catalogue& catalogue);
  /// Writes the extraction library; false (with a debugger line) when it cannot be.
  bool WriteLibrary();
  /// A round (download and unpacking) failed for `why`: logs it, pauses (longer after
  /// each failed round in a row) and asks the platform again.
  void RetryRound(const platform::AnsiText& why);
  /// True, with the marker's text, when an unpacking did not finish.
  bool ReadUnpackMarker(std::string* text);
  void DeleteArchive(const std::wstring& archivePath);

  const LaunchParts parts_;
  launch::LaunchPaths paths_;
  /// The road of the download in progress; written before its worker starts.
  launch::Road road_ = launch::Road::kFullPackage;
  /// The extraction whose reports come next, and what it works on; written before its
  /// worker starts.
  enum class Extraction { kNone, kUnpack, kRepair };
  Extraction extraction_ = Extraction::kNone;
  std::wstring extractionArchive_;
  std::vector<DamagedFile> repairing_;
  /// The repair in progress was asked for by the player (the full check).
  bool repairingAll_ = false;
  /// The repair's package link as the platform named it this run, and its size as its
  /// server told it (0 when it did not).
  std::string repairLink_;
  std::uint64_t repairSize_ = 0;
  /// The download in progress fetches the package whole for the repair: its server serves
  /// no byte ranges. Written before the download's worker starts.
  bool repairWhole_ = false;
  /// Whether the install folder was there before this run made it (a download refused
  /// for lack of room leaves nothing behind).
  bool installFolderExisted_ = true;
  /// The catalogue of the package being downloaded (read before its first byte;
  /// `catalogueRead_` says whether it was), or of the repair in progress.
  unpack::Catalogue catalogue_;
  bool catalogueRead_ = false;
  /// Whether the next up-to-date answer checks every file's content.
  std::atomic<bool> fullCheck_{false};
  /// Package queries failed (or refused) in a row since a road was last taken.
  std::atomic<int> queryFailures_{0};
  /// Rounds failed in a row after a road was taken; reset by a finished unpacking.
  std::atomic<int> roundFailures_{0};
  /// The time left of the step that runs, and the second label's text as last shown;
  /// used by one worker at a time, as the steps follow one another.
  launch::TimeLeftEstimator timeLeft_;
  std::wstring timeLeftShown_;
  double timeLeftShownAt_ = 0;
  int timeLeftStep_ = -1;
};

}  // namespace app
