// The launch flow's roads, run natively with its parts faked and the real file system in
// a temporary install folder: what the platform answered and what the download and the
// unpacking did, against the road taken, the requests made, the files left on disk and
// the pause or the login that ends the round.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/launch_flow.h"
#include "unpack/catalogue.h"
#include "state_test_support.h"

namespace {

using state_test::DebugLines;
using state_test::FileBytes;
using state_test::TempDir;
using state_test::U;
using state_test::W;

const char kFull[] = "https://cdn.example/full.7z";
const char kUpdate[] = "https://cdn.example/update.7z";

class FakeService : public app::PackageService {
 public:
  int asks = 0;
  std::set<std::string> refused;
  void Ask() override { ++asks; }
  platform::AnsiText RefuseLink(const std::string& link) const override {
    return refused.count(link) ? "Package link refused, not https: " + platform::AnsiText(link)
                               : platform::AnsiText();
  }
};

class FakeDownloader : public app::PackageDownloader {
 public:
  std::vector<std::string> urls;
  std::vector<std::uint64_t> knownSizes;
  void Start(const std::string& url, const std::wstring&, std::uint64_t knownSize) override {
    urls.push_back(url);
    knownSizes.push_back(knownSize);
  }
};

class FakeUnpacker : public app::PackageUnpacker {
 public:
  std::uint32_t libraryError = 0;  // as on a full disk when not 0
  int starts = 0;
  std::string folder;
  std::vector<std::vector<std::string>> items;  // the items of each start; empty: all
  bool WriteLibrary(const std::wstring&, std::uint32_t* writeError) override {
    *writeError = libraryError;
    return libraryError == 0;
  }
  void Start(const std::wstring&, const std::wstring& gameFolder, const std::wstring&,
             const std::vector<std::wstring>& paths) override {
    ++starts;
    folder = U(gameFolder);
    items.emplace_back();
    for (const std::wstring& path : paths) items.back().push_back(U(path));
  }
};

// A package server that serves no byte ranges, unless a test says otherwise.
class FakeReader : public app::PackageReader {
 public:
  Answer answer = Answer::kNoRanges;
  bool probes = false;  // whether Probe answers
  int probesAsked = 0;
  unpack::Catalogue catalogue;  // the package's, origin included
  std::vector<std::string> reads;
  std::vector<std::vector<std::string>> repairs;  // the paths of each repair started
  bool Probe(const std::string&, unpack::PackageOrigin* origin,
             platform::Utf8Text* failure) override {
    ++probesAsked;
    if (!probes) *failure = "Couldn't connect to server";
    if (probes) *origin = catalogue.origin;
    return probes;
  }
  Answer ReadCatalogue(const std::string& link, const std::wstring&, unpack::Catalogue* read,
                       platform::Utf8Text* failure) override {
    reads.push_back(link);
    if (probes) read->origin = catalogue.origin;  // the probe tells the size in any case
    if (answer == Answer::kRead) *read = catalogue;
    if (answer == Answer::kFailed) *failure = "Timeout was reached";
    return answer;
  }
  void Repair(const std::string&, const std::vector<std::wstring>& paths, const std::wstring&,
              const std::wstring&) override {
    repairs.emplace_back();
    for (const std::wstring& path : paths) repairs.back().push_back(U(path));
  }
};

// The machine with a drive of `free` bytes.
class SmallDrive : public state::MachineLocalSystem {
 public:
  std::uint64_t free = 1ull << 40;
  bool QueryDiskSpace(const std::wstring&, state::DiskSpace* space) override {
    space->availableToCaller = free;
    space->total = free;
    return true;
  }
};

class FakeSite : public app::InstallSite {
 public:
  std::wstring installPath;
  std::string version;
  bool held = false;  // Game.exe held by another program past the wait
  int choices = 0;
  int placements = 0;
  std::wstring ChooseInstallPath() override {
    ++choices;
    return installPath;
  }
  app::GameVersion FileVersion(const std::wstring&) override {
    if (held) return {app::GameVersion::State::kHeld, ""};
    if (version.empty()) return {};
    return {app::GameVersion::State::kRead, version};
  }
  void PlaceLauncher(const launch::LaunchPaths&) override { ++placements; }
};

class FakeClock : public app::Clock {
 public:
  std::vector<int> waits;
  double now = 1000;
  double Seconds() override { return now; }
  void Wait(int seconds) override {
    waits.push_back(seconds);
    now += seconds;
  }
};

class FakeView : public app::LaunchView, public app::LoginHandOff {
 public:
  std::vector<std::pair<int, std::wstring>> shown;
  std::vector<std::wstring> timesLeft;  // the second label's texts, in order
  std::vector<std::string> logins;      // the game each login would start
  void ShowProgress(Progress, int step, std::wstring text) override {
    shown.emplace_back(step, std::move(text));
  }
  void ShowTimeLeft(std::wstring text) override { timesLeft.push_back(std::move(text)); }
  void ShowLogin(const launch::LaunchPaths& paths) override { logins.push_back(U(paths.exePath)); }
};

// The package's catalogue: Game.exe (12 bytes), data/a.pak (8), served with `date`.
unpack::Catalogue Package(const std::string& date = "1765432100");

// One launcher run's flow over a fresh install folder.
struct Bench {
  TempDir dir;
  FakeService service;
  FakeDownloader downloader;
  FakeUnpacker unpacker;
  FakeReader reader;
  FakeSite site;
  FakeClock clock;
  FakeView view;
  SmallDrive drive;
  app::LaunchFlow flow{{drive, service, downloader, unpacker, reader, site, clock, view, view}};

