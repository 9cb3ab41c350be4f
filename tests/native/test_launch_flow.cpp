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
  std::string RefuseLink(const std::string& link) const override {
    return refused.count(link) ? "Package link refused, not https: " + link : std::string();
  }
};

class FakeDownloader : public app::PackageDownloader {
 public:
  std::vector<std::string> urls;
  void Start(const std::string& url, const std::wstring&) override { urls.push_back(url); }
};

class FakeUnpacker : public app::PackageUnpacker {
 public:
  std::uint32_t libraryError = 0;  // as on a full disk when not 0
  int starts = 0;
  std::string folder;
  bool WriteLibrary(const std::wstring&, std::uint32_t* writeError) override {
    *writeError = libraryError;
    return libraryError == 0;
  }
  void Start(const std::wstring&, const std::wstring& gameFolder, const std::wstring&) override {
    ++starts;
    folder = U(gameFolder);
  }
};

class FakeSite : public app::InstallSite {
 public:
  std::wstring installPath;
  std::string version;
  int choices = 0;
  int placements = 0;
  std::wstring ChooseInstallPath() override {
    ++choices;
    return installPath;
  }
  std::string FileVersion(const std::wstring&) override { return version; }
  void PlaceLauncher(const launch::LaunchPaths&) override { ++placements; }
};

class FakeClock : public app::Clock {
 public:
  std::vector<int> waits;
  void Wait(int seconds) override { waits.push_back(seconds); }
};

class FakeView : public app::LaunchView {
 public:
  std::vector<std::pair<int, std::wstring>> shown;
  std::vector<std::string> logins;  // the game each login would start
  void ShowProgress(Progress, int step, std::wstring text) override {
    shown.emplace_back(step, std::move(text));
  }
  void ShowLogin(const launch::LaunchPaths& paths) override { logins.push_back(U(paths.exePath)); }
};

// One launcher run's flow over a fresh install folder.
struct Bench {
  TempDir dir;
  FakeService service;
  FakeDownloader downloader;
  FakeUnpacker unpacker;
  FakeSite site;
  FakeClock clock;
  FakeView view;
  app::LaunchFlow flow{{state::MachineSystem(), service, downloader, unpacker, site, clock, view}};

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
};

enum class Download { kNone, kDone, kFailed, kCannotWrite };
enum class Unpack { kNone, kDone, kDamaged, kKeep, kCannotWrite };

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
    switch (c.unpack) {
      case Unpack::kNone:
        break;
      case Unpack::kDone:
        bench.flow.OnUnpacked(archive);
        break;
      case Unpack::kDamaged:
        bench.flow.OnUnpackFailed(archive, "Data error");
        break;
      case Unpack::kKeep:
        bench.flow.OnUnpackFailedKeepingArchive(archive, "The file is in use");
        break;
      case Unpack::kCannotWrite:
        bench.flow.OnUnpackCannotWrite(archive, "Cannot write Game.exe", 112);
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
    void Start(const std::wstring& a, const std::wstring& f, const std::wstring& l) override {
      markerAtStart = FileBytes(bench->Marker());
      FakeUnpacker::Start(a, f, l);
    }
  };
  CheckingUnpacker unpacker;
  unpacker.bench = &bench;
  app::LaunchFlow flow{{state::MachineSystem(), bench.service, bench.downloader, unpacker,
                        bench.site, bench.clock, bench.view}};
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
  bench.flow.OnUnpacked(W(bench.Archive()));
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
  bench.flow.OnDownloadProgress(37.9);
  bench.flow.OnUnpackProgress(0.5);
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

}  // namespace
