// The launch flow's portable rules: road choice, paths, progress texts, file version
// text and the login page's answer; and the queue that carries worker results to the
// user-interface thread.
#include <gtest/gtest.h>

#include <cstdint>

#include <atomic>
#include <cctype>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/launch_rules.h"
#include "app/ui_thread.h"
#include "platform/text_encoding.h"

namespace {

using launch::Road;

TEST(LaunchRoad, ComparesVersionNamesAsBytes) {
  const struct {
    const char* local;
    const char* remote;
    bool updatesAllowed;
    Road road;
  } cases[] = {
      {"1.0.2.0", "1.0.2.0", true, Road::kUpToDate},
      {"1.0.2.0", "1.0.2.0", false, Road::kUpToDate},
      {"1.0.2.0", "1.0.2", true, Road::kUpdatePackage},
      {"1.0.2.0", "1.0.2", false, Road::kFullPackage},
      {"1.0.3.0", "1.0.2.0", true, Road::kUpdatePackage},  // an older version is installed too
      {"", "1.0.2.0", true, Road::kFullPackage},           // no game: never the update
      {"", "", true, Road::kFullPackage},
  };
  // Each failure message carries both names and the flag, so a failing row can be found in the
  // table.
  for (const auto& c : cases) {
    EXPECT_EQ(launch::ChooseRoad(c.local, c.remote, c.updatesAllowed), c.road)
        << c.local << " vs " << c.remote << " updates " << c.updatesAllowed;
  }
  // An unreadable version resource reads as NUL bytes: installed, matching nothing.
  EXPECT_EQ(launch::ChooseRoad(std::string(3, '\0'), std::string(3, '\0'), false), Road::kUpToDate);
  // Three NUL bytes make a non-empty name, so the game counts as installed. The name differs from
  // "1.0" and updates are not allowed, so the full package is chosen.
  EXPECT_EQ(launch::ChooseRoad(std::string(3, '\0'), "1.0", false), Road::kFullPackage);
}

// A path as the system compares it: case ignored, doubled separators as one, no trailing one.
std::string Normal(const std::string& path) {
  // Backslashes are the only separators folded here; forward slashes pass through unchanged. A
  // backslash is dropped when the output already ends in one, so "D:\\\\X\\" becomes "d:\x" once
  // the trailing one is stripped. The cast to unsigned char keeps bytes above 0x7F, such as UTF-8
  // text, from reaching tolower as negative values.
  std::string out;
  for (char c : path) {
    if (c == '\\' && !out.empty() && out.back() == '\\') continue;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

// The folder gets one separator appended after normalising, so "d:\gamex" is not inside "d:\game".
// A folder is never inside itself, which is why the check below also compares for equality.
bool Inside(const std::string& path, const std::string& folder) {
  const std::string prefix = Normal(folder) + "\\";
  return Normal(path).compare(0, prefix.size(), prefix) == 0;
}

// What the flow keeps beside the game (the archive it unpacks, the marker that says the
// unpacking has not finished, the extraction library, the launcher copy) lies in the
// install folder and never in the game folder: an unpacking can never overwrite or delete
// it, whatever the package holds. The game starts from where the package is unpacked.
TEST(LaunchPaths, AnUnpackingCanNeverOverwriteWhatTheFlowKeeps) {
  // The fallback install path ends in a separator: used unchanged.
  for (const wchar_t* wideInstall :
       {L"D:\\marvane_brisolgame", L"C:\\\u6570\u636e\\marvane_brisolgame\\"}) {
    // The second install path ends in a separator, and the first does not. Normal strips the
    // trailing one, so both forms must give the same containment results.
    const launch::LaunchPaths p = launch::MakeLaunchPaths(wideInstall);
    const std::string install = platform::WideToUtf8(wideInstall).Bytes();
    const std::string gameFolder = platform::WideToUtf8(p.gameFolder).Bytes();
    EXPECT_TRUE(Inside(gameFolder, install)) << install;
    // The game's executable must lie under the game folder, because the game starts from where the
    // package is unpacked.
    EXPECT_TRUE(Inside(platform::WideToUtf8(p.exePath).Bytes(), gameFolder)) << install;
    const std::pair<const char*, std::string> kept[] = {
        {"archive", platform::WideToUtf8(p.archivePath).Bytes()},
        {"unpacking marker", platform::WideToUtf8(p.unpackMarkerPath).Bytes()},
        {"package catalogue", platform::WideToUtf8(p.cataloguePath).Bytes()},
        {"extraction library", platform::WideToUtf8(p.libraryPath).Bytes()},
        {"launcher copy", platform::WideToUtf8(p.launcherCopyPath).Bytes()},
    };
    for (const auto& [what, path] : kept) {
      EXPECT_TRUE(Inside(path, install)) << what << " " << path;
      // Inside rejects the folder itself, so a kept path equal to the game folder is caught by the
      // equality test instead.
      EXPECT_FALSE(Inside(path, gameFolder) || Normal(path) == Normal(gameFolder))
          << what << " lies in the game folder: an unpacking could overwrite it: " << path;
    }
    // Each a file of its own.
    std::set<std::string> distinct;
    for (const auto& [what, path] : kept) distinct.insert(Normal(path));
    // If two kept entries shared a file, the set would hold fewer than five normalised paths.
    EXPECT_EQ(distinct.size(), 5u) << install;
  }
}

// The first word of the line is the program, quoted or not, and is skipped even when its path
// contains the switch. Each later word, with its quotes removed and split on spaces or tabs, must
// equal kRepairArgument exactly. So "--repairs" fails, and so does the single quoted word
// "--repair now".
TEST(LaunchArguments, TheRepairSwitchIsAWordAfterTheProgram) {
  const struct {
    const wchar_t* line;
    bool repair;
  } cases[] = {
      {L"\"C:\\g\\Marvane_Launcher.exe\" --repair", true},
      {L"C:\\g\\Marvane_Launcher.exe   \"--repair\"  ", true},
      {L"launcher.exe\t--repair", true},
      {L"\"C:\\--repair\\Marvane_Launcher.exe\"", false},  // part of the program's path
      {L"--repair", false},                                // the program itself
      {L"launcher.exe --repairs", false},
      {L"launcher.exe \"--repair now\"", false},
      {L"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(launch::HasArgument(c.line, launch::kRepairArgument), c.repair)
        << platform::WideToUtf8(c.line).Bytes();
  }
}

// Sizes use 1024-based units. Below one MB the size rounds up to whole KB, so 1 gives "1KB" and
// 1025 gives "2KB". 3565158 bytes is 3.4 MB and is shown with one decimal, while 512 MB has none.
// 1073741823 bytes, just under one GB, still reads as "1024MB". GB values show two decimals at
// 1.00 and 5.50 but none at 120.
TEST(LaunchProgress, SizesReadAsAPlayerReadsThem) {
  const struct {
    std::uint64_t bytes;
    const wchar_t* text;
  } cases[] = {
      {0, L"0KB"},
      {1, L"1KB"},
      {1025, L"2KB"},
      {1048576, L"1.0MB"},
      {3565158, L"3.4MB"},
      {536870912, L"512MB"},
      {1073741823, L"1024MB"},
      {1073741824, L"1.00GB"},
      {5905580032, L"5.50GB"},
      {128849018880, L"120GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(launch::ByteSizeText(c.bytes), c.text) << c.bytes;
  // Both byte counts go through ByteSizeText: first the needed space, then the remaining space.
  EXPECT_EQ(launch::RoomLabelText(3565158, 1048576), L"空间不足 需3.4MB 剩1.0MB");
  // The repair, check and unzip labels take a fraction from 0 to 1, scaled by 100 and truncated:
  // 0.379 becomes 37, and 1 becomes 100.
  EXPECT_EQ(launch::RepairLabelText(0.379), L"正在修复游戏[37/100]");
  EXPECT_EQ(launch::CheckLabelText(1), L"正在检查游戏[100/100]");
}

TEST(LaunchProgress, LabelsTruncateTowardZero) {
  // The download label instead takes a percentage directly, so 57.9 becomes 57.
  EXPECT_EQ(launch::DownloadLabelText(57.9), L"正在下載 請耐心等待[57/100]");
  EXPECT_EQ(launch::DownloadLabelText(0), L"正在下載 請耐心等待[0/100]");
  EXPECT_EQ(launch::DownloadLabelText(100), L"正在下載 請耐心等待[100/100]");
  // 0.999 scales to 99.9 and truncates to 99, so "100" appears only once the fraction reaches 1.0.
  EXPECT_EQ(launch::UnzipLabelText(0.999), L"正在解压资源[99/100]");
  EXPECT_EQ(launch::UnzipLabelText(1.0), L"正在解压资源[100/100]");

  // ProgressStep truncates a percentage toward zero and clamps it to 0..100. NaN maps to 0, and
  // +infinity to 100.
  const struct {
    double in;
    int step;
  } steps[] = {{0.0, 0},
               {0.99, 0},
               {1.0, 1},
               {57.9, 57},
               {99.999, 99},
               {100.0, 100},
               {-3.5, 0},
               {250.0, 100},
               {std::numeric_limits<double>::quiet_NaN(), 0},
               {std::numeric_limits<double>::infinity(), 100}};
  for (const auto& s : steps) EXPECT_EQ(launch::ProgressStep(s.in), s.step) << s.in;
}

// Each 32-bit word supplies two fields, its high 16 bits then its low 16 bits, printed as unsigned
// decimals. So 0xFFFF0001 gives "65535.1", and the second word gives the last two fields.
TEST(LaunchFileVersion, PrintsTheFourHalvesUnsigned) {
  EXPECT_EQ(launch::FormatFileVersion(0x00010000, 0x00020000), "1.0.2.0");
  EXPECT_EQ(launch::FormatFileVersion(0xFFFF0001, 0x0002FFFF), "65535.1.2.65535");
  EXPECT_EQ(launch::FormatFileVersion(0, 0), "0.0.0.0");
}

// An object or a top-level null is accepted, and comments inside it are tolerated. Strings are
// taken as they are, numbers and booleans as their text, and a missing key or null as "". Any
// other top-level value fails, as does an object or array in either field.
TEST(LaunchLoginReply, ReadsUuidAndTokenAsText) {
  const struct {
    const char* json;
    bool ok;
    const char* uid;
    const char* token;
  } cases[] = {
      {R"({"uuid":"10001","login_token":"t0k"})", true, "10001", "t0k"},
      {R"({"uuid":10001,"login_token":"t"})", true, "10001", "t"},
      {R"({})", true, "", ""},
      {R"({"uuid":null,"login_token":true})", true, "", "true"},
      {"null", true, "", ""},
      {R"({"uuid":"a", /* comment */ "login_token":"b"})", true, "a", "b"},
      {"not json", false, "", ""},
      {"", false, "", ""},
      {R"(["uuid"])", false, "", ""},
      {R"("text")", false, "", ""},
      {R"({"uuid":{"id":1},"login_token":"b"})", false, "", ""},
      {R"({"uuid":"a","login_token":[1]})", false, "", ""},
  };
  for (const auto& c : cases) {
    // Starting from "unchanged" lets the test see that a failed parse wrote nothing into the
    // reply.
    launch::LoginReply reply{"unchanged", "unchanged"};
    EXPECT_EQ(launch::ParseLoginReply(c.json, &reply), c.ok) << c.json;
    if (c.ok) {
      EXPECT_EQ(reply.uid, c.uid) << c.json;
      EXPECT_EQ(reply.token, c.token) << c.json;
    } else {
      EXPECT_EQ(reply.uid, "unchanged") << c.json;
    }
  }
}

// The line is the executable, one space, then four key!=!value pairs joined by commas. Values go
// in untouched, even when they contain "=" or ",".
TEST(GameCommandLine, CarriesTheChannelAndThePlayerUnchanged) {
  EXPECT_EQ(launch::GameCommandLine(L"D:\\marvane_brisolgame\\marvane\\Game.exe",
                                    L"ws://127.0.0.1:66/quav/brisol", L"10001", L"tok=,x",
                                    L"0123abcd-4567-89ef-0123-456789abcdef"),
            L"D:\\marvane_brisolgame\\marvane\\Game.exe web_socket!=!ws://127.0.0.1:66/quav/brisol"
            L",uid!=!10001,login_token!=!tok=,x,device!=!0123abcd-4567-89ef-0123-456789abcdef");
  EXPECT_EQ(launch::GameCommandLine(L"G.exe", L"ws", L"", L"", L"d"),
            L"G.exe web_socket!=!ws,uid!=!,login_token!=!,device!=!d");
  // A command line longer than the buffer is cut to fit it, NUL included.
  const std::wstring cut =
      launch::GameCommandLine(L"G.exe", L"ws", std::wstring(3000, L'u'), L"t", L"d");
  // The 3000-character uid overflows the buffer, so the text keeps kCommandLineUnits - 1 units and
  // leaves room for the terminating NUL.
  EXPECT_EQ(cut.size(), launch::kCommandLineUnits - 1);
  EXPECT_EQ(cut.substr(0, 30), L"G.exe web_socket!=!ws,uid!=!uu");
}

// A game that needs elevation is started through the shell, which takes the program and
// its arguments apart: the arguments must be exactly what the command line carried.
TEST(GameCommandLine, TheShellGetsTheArgumentsTheCommandLineCarries) {
  // The executable path contains a space and is not quoted. The arguments can only be split off by
  // matching the known program text, not by splitting at the first space.
  const std::wstring exe = L"C:\\Program Files\\marvane\\Game.exe";
  const std::wstring line = launch::GameCommandLine(exe, L"ws://c", L"7", L"t k", L"d");
  EXPECT_EQ(launch::ArgumentsAfterProgram(line, exe),
            L"web_socket!=!ws://c,uid!=!7,login_token!=!t k,device!=!d");
  // A line that is only the program yields no arguments.
  EXPECT_EQ(launch::ArgumentsAfterProgram(exe, exe), L"");
  // Not this program's line (or a longer name that merely starts the same): kept whole.
  EXPECT_EQ(launch::ArgumentsAfterProgram(L"C:\\x\\Game.exe2 a", L"C:\\x\\Game.exe"),
            L"C:\\x\\Game.exe2 a");
  EXPECT_EQ(launch::ArgumentsAfterProgram(L"other a", exe), L"other a");
}

// Each "&sub=" becomes "%26sub%3D", including repeated and empty ones. Every other "&", "=" and
// "://" is left alone.
TEST(PayAddress, EncodesEverySubSeparatorAndKeepsTheScheme) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"https://pay.example/o?a=1&sub=2", "https://pay.example/o?a=1%26sub%3D2"},
      {"http://p/o?x=1&sub=9&y=2&sub=3", "http://p/o?x=1%26sub%3D9&y=2%26sub%3D3"},
      {"https://p/o?back=https://q", "https://p/o?back=https://q"},
      {"", ""},
      {"&sub=&sub=", "%26sub%3D%26sub%3D"},
  };
  for (const auto& c : cases) EXPECT_EQ(launch::RewritePayUrl(c.in), c.out) << c.in;

  std::string text = "aaa";
  // The search resumes after each inserted text, so "aaa" becomes six a's instead of growing
  // without end.
  launch::ReplaceAll(text, "a", "aa");  // the inserted text is not searched again
  EXPECT_EQ(text, "aaaaaa");
}

// kIgnored is returned when the text is not a JSON object or null, or when cmd, param or url has
// the wrong shape: an object cmd, a non-object param, or an object url. A well-shaped message
// whose cmd is not exactly "pay" or "game_exit" (case-sensitive, numbers included) is kOther. A
// pay message's url is read as text, so 12 becomes "12", and a missing url gives "".
TEST(GameMessages, PayAndExitOnlyForWellShapedJson) {
  using K = launch::GameMessage::Kind;
  const struct {
    const char* text;
    K kind;
    const char* url;
  } cases[] = {
      {R"({"cmd":"pay","param":{"url":"https://p/o?a=1"}})", K::kPay, "https://p/o?a=1"},
      {R"({"cmd":"pay"})", K::kPay, ""},
      {R"({"cmd":"pay","param":{"url":12}})", K::kPay, "12"},
      {R"({"cmd":"game_exit"})", K::kGameExit, ""},
      {R"({"cmd":"Pay"})", K::kOther, ""},
      {R"({"cmd":"GAME_EXIT"})", K::kOther, ""},
      {R"({"cmd":7})", K::kOther, ""},
      {R"({})", K::kOther, ""},
      {"null", K::kOther, ""},
      {"not json", K::kIgnored, ""},
      {"7b22636d64223a2270617922", K::kIgnored, ""},  // a data message's hex dump
      {R"(["pay"])", K::kIgnored, ""},
      {R"("game_exit")", K::kIgnored, ""},
      {R"({"cmd":{"x":1}})", K::kIgnored, ""},
      {R"({"cmd":"pay","param":"https://p"})", K::kIgnored, ""},
      {R"({"cmd":"pay","param":[1]})", K::kIgnored, ""},
      {R"({"cmd":"pay","param":{"url":{"a":1}}})", K::kIgnored, ""},
  };
  for (const auto& c : cases) {
    const launch::GameMessage message = launch::ParseGameMessage(c.text);
    EXPECT_EQ(message.kind, c.kind) << c.text;
    EXPECT_EQ(message.url, c.url) << c.text;
  }
}

// The wake callback runs on the first Post after the queue was drained, not on every Post, so four
// posts cause one wake. A Post with a slot key replaces the still-pending call of that slot,
// keeping the older call's place in the order.
TEST(UiThreadQueue, WakesOncePerBatchAndKeepsOnlyTheLatestOfASlot) {
  int wakes = 0;
  // Returning true reports that the wake was delivered, so the posted calls are kept.
  app::UiThreadQueue queue([&] {
    ++wakes;
    return true;
  });
  std::vector<int> ran;
  queue.Post([&] { ran.push_back(1); });
  queue.Post([&] { ran.push_back(10); }, 7);
  queue.Post([&] { ran.push_back(2); });
  queue.Post([&] { ran.push_back(11); }, 7);  // replaces 10, keeps its place
  EXPECT_EQ(wakes, 1);
  queue.RunPending();
  EXPECT_EQ(ran, (std::vector<int>{1, 11, 2}));

  queue.Post([&] { ran.push_back(3); });
  EXPECT_EQ(wakes, 2);
  queue.RunPending();
  queue.RunPending();  // nothing left
  EXPECT_EQ(ran, (std::vector<int>{1, 11, 2, 3}));
}

// When the wake fails, the call just posted is dropped. The next Post wakes again because nothing
// was left pending. Only the second call runs, so ran ends at 10.
TEST(UiThreadQueue, DropsCallsThatCannotBeDelivered) {
  bool windowGone = true;
  app::UiThreadQueue queue([&] { return !windowGone; });
  int ran = 0;
  queue.Post([&] { ++ran; });
  windowGone = false;
  queue.Post([&] { ran += 10; });
  queue.RunPending();
  EXPECT_EQ(ran, 10);
}

// Four workers each post 1000 calls while a separate thread drains the queue. Each posted call
// must run exactly once.
TEST(UiThreadQueue, CallsFromManyWorkersAllArrive) {
  std::atomic<int> wakes{0};
  app::UiThreadQueue queue([&] {
    ++wakes;
    return true;
  });
  std::atomic<int> sum{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) queue.Post([&] { ++sum; });
    });
  }
  std::atomic<bool> done{false};
  std::thread ui([&] {
    while (!done) queue.RunPending();
    // done is set only after the workers joined, but the loop may have checked it before their
    // last posts. This final drain runs whatever is still queued.
    queue.RunPending();
  });
  for (auto& t : workers) t.join();
  done = true;
  ui.join();
  EXPECT_EQ(sum, 4000);
}

// After an unfinished unpacking the kept archive's own package is asked for again.
TEST(LaunchRules, AnUnfinishedUnpackingTakesTheRoadOfTheKeptArchive) {
  using launch::Road;
  // The marker text written for a road must read back as that same road when updates are allowed.
  for (Road road : {Road::kFullPackage, Road::kUpdatePackage}) {
    EXPECT_EQ(launch::RoadAfterUnfinishedUnpacking(launch::UnpackMarkerText(road), true), road);
  }
  // Only "update" gives the update road, with a trailing CR LF tolerated, and only while updates
  // are allowed. An empty, partial or upper-case marker falls back to the full package.
  const struct {
    const char* marker;
    bool updatesAllowed;
    Road road;
  } cases[] = {
      {"update\r\n", true, Road::kUpdatePackage},
      {"update", false, Road::kFullPackage},  // updating is no longer allowed
      {"full", true, Road::kFullPackage},
      {"", true, Road::kFullPackage},  // cut off before anything was written
      {"upd", true, Road::kFullPackage},
      {"UPDATE", true, Road::kFullPackage},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(launch::RoadAfterUnfinishedUnpacking(c.marker, c.updatesAllowed), c.road)
        << c.marker << " " << c.updatesAllowed;
  }
}

// The pause is 5 s for any attempt up to 1 and doubles with each later attempt: 2 gives 10 and 6
// gives 160. It is capped at 300 from attempt 7, and INT32_MAX checks that large attempt numbers
// stay at the cap.
TEST(LaunchRules, QueryRetryPausesGrowToFiveMinutes) {
  const int expected[][2] = {{-1, 5}, {0, 5},   {1, 5},   {2, 10},  {3, 20},     {4, 40},
                             {5, 80}, {6, 160}, {7, 300}, {8, 300}, {1000, 300}, {INT32_MAX, 300}};
  for (const auto& c : expected) {
    EXPECT_EQ(launch::QueryRetryPauseSeconds(c[0]), c[1]) << c[0];
  }
}

}  // namespace