  Bench() { site.installPath = W(dir.Path()); }
  std::string Archive() const { return dir.Path() + "/marvane.cache"; }
  std::string Marker() const { return dir.Path() + "/marvane.unpacking"; }
  // The files the flow leaves beside the game: "archive", "marker=<text>".
  std::vector<std::string> Left() const {
    std::vector<std::string> left;
    if (FileBytes(Archive()) != "<missing>") left.push_back("archive");
    if (FileBytes(Marker()) != "<missing>") left.push_back("marker=" + FileBytes(Marker()));
    return left;
  }
  void Put(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(state::MachineSystem().WriteFileFlushed(W(path), bytes));
  }
  // The current game installed with its catalogue kept, its server probing as it did, and
  // Game.exe gone: the up-to-date road's repair is next. Returns the game folder, whose
  // data/ the caller fills.
  std::string InstalledGameMissingItsExe() {
    site.version = "1.0.0.5";
    reader.probes = true;
    reader.catalogue = Package();
    Put(dir.Path() + "/marvane.catalogue", unpack::FormatCatalogue(Package()));
    const std::string game = dir.Path() + "/marvane";
    EXPECT_TRUE(drive.MakeDirectory(W(game)));
    EXPECT_TRUE(drive.MakeDirectory(W(game + "/data")));
    return game;
  }
};

enum class Download { kNone, kDone, kFailed, kCannotWrite };
enum class Unpack { kNone, kDone, kDamaged, kKeep, kCannotWrite, kBlocked };

TamsuSdk::PackageAnswer Answer(const char* version, bool updatesAllowed) {
  return {version, updatesAllowed, kFull, kUpdate};
}

TEST(LaunchFlow, RoadTable) {
  const struct Case {
    const char* name;
    const char* marker;  // nullptr: no unfinished unpacking
    const char* localVersion;
    const char* remoteVersion;
    bool updatesAllowed;
    bool refuseLinks;
    std::uint32_t libraryError;
    Download download;
    Unpack unpack;
    // What follows:
    std::vector<std::string> urls;
    std::vector<std::string> left;
    std::vector<int> waits;  // the pause before the platform is asked again
    int logins;
    int placements;
  } cases[] =
      {
          // clang-format off
      // name                                   marker    local      remote     upd    refuse lib  download              unpack               urls       left                            waits logins placed
      {"nothing installed",                     nullptr,  "",        "1.0.0.5", true,  false, 0,   Download::kDone,      Unpack::kDone,       {kFull},   {},                              {},   1, 1},
      {"up to date",                            nullptr,  "1.0.0.5", "1.0.0.5", true,  false, 0,   Download::kNone,      Unpack::kNone,       {},        {},                              {},   1, 0},
      {"older, updates allowed",                nullptr,  "1.0.0.4", "1.0.0.5", true,  false, 0,   Download::kDone,      Unpack::kDone,       {kUpdate}, {},                              {},   1, 1},
      {"older, updates not allowed",            nullptr,  "1.0.0.4", "1.0.0.5", false, false, 0,   Download::kDone,      Unpack::kDone,       {kFull},   {},                              {},   1, 1},
      {"versions differ only in form",          nullptr,  "1.0.2.0", "1.0.2",   true,  false, 0,   Download::kDone,      Unpack::kDone,       {kUpdate}, {},                              {},   1, 1},
      {"unfinished update, still allowed",      "update", "1.0.0.5", "1.0.0.5", true,  false, 0,   Download::kDone,      Unpack::kDone,       {kUpdate}, {},                              {},   1, 1},
      {"unfinished update, no longer allowed",  "update", "1.0.0.5", "1.0.0.5", false, false, 0,   Download::kDone,      Unpack::kDone,       {kFull},   {},                              {},   1, 1},
      {"unfinished full install",               "full",   "1.0.0.5", "1.0.0.5", true,  false, 0,   Download::kDone,      Unpack::kDone,       {kFull},   {},                              {},   1, 1},
      {"marker naming no road",                 "zzz",    "",        "1.0.0.5", true,  false, 0,   Download::kDone,      Unpack::kDone,       {kFull},   {},                              {},   1, 1},
      {"download fails",                        nullptr,  "",        "1.0.0.5", true,  false, 0,   Download::kFailed,    Unpack::kNone,       {kFull},   {},                              {5},  0, 0},
      {"download cannot write",                 nullptr,  "",        "1.0.0.5", true,  false, 0,   Download::kCannotWrite, Unpack::kNone,     {kFull},   {},                              {},   0, 0},
      {"link refused",                          nullptr,  "",        "1.0.0.5", true,  true,  0,   Download::kNone,      Unpack::kNone,       {},        {},                              {5},  0, 0},
      {"archive damaged",                       nullptr,  "",        "1.0.0.5", true,  false, 0,   Download::kDone,      Unpack::kDamaged,    {kFull},   {"marker=full"},                 {5},  0, 0},
      {"unpacking fails, archive kept",         nullptr,  "1.0.0.4", "1.0.0.5", true,  false, 0,   Download::kDone,      Unpack::kKeep,       {kUpdate}, {"archive", "marker=update"},    {5},  0, 0},
      {"game folder cannot be written",         nullptr,  "",        "1.0.0.5", true,  false, 0,   Download::kDone,      Unpack::kCannotWrite, {kFull},  {"archive", "marker=full"},      {},   0, 0},
      {"library cannot be written",             nullptr,  "",        "1.0.0.5", true,  false, 112, Download::kDone,      Unpack::kNone,       {kFull},   {"archive"},                     {},   0, 0},
      {"an antivirus program refuses a file",   nullptr,  "",        "1.0.0.5", true,  false, 0,   Download::kDone,      Unpack::kBlocked,    {kFull},   {"archive", "marker=full"},      {},   0, 0},
          // clang-format on
      };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench;
    if (c.marker) bench.Put(bench.Marker(), c.marker);
    bench.site.version = c.localVersion;
    bench.unpacker.libraryError = c.libraryError;
    if (c.refuseLinks) bench.service.refused = {kFull, kUpdate};

    bench.flow.OnPackageAnswer(Answer(c.remoteVersion, c.updatesAllowed));
    const std::wstring archive = W(bench.Archive());
    switch (c.download) {
      case Download::kNone:
        break;
      case Download::kDone:
        bench.Put(bench.Archive(), "7z package");
        bench.flow.OnDownloaded(archive);
        break;
      case Download::kFailed:
        bench.flow.OnDownloadFailed("HTTP 404");
        break;
      case Download::kCannotWrite:
        bench.flow.OnDownloadCannotWrite("Cannot write marvane.cache");
        break;
    }
    if (c.unpack != Unpack::kNone) {
      ASSERT_EQ(bench.unpacker.starts, 1);
      EXPECT_EQ(bench.unpacker.folder, bench.dir.Path() + "\\marvane");
    }
    using app::ExtractionOutcome;
    switch (c.unpack) {
      case Unpack::kNone:
        break;
      case Unpack::kDone:
        bench.flow.OnExtractionEnded({ExtractionOutcome::kDone, ""});
        break;
      case Unpack::kDamaged:
        bench.flow.OnExtractionEnded({ExtractionOutcome::kDamagedPackage, "Data error"});
        break;
      case Unpack::kKeep:
        bench.flow.OnExtractionEnded({ExtractionOutcome::kTryAgain, "The file is in use"});
        break;
      case Unpack::kCannotWrite:
        bench.flow.OnExtractionEnded(
            {ExtractionOutcome::kCannotWrite, "Cannot write Game.exe", 112});
        break;
      case Unpack::kBlocked:
        bench.flow.OnExtractionEnded({ExtractionOutcome::kBlocked, "Cannot open Game.exe", 225});
        EXPECT_EQ(bench.view.shown.back().second, launch::BlockedLabelText());
        break;
    }

    EXPECT_EQ(bench.downloader.urls, c.urls);
    EXPECT_EQ(bench.Left(), c.left);
    EXPECT_EQ(bench.clock.waits, c.waits);
    // Every pause ends in exactly one new question to the platform.
    EXPECT_EQ(bench.service.asks, static_cast<int>(c.waits.size()));
    EXPECT_EQ(bench.view.logins.size(), static_cast<std::size_t>(c.logins));
    for (const std::string& game : bench.view.logins) {
      EXPECT_EQ(game, bench.dir.Path() + "\\marvane\\Game.exe");
    }
    EXPECT_EQ(bench.site.placements, c.placements);
    if (c.libraryError) {
      EXPECT_EQ(bench.unpacker.starts, 0);
    }
  }
}

