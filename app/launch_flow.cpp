#include "app/launch_flow.h"

#include <string>
#include <utility>
#include <vector>

#include "app/install_check.h"
#include "platform/debug_output.h"
#include "platform/system_error.h"
#include "platform/text_encoding.h"
#include "sdk/shown_address.h"
#include "state/directories.h"

namespace {

// Code page 936 texts of the debugger output.
const char kUnzipSucceeded[] = "\xbd\xe2\xd1\xb9\xcb\xf5\xb3\xc9\xb9\xa6\xa3\xa1";  // 解压缩成功！
const char kUnzipFailed[] = "\xbd\xe2\xd1\xb9\xcb\xf5\xca\xa7\xb0\xdc\xa3\xa1";  // 解压缩失败！
const char kArchiveDeleted[] =  // 删除压缩文件成功！
    "\xc9\xbe\xb3\xfd\xd1\xb9\xcb\xf5\xce\xc4\xbc\xfe\xb3\xc9\xb9\xa6\xa3\xa1";
const char kLibraryPathLabel[] = "dll\xc2\xb7\xbe\xb6\xa3\xba";  // dll路径：

// The units of a step whose progress comes as a fraction (an extraction, a check).
constexpr double kTimeLeftUnits = 1e6;

// A marker holds a road's name; anything longer is not one.
constexpr std::size_t kMarkerTextLimit = 32;

platform::AnsiText LastErrorWithCode() {
  return platform::SystemErrorWithCode(platform::LastSystemError());
}

platform::AsciiText KeptOrNot(bool haveKept) {
  return haveKept ? platform::AsciiText("the kept catalogue is used")
                  : platform::AsciiText("the game is not checked");
}

}  // namespace