// The marker is on disk before the unpacking starts, with the road of the archive.
TEST(LaunchFlow, TheMarkerIsWrittenBeforeTheUnpackingStarts) {
  Bench bench;
  bench.site.version = "1.0.0.4";
  bench.flow.OnPackageAnswer(Answer("1.0.0.5", true));
  bench.Put(bench.Archive(), "7z package");
  class CheckingUnpacker : public FakeUnpacker {
   public:
    const Bench* bench = nullptr;
    std::string markerAtStart;
    void Start(const std::wstring& a, const std::wstring& f, const std::wstring& l,
               const std::vector<std::wstring>& items) override {
      markerAtStart = FileBytes(bench->Marker());
      FakeUnpacker::Start(a, f, l, items);
    }
  };
  CheckingUnpacker unpacker;
  unpacker.bench = &bench;
  app::LaunchFlow flow{{state::MachineSystem(), bench.service, bench.downloader, unpacker,
                        bench.reader, bench.site, bench.clock, bench.view, bench.view}};
  flow.OnPackageAnswer(Answer("1.0.0.5", true));
  flow.OnDownloaded(W(bench.Archive()));
  EXPECT_EQ(unpacker.markerAtStart, "update");
}

// Pauses grow while rounds or queries keep failing and start short again after a
// finished unpacking or a road taken; the install path is chosen once per run.
TEST(LaunchFlow, PausesGrowAndStartShortAgain) {
  Bench bench;
  for (int i = 0; i < 3; ++i) bench.flow.OnQueryFailed("timeout");
  bench.flow.OnPackageAnswer(Answer("1.0.0.5", true));  // a road: nothing installed
  bench.flow.OnQueryFailed("timeout");
  for (int i = 0; i < 3; ++i) bench.flow.OnDownloadFailed("HTTP 500");
  bench.Put(bench.Archive(), "7z package");
  bench.flow.OnDownloaded(W(bench.Archive()));
  bench.flow.OnExtractionEnded({app::ExtractionOutcome::kDone, ""});
  bench.flow.OnDownloadFailed("HTTP 500");
  EXPECT_EQ(bench.clock.waits, (std::vector<int>{5, 10, 20, 5, 5, 10, 20, 5}));
  EXPECT_EQ(bench.service.asks, 8);
  EXPECT_EQ(bench.site.choices, 1);
}

// The up-to-date road is a road taken too: the next failed query pauses briefly again.
TEST(LaunchFlow, AnUpToDateAnswerStartsThePausesShortAgain) {
  Bench bench;
  bench.site.version = "1.0.0.5";
  bench.flow.OnQueryFailed("timeout");
  bench.flow.OnQueryFailed("timeout");
  bench.flow.OnPackageAnswer(Answer("1.0.0.5", true));
  bench.flow.OnQueryFailed("timeout");
  EXPECT_EQ(bench.clock.waits, (std::vector<int>{5, 10, 5}));
  EXPECT_EQ(bench.view.logins.size(), 1u);
}

TEST(LaunchFlow, ProgressAndDebuggerLines) {
  Bench bench;
  DebugLines debug;
  bench.Put(bench.Marker(), "update");
  bench.site.version = "1.0.0.5";
  bench.flow.OnPackageAnswer(Answer("1.0.0.5", true));
  bench.flow.OnDownloadStarted(100, 4000);
  bench.flow.OnDownloadProgress(37.9, 1516, 4000);
  bench.flow.OnDownloaded(W(bench.Archive()));
  bench.flow.OnExtractionProgress(0.5);
  EXPECT_EQ(bench.view.shown,
            (std::vector<std::pair<int, std::wstring>>{
                {37, L"\u6b63\u5728\u4e0b\u8f09 \u8acb\u8010\u5fc3\u7b49\u5f85[37/100]"},
                {50, L"\u6b63\u5728\u89e3\u538b\u8d44\u6e90[50/100]"}}));
  const std::vector<std::string> expected = {
      "local file_version: 1.0.0.5, file version: 1.0.0.5",
      "The last unpacking did not finish: the game is installed again from the update package",
      kFull,
      kUpdate,
      "OnDownloadStart, localFileLength = 100, fileTotalLength = 4000",
  };
  for (const std::string& line : expected) {
    EXPECT_NE(std::find(debug.lines.begin(), debug.lines.end(), line), debug.lines.end()) << line;
  }
}

// The current full package: Game.exe, a data file and a folder, 20 bytes unpacked.
unpack::Catalogue Package(const std::string& date) {
  unpack::Catalogue catalogue;
  catalogue.origin = {kFull, 1000, date};
  catalogue.items = {{L"Game.exe", 12, 0x1234abcd, true, false, 0},
                     {L"data", 0, 0, false, true, 1},
                     {L"data\\a.pak", 8, 0x0badf00d, true, false, 2}};
  return catalogue;
}

// The second label: the download's speed and time left once 5 s of reports are in, only
// when its text changes with a step of the bar; emptied when a step starts again (the unpacking),
// counting the unpacking's own time left, and emptied for the login.
TEST(LaunchFlow, SpeedAndTimeLeftOnTheSecondLabel) {
  Bench bench;
  DebugLines debug;
  bench.flow.OnPackageAnswer(Answer("1.0.0.5", true));
  const double total = 100.0 * (1 << 20);
  // A resume from 10 MiB, then 2 MiB/s with a report every half second.
  bench.flow.OnDownloadStarted(10 << 20, static_cast<std::int64_t>(total));
  for (int i = 0; i <= 12; ++i) {
    bench.clock.now = 1000 + i * 0.5;
    const double done = (10 << 20) + i * (1 << 20);
    bench.flow.OnDownloadProgress(done / total * 100, done, total);
  }
  // 5 s in, 80 MiB left at 2 MiB/s; 6 s in, one second less.
  EXPECT_EQ(bench.view.timesLeft,
            (std::vector<std::wstring>{L"2.0 MB/s \u00b7 \u5269\u4f59 0:40",
                                       L"2.0 MB/s \u00b7 \u5269\u4f59 0:39"}));
  EXPECT_TRUE(
      debug.Contains("Time left: " + platform::DisplayText(bench.view.timesLeft[0]).Bytes()));
  // A slow stretch inside one step of the bar: the label waits for the bar's next step,
  // so it never repaints the screen more often than the progress label.
  const std::size_t shownSoFar = bench.view.timesLeft.size();
  bench.clock.now = 1008;
  const double same = (10 << 20) + 12 * (1 << 20) + 1000;
  bench.flow.OnDownloadProgress(same / total * 100, same, total);
  EXPECT_EQ(bench.view.timesLeft.size(), shownSoFar);
  // The download's next slice: the estimate goes on, the label does not empty.
  bench.flow.OnDownloadStarted(static_cast<std::int64_t>(same), static_cast<std::int64_t>(total));
  bench.clock.now = 1009;
  const double next = same + (2 << 20);
  bench.flow.OnDownloadProgress(next / total * 100, next, total);
  EXPECT_FALSE(bench.view.timesLeft.back().empty());
  bench.Put(bench.Archive(), "7z package");
  bench.flow.OnDownloaded(W(bench.Archive()));
  EXPECT_EQ(bench.view.timesLeft.back(), L"");
  for (int i = 0; i <= 12; ++i) {
    bench.clock.now = 2000 + i;
    bench.flow.OnExtractionProgress(i / 24.0);
  }
  EXPECT_EQ(bench.view.timesLeft.back(), L"\u5269\u4f59 0:12");
  bench.flow.OnExtractionEnded({app::ExtractionOutcome::kDone, ""});
  EXPECT_EQ(bench.view.timesLeft.back(), L"");
  EXPECT_EQ(bench.view.logins.size(), 1u);
}