namespace app {

LaunchFlow::LaunchFlow(const LaunchParts& parts) : parts_(parts) {}

void LaunchFlow::OnPackageAnswer(const TamsuSdk::PackageAnswer& answer) {
  // The install context is chosen once per process: download, unpacking and placement
  // always agree on it, even where the settings file cannot keep the path.
  if (paths_.exePath.empty()) paths_ = launch::MakeLaunchPaths(parts_.site.ChooseInstallPath());
  const std::wstring& installPath = paths_.installPath;
  installFolderExisted_ = parts_.files.Kind(installPath) == state::PathKind::kDirectory;
  const GameVersion local = parts_.site.FileVersion(paths_.exePath);
  const std::string localVersion = local.state == GameVersion::State::kRead ? local.text : "";
  platform::DebugOutput("gameFolder: " + platform::DisplayText(installPath));
  platform::DebugOutput("zipFileName: " + platform::DisplayText(paths_.archivePath));
  platform::DebugOutput("exePath: " + platform::DisplayText(paths_.exePath));
  platform::DebugOutput(
      "local file_version: " + platform::AsciiText(localVersion) +
      ", file version: " + platform::Utf8DisplayText(platform::Utf8Text(answer.versionName)));
  std::string marker;
  if (ReadUnpackMarker(&marker)) {
    // The game folder may hold any mix of old, new and half-written files, whatever
    // version Game.exe shows: the kept archive's package is fetched (found complete, or
    // resumed) and unpacked again.
    const launch::Road road = launch::RoadAfterUnfinishedUnpacking(marker, answer.updatesAllowed);
    platform::DebugOutput(
        "The last unpacking did not finish: the game is installed again from the " +
        platform::AsciiText(launch::UnpackMarkerText(road)) + " package");
    state::CreateDirectories(installPath + L"\\", parts_.files);
    StartPackageDownload(
        road == launch::Road::kUpdatePackage ? answer.updatePackageLink : answer.packageLink, road);
  } else if (local.state == GameVersion::State::kHeld) {
    // A game another program scans is still a game: asked again after the pause, never
    // fetched whole again for it.
    RetryRound(
        "The game's executable is held by another program: its version is read again "
        "in the next round");
    return;
  } else if (localVersion.empty()) {
    platform::DebugOutput("exe version info is empty. start download game");
    state::CreateDirectories(installPath + L"\\", parts_.files);
    StartPackageDownload(answer.packageLink, launch::Road::kFullPackage);
  } else {
    platform::DebugOutput("exe version info is NOT empty.");
    switch (launch::ChooseRoad(localVersion, answer.versionName, answer.updatesAllowed)) {
      case launch::Road::kUpToDate:
        queryFailures_ = 0;
        if (GameIsWhole(answer.packageLink)) OpenLogin();
        // The links below are the download roads' record; this road has none to take.
        return;
      case launch::Road::kUpdatePackage:
        platform::DebugOutput("is_allow_update: true");
        StartPackageDownload(answer.updatePackageLink, launch::Road::kUpdatePackage);
        break;
      case launch::Road::kFullPackage:
        platform::DebugOutput("is_allow_update: false");
        StartPackageDownload(answer.packageLink, launch::Road::kFullPackage);
        break;
    }
  }
  platform::DebugOutput(TamsuSdk::ShownAddress(answer.packageLink));
  platform::DebugOutput(TamsuSdk::ShownAddress(answer.updatePackageLink));
}

void LaunchFlow::OnQueryFailed(const platform::AnsiText& message) {
  platform::DebugOutput(message);
  // The download screen stays as it is and the platform is asked again, after pauses that
  // grow while it keeps failing: a player whose network comes back gets in without
  // starting the launcher again. The query's worker is done otherwise; it waits here.
  const int failures = ++queryFailures_;
  const int pause = launch::QueryRetryPauseSeconds(failures);
  platform::DebugOutput("Package query failed " + platform::Decimal(failures) +
                        " time(s), asking again in " + platform::Decimal(pause) + " s");
  parts_.clock.Wait(pause);
  parts_.service.Ask();
}

void LaunchFlow::StartPackageDownload(const std::string& url, launch::Road road) {
  const platform::AnsiText refusal = parts_.service.RefuseLink(url);
  if (!refusal.Empty()) {
    // As if the query had failed: the platform is asked again after a pause.
    OnQueryFailed(refusal);
    return;
  }
  // A road is taken: the pauses between queries start short again.
  queryFailures_ = 0;
  road_ = road;
  if (!RoomForPackage(url)) return;
  // The catalogue's read asked the package's size a moment ago (also where the server then
  // served no ranges): one probe per round.
  const std::uint64_t known = catalogue_.origin.link == url ? catalogue_.origin.size : 0;
  StartTimeLeft();
  parts_.downloader.Start(url, paths_.archivePath, known);
}

bool LaunchFlow::WriteLibrary() {
  std::uint32_t writeError = 0;
  if (parts_.unpacker.WriteLibrary(paths_.libraryPath, &writeError)) return true;
  platform::DebugOutput("Cannot write " + platform::DisplayText(paths_.libraryPath) + ": " +
                        platform::SystemErrorWithCode(writeError));
  return false;
}

bool LaunchFlow::RoomForPackage(const std::string& url) {
  catalogueRead_ = false;
  catalogue_ = unpack::Catalogue();
  const bool libraryExisted = parts_.files.Kind(paths_.libraryPath) == state::PathKind::kFile;
  // Without the library the catalogue cannot be read; the unpacking reports it later.
  if (!WriteLibrary()) return true;
  platform::Utf8Text failure;
  switch (parts_.reader.ReadCatalogue(url, paths_.libraryPath, &catalogue_, &failure)) {
    case PackageReader::Answer::kNoRanges:
      platform::DebugOutput(
          "The package server serves no byte ranges: the package is downloaded whole, without "
          "the room check, the catalogue or the repair");
      return true;
    case PackageReader::Answer::kFailed:
      platform::DebugOutput("The package's catalogue cannot be read, the room is not checked: " +
                            platform::Utf8DisplayText(failure));
      return true;
    case PackageReader::Answer::kRead:
      break;
  }
  catalogueRead_ = true;
  std::uint64_t onDisk = 0;
  if (!parts_.files.FileSize(paths_.archivePath, &onDisk)) onDisk = 0;
  const std::uint64_t needed = RoomNeeded(catalogue_, onDisk, paths_.gameFolder, parts_.files);
  state::DiskSpace space;
  if (!parts_.files.QueryDiskSpace(paths_.installPath, &space)) {
    platform::DebugOutput("The free room of " + platform::DisplayText(paths_.installPath) +
                          " cannot be read: the room is not checked");
    return true;
  }
  const std::uint64_t available = space.availableToCaller;
  platform::DebugOutput("Package catalogue: " + platform::Decimal(catalogue_.items.size()) +
                        " items, " + platform::Decimal(catalogue_.UnpackedSize()) +
                        " bytes unpacked; room needed " + platform::Decimal(needed) +
                        " bytes, free " + platform::Decimal(available) + " bytes");
  if (available >= needed) return true;
  parts_.view.ShowProgress(LaunchView::Progress::kNoRoom, 0,
                           launch::RoomLabelText(needed, available));
  platform::DebugOutput("Not enough room in " + platform::DisplayText(paths_.installPath) + ": " +
                        platform::Decimal(needed) + " bytes needed, " +
                        platform::Decimal(available) + " bytes free; nothing is downloaded");
  // Nothing of this round stays on the full drive.
  if (!libraryExisted) parts_.files.RemoveFile(paths_.libraryPath);
  if (!installFolderExisted_) parts_.files.RemoveEmptyFolder(paths_.installPath);
  RetryRound("Not enough room for the package");
  return false;
}

bool LaunchFlow::GameIsWhole(const std::string& fullLink) {
  unpack::Catalogue kept;
  bool haveKept = LoadKeptCatalogue(&kept);
  // The download road's rules hold for byte ranges too: a link it refuses is not read.
  const platform::AnsiText refusal = parts_.service.RefuseLink(fullLink);
  const bool mayRead = refusal.Empty();
  unpack::PackageOrigin now;
  platform::Utf8Text failure;
  const bool probed = mayRead && parts_.reader.Probe(fullLink, &now, &failure);
  now.link = fullLink;
  if (!mayRead) {
    platform::DebugOutput(refusal +
                          "; the package is not read in byte ranges: " + KeptOrNot(haveKept));
  } else if (!probed) {
    // Offline from the package server: the kept catalogue still tells a damaged game.
    platform::DebugOutput("The package cannot be asked about (" +
                          platform::Utf8DisplayText(failure) + "): " + KeptOrNot(haveKept));
  } else if (!haveKept || !unpack::SamePackage(kept.origin, now)) {
    platform::DebugOutput(
        haveKept
            ? platform::AnsiText("The package changed since its catalogue was kept: reading it")
            : platform::AnsiText("No catalogue is kept: reading the package's"));
    haveKept = false;
    if (WriteLibrary()) {
      switch (parts_.reader.ReadCatalogue(fullLink, paths_.libraryPath, &kept, &failure)) {
        case PackageReader::Answer::kNoRanges:
          platform::DebugOutput(
              "The package server serves no byte ranges: the game is not checked");
          break;
        case PackageReader::Answer::kFailed:
          platform::DebugOutput(
              "The package's catalogue cannot be read, the game is not checked: " +
              platform::Utf8DisplayText(failure));
          break;
        case PackageReader::Answer::kRead:
          haveKept = true;
          KeepCatalogue(kept);
          break;
      }
    }
  }
  if (!haveKept) {
    if (fullCheck_) platform::DebugOutput("Full check skipped: no catalogue of the package");
    fullCheck_ = false;
    return true;
  }
  std::vector<DamagedFile> damaged;
  const bool all = fullCheck_;
  if (all) {
    StartTimeLeft();
    damaged = FindChangedFiles(kept, paths_.gameFolder, parts_.files, [this](double fraction) {
      ReportTimeLeft(fraction * kTimeLeftUnits, kTimeLeftUnits, false);
      parts_.view.ShowProgress(LaunchView::Progress::kCheck, launch::ProgressStep(fraction * 100),
                               launch::CheckLabelText(fraction));
    });
    platform::DebugOutput("Full check: " + platform::Decimal(damaged.size()) + " of " +
                          platform::Decimal(kept.items.size()) + " items differ from the package");
    for (const DamagedFile& file : damaged) {
      platform::DebugOutput("Put back from the package: " + platform::DisplayText(file.path) +
                            " (" + DamageText(file) + ")");
    }
  } else {
    // The game's own changes to its files (settings, caches) are the player's: an
    // ordinary start puts back only what is missing.
    damaged = FindMissingFiles(kept, paths_.gameFolder, parts_.files);
    platform::DebugOutput("Quick check: " + platform::Decimal(damaged.size()) + " of " +
                          platform::Decimal(kept.items.size()) + " items missing");
    for (const DamagedFile& file : damaged) {
      platform::DebugOutput("Missing: " + platform::DisplayText(file.path));
    }
  }
  // A check asked for is done with this start, whatever its repair does.
  fullCheck_ = false;
  if (damaged.empty()) return true;
  if (!mayRead) {
    TellStillDamaged(damaged);
    return true;
  }
  catalogue_ = std::move(kept);
  repairing_ = std::move(damaged);
  repairingAll_ = all;
  repairLink_ = fullLink;
  repairSize_ = probed ? now.size : 0;
  extraction_ = Extraction::kRepair;
  parts_.view.ShowProgress(LaunchView::Progress::kRepair, 0, launch::RepairLabelText(0));
  // The library may be gone since the install (a cleaner, the player): the repair needs it.
  WriteLibrary();
  StartTimeLeft();
  parts_.reader.Repair(fullLink, PathsOf(repairing_), paths_.gameFolder, paths_.libraryPath);
  return false;
}

bool LaunchFlow::LoadKeptCatalogue(unpack::Catalogue* catalogue) {
  std::string text;
  if (parts_.files.Kind(paths_.cataloguePath) == state::PathKind::kMissing) return false;
  if (parts_.files.ReadFile(paths_.cataloguePath, &text) &&
      unpack::ParseCatalogue(text, catalogue)) {
    return true;
  }
  platform::DebugOutput("The kept catalogue cannot be read: " +
                        platform::DisplayText(paths_.cataloguePath));
  return false;
}

void LaunchFlow::KeepCatalogue(const unpack::Catalogue& catalogue) {
  // Written beside and moved into place: a stop in between leaves the old one or none.
  const std::wstring fresh = paths_.cataloguePath + L".new";
  if (!parts_.files.WriteFileFlushed(fresh, unpack::FormatCatalogue(catalogue)) ||
      !parts_.files.ReplaceFile(fresh, paths_.cataloguePath)) {
    platform::DebugOutput("Cannot keep the catalogue " +
                          platform::DisplayText(paths_.cataloguePath) + ": " + LastErrorWithCode());
    parts_.files.RemoveFile(fresh);
  }
}

void LaunchFlow::OnExtractionProgress(double fraction) {
  ReportTimeLeft(fraction * kTimeLeftUnits, kTimeLeftUnits, false);
  const int step = launch::ProgressStep(fraction * 100);
  if (extraction_ == Extraction::kRepair) {
    parts_.view.ShowProgress(LaunchView::Progress::kRepair, step,
                             launch::RepairLabelText(fraction));
  } else {
    parts_.view.ShowProgress(LaunchView::Progress::kUnpack, step, launch::UnzipLabelText(fraction));
  }
}

void LaunchFlow::OnExtractionEnded(const ExtractionResult& result) {
  const Extraction ended = std::exchange(extraction_, Extraction::kNone);
  if (ended == Extraction::kRepair) {
    RepairEnded(result);
  } else {
    UnpackEnded(result);
  }
}

void LaunchFlow::RepairEnded(const ExtractionResult& result) {
  StartTimeLeft();
  if (result.outcome == ExtractionOutcome::kNoRanges && !repairWhole_ && RepairFromWholePackage()) {
    return;
  }
  switch (result.outcome) {
    case ExtractionOutcome::kDone:
      break;
    case ExtractionOutcome::kBlocked:
      platform::DebugOutput("Repair stopped: an antivirus program refused a game file: " +
                            platform::Utf8DisplayText(result.message));
      parts_.view.ShowProgress(LaunchView::Progress::kRepair, 0, launch::BlockedLabelText());
      parts_.clock.Wait(launch::kNoticeSeconds);
      break;
    case ExtractionOutcome::kCannotWrite:
      platform::DebugOutput("Repair stopped, the game cannot be written: " +
                            platform::SystemErrorWithCode(result.systemError) + ", " +
                            platform::Utf8DisplayText(result.message));
      break;
    case ExtractionOutcome::kDamagedPackage:
    case ExtractionOutcome::kTryAgain:
    case ExtractionOutcome::kNoRanges:
      platform::DebugOutput("Repair stopped: " + platform::Utf8DisplayText(result.message));
      break;
  }
  EndRepair("");
}

bool LaunchFlow::RepairFromWholePackage() {
  // The room: the package (less what of it a stopped repair left) and what the files put
  // back grow the game by, with the largest of them written beside its old self.
  unpack::Catalogue repaired = RepairedPart();
  repaired.origin.size = repairSize_;
  std::uint64_t onDisk = 0;
  if (!parts_.files.FileSize(paths_.archivePath, &onDisk)) onDisk = 0;
  const std::uint64_t needed = RoomNeeded(repaired, onDisk, paths_.gameFolder, parts_.files);
  state::DiskSpace space;
  if (repairSize_ > 0 && parts_.files.QueryDiskSpace(paths_.installPath, &space) &&
      space.availableToCaller < needed) {
    platform::DebugOutput("Repair stopped: the package server serves no byte ranges, and " +
                          platform::DisplayText(paths_.installPath) +
                          " lacks the room to download it whole: " + platform::Decimal(needed) +
                          " bytes needed, " + platform::Decimal(space.availableToCaller) +
                          " bytes free");
    parts_.view.ShowProgress(LaunchView::Progress::kNoRoom, 0,
                             launch::RoomLabelText(needed, space.availableToCaller));
    parts_.clock.Wait(launch::kNoticeSeconds);
    return false;
  }
  platform::DebugOutput(
      "The package server serves no byte ranges: the package is downloaded whole to put back " +
      platform::Decimal(repairing_.size()) + " files");
  repairWhole_ = true;  // the label was emptied as the range repair ended
  parts_.downloader.Start(repairLink_, paths_.archivePath, repairSize_);
  return true;
}

unpack::Catalogue LaunchFlow::RepairedPart() const {
  unpack::Catalogue repaired;
  repaired.origin = catalogue_.origin;
  for (const DamagedFile& file : repairing_) {
    if (const unpack::CatalogueItem* item = catalogue_.Find(file.path)) {
      repaired.items.push_back(*item);
    }
  }
  return repaired;
}

void LaunchFlow::EndRepair(const platform::AnsiText& stopped) {
  StartTimeLeft();  // the repair runs no more, whatever is told next
  if (!stopped.Empty()) platform::DebugOutput("Repair stopped: " + stopped);
  if (std::exchange(repairWhole_, false)) {
    // The package was fetched for this repair alone: a stopped download's part goes too,
    // the game's drive is no store for it.
    if (parts_.files.Kind(paths_.archivePath) != state::PathKind::kMissing) {
      DeleteArchive(paths_.archivePath);
    }
  }
  // One repair per start: what it could not put back is named, and the next start tries
  // once more. The game may well run without it; a launcher that repeated the repair
  // here would keep the player from it for good (a file an antivirus program takes
  // again, two items whose names differ only in case).
  const unpack::Catalogue repaired = RepairedPart();
  const std::vector<DamagedFile> left =
      repairingAll_ ? FindChangedFiles(repaired, paths_.gameFolder, parts_.files, nullptr)
                    : FindMissingFiles(repaired, paths_.gameFolder, parts_.files);
  repairing_.clear();
  roundFailures_ = 0;
  if (left.empty()) platform::DebugOutput("Repair finished: the game is whole");
  TellStillDamaged(left);
  OpenLogin();
}

void LaunchFlow::TellStillDamaged(const std::vector<DamagedFile>& damaged) {
  if (damaged.empty()) return;
  for (const DamagedFile& file : damaged) {
    platform::DebugOutput("Not repaired: " + platform::DisplayText(file.path) + " (" +
                          DamageText(file) + ")");
  }
  platform::DebugOutput(platform::Decimal(damaged.size()) +
                        " files are not repaired; the login opens, and the next start tries again");
  parts_.view.ShowProgress(LaunchView::Progress::kRepair, 0,
                           launch::NotRepairedLabelText(damaged.size()));
  parts_.clock.Wait(launch::kNoticeSeconds);
}

void LaunchFlow::OnDownloadStarted(std::int64_t localLength, std::int64_t totalLength) {
  // Reported at every slice of the download (each at most half a minute): the time left
  // goes on across them; the round started it afresh, counting from the bytes already
  // there.
  platform::DebugOutput("OnDownloadStart, localFileLength = " + platform::Decimal(localLength) +
                        ", fileTotalLength = " + platform::Decimal(totalLength));
}

void LaunchFlow::OnDownloadProgress(double percent, double done, double total) {
  parts_.view.ShowProgress(LaunchView::Progress::kDownload, launch::ProgressStep(percent),
                           launch::DownloadLabelText(percent));
  ReportTimeLeft(done, total, true);
}

void LaunchFlow::OnDownloadFailed(const platform::AnsiText& message) {
  if (repairWhole_) {
    EndRepair("the package's download failed: " + message);
    return;
  }
  RetryRound("Download failed: " + message);
}

void LaunchFlow::OnDownloadCannotWrite(const platform::AnsiText& message) {
  if (repairWhole_) {
    EndRepair("the package cannot be written: " + message);
    return;
  }
  StartTimeLeft();  // the download screen stays, with nothing running
  platform::DebugOutput(message + "; the part downloaded is kept for the next start");
}

void LaunchFlow::RetryRound(const platform::AnsiText& why) {
  platform::DebugOutput(why);
  StartTimeLeft();  // nothing runs during the pause
  // Rounds that keep failing (a damaged package served again and again) are not run
  // back to back: the pauses grow as the query's do.
  const int failures = ++roundFailures_;
  const int pause = launch::QueryRetryPauseSeconds(failures);
  platform::DebugOutput("Round failed " + platform::Decimal(failures) +
                        " time(s), asking again in " + platform::Decimal(pause) + " s");
  parts_.clock.Wait(pause);
  parts_.service.Ask();
}

void LaunchFlow::OnDownloaded(const std::wstring& archivePath) {
  platform::DebugOutput("OnDownloadSucc, " + platform::DisplayText(archivePath));
  platform::DebugOutput(kLibraryPathLabel + platform::DisplayText(paths_.libraryPath));
  if (repairWhole_) {
    // Only the files the repair names come out of it: the game's own changes to the others
    // stay, and no marker is written, since the game itself stays whole whatever happens.
    extraction_ = Extraction::kRepair;
    extractionArchive_ = archivePath;
    parts_.view.ShowProgress(LaunchView::Progress::kRepair, 0, launch::RepairLabelText(0));
    WriteLibrary();
    StartTimeLeft();
    parts_.unpacker.Start(archivePath, paths_.gameFolder, paths_.libraryPath, PathsOf(repairing_));
    return;
  }
  // When the library file is still missing afterwards, the unpacking reports it; a
  // library that cannot be written for lack of room is a failure to write.
  extraction_ = Extraction::kUnpack;
  extractionArchive_ = archivePath;
  std::uint32_t writeError = 0;
  if (!parts_.unpacker.WriteLibrary(paths_.libraryPath, &writeError)) {
    OnExtractionEnded({ExtractionOutcome::kCannotWrite,
                       "Cannot write " + platform::WideToUtf8(paths_.libraryPath), writeError});
    return;
  }
  // Written and flushed before the first game file is touched, so that a power cut or a
  // killed process cannot leave a half-written game that counts as current.
  if (!parts_.files.WriteFileFlushed(paths_.unpackMarkerPath, launch::UnpackMarkerText(road_))) {
    platform::DebugOutput("Cannot write " + platform::DisplayText(paths_.unpackMarkerPath) + ": " +
                          LastErrorWithCode());
  }
  StartTimeLeft();
  parts_.unpacker.Start(archivePath, paths_.gameFolder, paths_.libraryPath, {});
}

void LaunchFlow::UnpackEnded(const ExtractionResult& result) {
  const std::wstring& archivePath = extractionArchive_;
  const platform::AnsiText message = platform::Utf8DisplayText(result.message);
  if (result.outcome != ExtractionOutcome::kDone) {
    platform::DebugOutput(kUnzipFailed + platform::DisplayText(archivePath));
  }
  switch (result.outcome) {
    case ExtractionOutcome::kDone:
      break;
    case ExtractionOutcome::kDamagedPackage:
      DeleteArchive(archivePath);
      // The whole flow again, from a fresh query and download; the marker stays, since
      // the game folder may hold part of the damaged package.
      RetryRound("Unpacking failed: " + message);
      return;
    case ExtractionOutcome::kTryAgain:
    case ExtractionOutcome::kNoRanges:
      // Nothing says the archive is bad (a file another program still held, a library
      // that would not load): it stays, with the marker, and the next round finds it
      // complete.
      RetryRound("Unpacking failed, the archive is kept: " + message);
      return;
    case ExtractionOutcome::kCannotWrite:
      // The archive is sound: the disk is full or the game folder cannot be written.
      // Another round would only download it again. It stays, with the marker, for the
      // next start; the download screen stays as it is.
      StartTimeLeft();
      platform::DebugOutput(
          "Unpacking cannot write the game: " + platform::SystemErrorWithCode(result.systemError) +
          ", " + message + "; the archive is kept for the next start");
      return;
    case ExtractionOutcome::kBlocked:
      // An antivirus verdict does not change by waiting or asking again: the player is
      // told, and the archive and the marker stay for the next start.
      StartTimeLeft();
      platform::DebugOutput("Unpacking stopped: an antivirus program refused a game file: " +
                            message + "; the archive is kept for the next start");
      parts_.view.ShowProgress(LaunchView::Progress::kUnpack, 0, launch::BlockedLabelText());
      return;
  }
  platform::DebugOutput(kUnzipSucceeded);
  roundFailures_ = 0;
  // The game is whole: from here on its version says whether it is current. The marker
  // goes before the archive does; a stop in between leaves an archive that a later
  // download resumes or starts over.
  const std::wstring& marker = paths_.unpackMarkerPath;
  if (parts_.files.Kind(marker) != state::PathKind::kMissing && !parts_.files.RemoveFile(marker)) {
    platform::DebugOutput("Cannot delete " + platform::DisplayText(marker) + ": " +
                          LastErrorWithCode());
  }
  DeleteArchive(archivePath);
  // The full package's catalogue now describes the game. After an update package, a
  // catalogue kept from before describes the old game: it goes, and the next start reads
  // the full package's.
  if (catalogueRead_ && road_ == launch::Road::kFullPackage) {
    KeepCatalogue(catalogue_);
  } else if (parts_.files.Kind(paths_.cataloguePath) != state::PathKind::kMissing) {
    parts_.files.RemoveFile(paths_.cataloguePath);
  }
  parts_.site.PlaceLauncher(paths_);
  OpenLogin();
}

void LaunchFlow::OpenLogin() {
  StartTimeLeft();
  parts_.login.ShowLogin(paths_);
}

void LaunchFlow::StartTimeLeft() {
  timeLeft_.Reset();
  if (timeLeftShown_.empty()) return;
  timeLeftShown_.clear();
  parts_.view.ShowTimeLeft(std::wstring());
}

void LaunchFlow::ReportTimeLeft(double done, double total, bool withSpeed) {
  if (done < 0 || total <= 0) return;
  const double now = parts_.clock.Seconds();
  timeLeft_.Report(now, static_cast<std::uint64_t>(done), static_cast<std::uint64_t>(total));
  const double left = timeLeft_.SecondsLeft();
  std::wstring text;
  if (left >= 0) {
    text = launch::TimeLeftText(left);
    if (withSpeed) text = launch::SpeedText(timeLeft_.Speed()) + L" \u00b7 " + text;
  }
  // The label is drawn again only when its text changed, together with a new step of the
  // progress label and at most once a second (the reports come many times a second): it
  // never repaints the screen more often than the progress label does. Its first text and
  // its emptying show at once.
  const int step = launch::ProgressStep(done / total * 100);
  if (text == timeLeftShown_) return;
  if (!text.empty() && !timeLeftShown_.empty() &&
      (step == timeLeftStep_ || now - timeLeftShownAt_ < 1.0)) {
    return;
  }
  timeLeftShown_ = text;
  timeLeftShownAt_ = now;
  timeLeftStep_ = step;
  parts_.view.ShowTimeLeft(text);
  if (!text.empty()) platform::DebugOutput("Time left: " + platform::DisplayText(text));
}

bool LaunchFlow::ReadUnpackMarker(std::string* text) {
  const std::wstring& marker = paths_.unpackMarkerPath;
  if (parts_.files.Kind(marker) == state::PathKind::kMissing) return false;
  // A marker that exists but cannot be read still says the unpacking did not finish.
  if (parts_.files.ReadFile(marker, text) && text->size() > kMarkerTextLimit) {
    text->resize(kMarkerTextLimit);
  }
  return true;
}

void LaunchFlow::DeleteArchive(const std::wstring& archivePath) {
  if (parts_.files.RemoveFile(archivePath)) {
    platform::DebugOutput(kArchiveDeleted);
  } else {
    platform::DebugOutput(platform::SystemErrorText(platform::LastSystemError()));
  }
}

}  // namespace app