// Room is checked before the first byte: a drive without it gets no download, the label
// and a debugger line say how much is needed and free, nothing of the round stays, and
// the next round, with room made, downloads.
TEST(LaunchFlow, ADriveWithoutRoomGetsNoDownload) {
  Bench bench;
  DebugLines debug;
  bench.site.installPath = W(bench.dir.Path() + "/new");  // made by this run
  bench.reader.answer = app::PackageReader::Answer::kRead;
  bench.reader.catalogue = Package();
  // A third of the archive is already there, and an old a.pak (5 bytes) is replaced, its
  // successor written beside it first: 1000 - 300 + 12 + (8 - 5) + 5 = 720 bytes needed.
  ASSERT_TRUE(bench.drive.MakeDirectory(W(bench.dir.Path() + "/new")));
  bench.Put(bench.dir.Path() + "/new/marvane.cache", std::string(300, 'p'));
  ASSERT_TRUE(bench.drive.MakeDirectory(W(bench.dir.Path() + "/new/marvane")));
  ASSERT_TRUE(bench.drive.MakeDirectory(W(bench.dir.Path() + "/new/marvane/data")));
  bench.Put(bench.dir.Path() + "/new/marvane/data/a.pak", "old!!");
  bench.drive.free = 719;

  bench.flow.OnPackageAnswer(Answer("1.0.0.5", true));
  EXPECT_TRUE(bench.downloader.urls.empty());
  EXPECT_EQ(bench.reader.reads, std::vector<std::string>{kFull});
  ASSERT_EQ(bench.view.shown.size(), 1u);
  EXPECT_EQ(bench.view.shown[0].second, launch::RoomLabelText(720, 719));
  EXPECT_TRUE(debug.Contains("Not enough room in " + bench.dir.Path() +
                             "/new: 720 bytes needed, 719 bytes free; nothing is downloaded"));
  EXPECT_EQ(bench.clock.waits, std::vector<int>{5});
  EXPECT_EQ(bench.service.asks, 1);

  bench.drive.free = 720;
  bench.flow.OnPackageAnswer(Answer("1.0.0.5", true));
  EXPECT_EQ(bench.downloader.urls, std::vector<std::string>{kFull});
  // The catalogue's read learned the size: the download does not ask for it again.
  EXPECT_EQ(bench.downloader.knownSizes, std::vector<std::uint64_t>{1000});
}

// A drive refused for room keeps nothing this run made: the folder goes with the round.
TEST(LaunchFlow, ARefusedRoundLeavesNoFolderBehind) {
  Bench bench;
  bench.site.installPath = W(bench.dir.Path() + "/new");
  bench.reader.answer = app::PackageReader::Answer::kRead;
  bench.reader.catalogue = Package();
  bench.drive.free = 10;
  bench.flow.OnPackageAnswer(Answer("1.0.0.5", true));
  EXPECT_EQ(FileBytes(bench.dir.Path() + "/new"), "<missing>");
  EXPECT_TRUE(bench.downloader.urls.empty());
}

// The full package's catalogue is kept after its install; after an update package, a
// catalogue kept from before (the old game's) goes.
TEST(LaunchFlow, TheFullPackagesCatalogueIsKeptAfterItsInstall) {
  for (const bool update : {false, true}) {
    SCOPED_TRACE(update ? "update" : "full");
    Bench bench;
    bench.Put(bench.dir.Path() + "/marvane.catalogue", unpack::FormatCatalogue(Package("1")));
    bench.site.version = update ? "1.0.0.4" : "";
    bench.reader.answer = app::PackageReader::Answer::kRead;
    bench.reader.catalogue = Package();
    bench.flow.OnPackageAnswer(Answer("1.0.0.5", true));
    bench.Put(bench.Archive(), "7z package");
    bench.flow.OnDownloaded(W(bench.Archive()));
    bench.flow.OnExtractionEnded({app::ExtractionOutcome::kDone, ""});
    const std::string kept = FileBytes(bench.dir.Path() + "/marvane.catalogue");
    EXPECT_EQ(kept, update ? "<missing>" : unpack::FormatCatalogue(Package()));
  }
}

// The up-to-date road checks the game against the kept catalogue (read again only when
// the package changed) and puts back missing files before the login; a file of another
// size is the game's or the player's and stays as it is, and files the catalogue does not
// name are not looked at.
TEST(LaunchFlow, UpToDateRoadChecksAndRepairs) {
  enum class Kept { kNone, kSame, kSameOtherQuery, kChanged, kGarbage };
  const struct Case {
    const char* name;
    Kept kept;
    bool probes;
    app::PackageReader::Answer answer;
    bool damage;
    // What follows:
    std::vector<std::string> reads;
    std::vector<std::vector<std::string>> repairs;
    int logins;
  } cases[] = {
      // clang-format off
      {"whole, catalogue kept",        Kept::kSame,           true,  app::PackageReader::Answer::kRead,     false, {},      {},             1},
      {"damaged, catalogue kept",      Kept::kSame,           true,  app::PackageReader::Answer::kRead,     true,  {},      {{"Game.exe"}}, 0},
      {"a new token in the link",      Kept::kSameOtherQuery, true,  app::PackageReader::Answer::kRead,     true,  {},      {{"Game.exe"}}, 0},
      {"damaged, package changed",     Kept::kChanged,        true,  app::PackageReader::Answer::kRead,     true,  {kFull}, {{"Game.exe"}}, 0},
      {"damaged, none kept",           Kept::kNone,           true,  app::PackageReader::Answer::kRead,     true,  {kFull}, {{"Game.exe"}}, 0},
      {"damaged, kept file garbled",   Kept::kGarbage,        true,  app::PackageReader::Answer::kRead,     true,  {kFull}, {{"Game.exe"}}, 0},
      {"damaged, server offline",      Kept::kSame,           false, app::PackageReader::Answer::kFailed,   true,  {},      {{"Game.exe"}}, 0},
      {"offline, none kept",           Kept::kNone,           false, app::PackageReader::Answer::kFailed,   true,  {},      {},             1},
      {"no ranges, none kept",         Kept::kNone,           true,  app::PackageReader::Answer::kNoRanges, true,  {kFull}, {},             1},
      {"changed, no ranges",           Kept::kChanged,        true,  app::PackageReader::Answer::kNoRanges, true,  {kFull}, {},             1},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench;
    bench.site.version = "1.0.0.5";
    bench.reader.probes = c.probes;
    bench.reader.answer = c.answer;
    bench.reader.catalogue = Package();
    const std::string kept = bench.dir.Path() + "/marvane.catalogue";
    unpack::Catalogue otherQuery = Package();
    otherQuery.origin.link = std::string(kFull) + "?token=yesterday";
    if (c.kept == Kept::kSame) bench.Put(kept, unpack::FormatCatalogue(Package()));
    if (c.kept == Kept::kSameOtherQuery) bench.Put(kept, unpack::FormatCatalogue(otherQuery));
    if (c.kept == Kept::kChanged) bench.Put(kept, unpack::FormatCatalogue(Package("1700000000")));
    if (c.kept == Kept::kGarbage) bench.Put(kept, "Marvane package catalogue 1\nlink\t");
    const std::string game = bench.dir.Path() + "/marvane";
    ASSERT_TRUE(bench.drive.MakeDirectory(W(game)));
    ASSERT_TRUE(bench.drive.MakeDirectory(W(game + "/data")));
    // The game grew its data file: its own write, never put back unasked.
    bench.Put(game + "/data/a.pak", "8 bytes! and what the game added");
    if (!c.damage) bench.Put(game + "/Game.exe", "twelve bytes");
    bench.Put(game + "/settings.ini", "player's own");

    bench.flow.OnPackageAnswer(Answer("1.0.0.5", true));
    EXPECT_EQ(bench.reader.reads, c.reads);
    EXPECT_EQ(bench.reader.repairs, c.repairs);
    EXPECT_EQ(bench.view.logins.size(), static_cast<std::size_t>(c.logins));
    EXPECT_TRUE(bench.downloader.urls.empty());
    if (c.answer == app::PackageReader::Answer::kRead && !c.reads.empty()) {
      EXPECT_EQ(FileBytes(kept), unpack::FormatCatalogue(Package()));
    }
    if (c.repairs.empty()) continue;
    EXPECT_EQ(bench.view.shown.back().second, L"\u6b63\u5728\u4fee\u590d\u6e38\u620f[0/100]");
    // The repair's bar and label move as the unpacking's do.
    bench.flow.OnExtractionProgress(0.42);
    EXPECT_EQ(bench.view.shown.back(), std::make_pair(42, launch::RepairLabelText(0.42)));
    bench.Put(game + "/Game.exe", "twelve bytes");
    bench.flow.OnExtractionEnded({app::ExtractionOutcome::kDone, ""});
    EXPECT_EQ(bench.view.logins.size(), 1u);
    EXPECT_TRUE(bench.clock.waits.empty());
    EXPECT_EQ(FileBytes(game + "/data/a.pak"), "8 bytes! and what the game added");
    EXPECT_EQ(FileBytes(game + "/settings.ini"), "player's own");
  }
}

// One repair per start: whatever its outcome, what it could not put back is named with
// why, shown on the label for a moment, and the login opens; nothing is asked again.
// The next start tries once more.
TEST(LaunchFlow, ARepairThatLeavesDamageGoesOnToTheLogin) {
  using app::ExtractionOutcome;
  const struct Case {
    const char* name;
    app::ExtractionResult result;
    bool written;  // the repair put Game.exe back
    std::vector<std::string> lines;
    std::vector<std::wstring> labels;  // shown after the repair's start
  } cases[] = {
      {"done, then quarantined",
       {ExtractionOutcome::kDone, ""},
       false,
       {"Not repaired: Game.exe (missing)",
        "1 files are not repaired; the login opens, and the next start tries again"},
       {launch::NotRepairedLabelText(1)}},
      {"network gone",
       {ExtractionOutcome::kTryAgain, "Couldn't connect to server"},
       false,
       {"Repair stopped: Couldn't connect to server", "Not repaired: Game.exe (missing)"},
       {launch::NotRepairedLabelText(1)}},
      {"an antivirus verdict",
       {ExtractionOutcome::kBlocked, "Cannot open Game.exe", 225},
       false,
       {"Repair stopped: an antivirus program refused a game file: Cannot open Game.exe",
        "Not repaired: Game.exe (missing)"},
       {launch::BlockedLabelText(), launch::NotRepairedLabelText(1)}},
      {"a full drive",
       {ExtractionOutcome::kCannotWrite, "Cannot write Game.exe", 112},
       false,
       {"Not repaired: Game.exe (missing)"},
       {launch::NotRepairedLabelText(1)}},
      {"done", {ExtractionOutcome::kDone, ""}, true, {"Repair finished: the game is whole"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench;
    DebugLines debug;
    const std::string game = bench.InstalledGameMissingItsExe();
    bench.Put(game + "/data/a.pak", "8 bytes!");

    bench.flow.OnPackageAnswer(Answer("1.0.0.5", true));
    ASSERT_EQ(bench.reader.repairs.size(), 1u);
    const std::size_t shownBefore = bench.view.shown.size();
    if (c.written) bench.Put(game + "/Game.exe", "twelve bytes");
    bench.flow.OnExtractionEnded(c.result);

    EXPECT_EQ(bench.view.logins.size(), 1u);
    EXPECT_EQ(bench.service.asks, 0);  // no round repeated, no loop
    EXPECT_EQ(bench.reader.repairs.size(), 1u);
    for (const std::string& line : c.lines) EXPECT_TRUE(debug.Contains(line)) << line;
    std::vector<std::wstring> labels;
    for (std::size_t i = shownBefore; i < bench.view.shown.size(); ++i) {
      labels.push_back(bench.view.shown[i].second);
    }
    EXPECT_EQ(labels, c.labels);
    // Each notice stays for a moment before the login.
    EXPECT_EQ(bench.clock.waits, std::vector<int>(c.labels.size(), launch::kNoticeSeconds));
    if (c.written) continue;

    // The next start tries again, once.
    FakeReader nextReader;
    nextReader.probes = true;
    nextReader.catalogue = Package();
    app::LaunchFlow next{{bench.drive, bench.service, bench.downloader, bench.unpacker, nextReader,
                          bench.site, bench.clock, bench.view, bench.view}};
    next.OnPackageAnswer(Answer("1.0.0.5", true));
    EXPECT_EQ(nextReader.repairs, (std::vector<std::vector<std::string>>{{"Game.exe"}}));
  }
}

// A package server that stops serving byte ranges still gets missing files back: the
// package is downloaded whole (after a room check against the kept catalogue), only the
// missing files come out of it, no unpacking marker is written, and the archive goes.
// Whatever stops it, the files are named and the login opens; nothing loops.
TEST(LaunchFlow, WithoutRangesTheRepairFetchesThePackageWhole) {
  enum class End { kUnpacked, kDownloadFails, kCannotWrite, kNoRoom };
  const struct Case {
    const char* name;
    End end;
    std::vector<std::string> lines;
    std::vector<std::string> downloads;
  } cases[] = {
      {"unpacked", End::kUnpacked, {"Repair finished: the game is whole"}, {kFull}},
      {"download fails",
       End::kDownloadFails,
       {"Repair stopped: the package's download failed: HTTP 503",
        "Not repaired: Game.exe (missing)"},
       {kFull}},
      {"archive cannot be written",
       End::kCannotWrite,
       {"Repair stopped: the package cannot be written: disk full",
        "Not repaired: Game.exe (missing)"},
       {kFull}},
      // The package (1000) and Game.exe (12) with nothing on the drive.
      {"no room", End::kNoRoom, {"Not repaired: Game.exe (missing)"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench;
    DebugLines debug;
    const std::string game = bench.InstalledGameMissingItsExe();
    bench.Put(game + "/data/a.pak", "8 bytes! and what the game added");
    if (c.end == End::kNoRoom) bench.drive.free = 1000;

    // A token that changes with every query: the repair takes this run's link.
    TamsuSdk::PackageAnswer answer = Answer("1.0.0.5", true);
    answer.packageLink = std::string(kFull) + "?token=now";
    bench.flow.OnPackageAnswer(answer);
    ASSERT_EQ(bench.reader.repairs.size(), 1u);
    bench.flow.OnExtractionEnded(
        {app::ExtractionOutcome::kNoRanges, "the package server serves no byte ranges"});
    std::vector<std::string> expected;
    for (const std::string& url : c.downloads) expected.push_back(url + "?token=now");
    EXPECT_EQ(bench.downloader.urls, expected);
    if (!c.downloads.empty()) {
      // The size its probe told: the download does not ask again.
      EXPECT_EQ(bench.downloader.knownSizes, std::vector<std::uint64_t>{1000});
      EXPECT_TRUE(bench.view.logins.empty());
      bench.Put(bench.Archive(), "7z package");
    }
    switch (c.end) {
      case End::kUnpacked:
        bench.flow.OnDownloaded(W(bench.Archive()));
        EXPECT_EQ(bench.unpacker.items, (std::vector<std::vector<std::string>>{{"Game.exe"}}));
        EXPECT_EQ(FileBytes(bench.Marker()), "<missing>");
        bench.flow.OnExtractionProgress(0.5);
        EXPECT_EQ(bench.view.shown.back(), std::make_pair(50, launch::RepairLabelText(0.5)));
        bench.Put(game + "/Game.exe", "twelve bytes");
        bench.flow.OnExtractionEnded({app::ExtractionOutcome::kDone, ""});
        break;
      case End::kDownloadFails:
        bench.flow.OnDownloadFailed("HTTP 503");
        break;
      case End::kCannotWrite:
        bench.flow.OnDownloadCannotWrite("disk full");
        break;
      case End::kNoRoom:
        EXPECT_EQ(bench.view.shown[bench.view.shown.size() - 2].second,
                  launch::RoomLabelText(1012, 1000));
        EXPECT_TRUE(
            debug.Contains("Repair stopped: the package server serves no byte ranges, "
                           "and " +
                           bench.dir.Path() +
                           " lacks the room to download it whole: 1012 bytes needed, "
                           "1000 bytes free"));
        break;
    }
    EXPECT_EQ(bench.view.logins.size(), 1u);
    EXPECT_EQ(bench.service.asks, 0);
    EXPECT_EQ(bench.reader.repairs.size(), 1u);
    EXPECT_EQ(bench.Left(), std::vector<std::string>{});
    EXPECT_EQ(FileBytes(game + "/data/a.pak"), "8 bytes! and what the game added");
    for (const std::string& line : c.lines) EXPECT_TRUE(debug.Contains(line)) << line;
  }
}

// The full check (the repair entry) reads every file: a changed byte of the right size and
// a file the game grew are put back too, each named first, with the check's progress on
// the label; it is done with its start.
TEST(LaunchFlow, TheFullCheckFindsAChangedByte) {
  Bench bench;
  DebugLines debug;
  bench.site.version = "1.0.0.5";
  bench.reader.probes = true;
  unpack::Catalogue package = Package();
  package.items[0].crc = 0xc5bfcca0;  // CRC-32 of "twelve bytes"
  package.items[2].crc = 0xaf7386b9;  // CRC-32 of "8 bytes!"
  bench.reader.catalogue = package;
  bench.Put(bench.dir.Path() + "/marvane.catalogue", unpack::FormatCatalogue(package));
  const std::string game = bench.dir.Path() + "/marvane";
  ASSERT_TRUE(bench.drive.MakeDirectory(W(game)));
  ASSERT_TRUE(bench.drive.MakeDirectory(W(game + "/data")));
  bench.Put(game + "/Game.exe", "twelve bytez");
  bench.Put(game + "/data/a.pak", "8 bytes! and more");

  bench.flow.RequestFullCheck();
  bench.flow.OnPackageAnswer(Answer("1.0.0.5", true));
  EXPECT_EQ(bench.reader.repairs,
            (std::vector<std::vector<std::string>>{{"Game.exe", "data\\a.pak"}}));
  EXPECT_TRUE(debug.Contains("Full check: 2 of 3 items differ from the package"));
  EXPECT_TRUE(
      debug.Contains("Put back from the package: Game.exe (its content differs from the package)"));
  EXPECT_TRUE(debug.Contains("Put back from the package: data\\a.pak (17 bytes instead of 8)"));
  ASSERT_FALSE(bench.view.shown.empty());
  EXPECT_EQ(bench.view.shown.front().second, launch::CheckLabelText(0.6));  // 12 of 20 bytes
  bench.Put(game + "/Game.exe", "twelve bytes");
  bench.Put(game + "/data/a.pak", "8 bytes!");
  bench.flow.OnExtractionEnded({app::ExtractionOutcome::kDone, ""});
  EXPECT_EQ(bench.view.logins.size(), 1u);
  EXPECT_TRUE(debug.Contains("Repair finished: the game is whole"));
  // A later round of the same run looks for missing files only.
  bench.flow.OnPackageAnswer(Answer("1.0.0.5", true));
  EXPECT_TRUE(debug.Contains("Quick check: 0 of 3 items missing"));
}

// A game another program holds as the launcher starts is still a game: its version is read
// again in the next round, and nothing is downloaded for it.
TEST(LaunchFlow, AHeldGameIsNotAMissingGame) {
  Bench bench;
  bench.site.held = true;
  bench.flow.OnPackageAnswer(Answer("1.0.0.5", true));
  EXPECT_TRUE(bench.downloader.urls.empty());
  EXPECT_EQ(bench.clock.waits, std::vector<int>{5});
  EXPECT_EQ(bench.service.asks, 1);
  bench.site.held = false;
  bench.site.version = "1.0.0.5";
  bench.flow.OnPackageAnswer(Answer("1.0.0.5", true));
  EXPECT_TRUE(bench.downloader.urls.empty());
  EXPECT_EQ(bench.view.logins.size(), 1u);
}

// A package link the download road refuses is not read in byte ranges either: the kept
// catalogue still names what is missing, and the login opens.
TEST(LaunchFlow, ARefusedLinkIsNotReadInRanges) {
  Bench bench;
  DebugLines debug;
  bench.site.version = "1.0.0.5";
  bench.reader.probes = true;
  bench.reader.answer = app::PackageReader::Answer::kRead;
  bench.reader.catalogue = Package();
  bench.service.refused = {kFull};
  bench.Put(bench.dir.Path() + "/marvane.catalogue", unpack::FormatCatalogue(Package()));
  bench.flow.OnPackageAnswer(Answer("1.0.0.5", true));
  EXPECT_EQ(bench.reader.probesAsked, 0);
  EXPECT_TRUE(bench.reader.reads.empty());
  EXPECT_TRUE(bench.reader.repairs.empty());
  EXPECT_EQ(bench.view.logins.size(), 1u);
  EXPECT_TRUE(debug.Contains("Not repaired: Game.exe (missing)"));
  EXPECT_TRUE(debug.Contains("Package link refused, not https: " + std::string(kFull) +
                             "; the package is not read in byte ranges: the kept catalogue is "
                             "used"));
}

}  // namespace
