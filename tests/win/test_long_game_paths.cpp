// Game files past the classic path limit, through the checks of the installed game: every
// call the checks make reaches the file in its extended form. Wine has no limit, so the
// run's success proves nothing; the test CTest runs under Wine's file trace
// (long_game_paths_under_wine) reads the form each call received, and fails on a plain
// drive path that names the probe's folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/install_check.h"
#include "platform/long_path.h"
#include "state/local_system.h"
#include "unpack/catalogue.h"

namespace {

// A folder of the test's own, and below it the game folder: every path that names the
// probe's folder ("lp-probe-") is longer than the classic limit, its name alone makes it so
// (a name of at most 255 characters, as the file system allows). Wine gives later
// processes the ids of earlier ones: the parent is named by the time as well.
std::wstring ProbeParent() {
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + L"quav-lp-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
         std::to_wstring(::GetTickCount64());
}

TEST(LongGamePaths, TheChecksReachGameFilesPastTheClassicLimit) {
  state::MachineLocalSystem files;
  const std::wstring parent = ProbeParent();
  const std::wstring game = parent + L"\\lp-probe-" + std::wstring(240, L'x');
  ASSERT_GE(game.size(), platform::kLongPathFrom);
  ASSERT_TRUE(files.MakeDirectory(parent));
  ASSERT_TRUE(files.MakeDirectory(game));
  ASSERT_TRUE(files.MakeDirectory(game + L"\\data"));
  unpack::Catalogue catalogue;
  catalogue.origin = {"https://cdn.example/full.7z", 100, "1765432100"};
  catalogue.items = {{L"Game.exe", 12, 0xc5bfcca0, true, false, 0},  // CRC-32 of "twelve bytes"
                     {L"data", 0, 0, false, true, 1},
                     {L"data\\a.pak", 8, 0xaf7386b9, true, false, 2}};  // of "8 bytes!"
  ASSERT_TRUE(files.WriteFileFlushed(game + L"\\Game.exe.new", "twelve bytes"));
  ASSERT_TRUE(files.ReplaceFile(game + L"\\Game.exe.new", game + L"\\Game.exe"));
  ASSERT_TRUE(files.WriteFileFlushed(game + L"\\data\\a.pak", "8 bytes!"));

  // Whole: neither check finds anything, and the room counts the files that are there.
  EXPECT_TRUE(app::FindMissingFiles(catalogue, game, files).empty());
  EXPECT_TRUE(app::FindChangedFiles(catalogue, game, files, nullptr).empty());
  EXPECT_EQ(app::RoomNeeded(catalogue, 100, game, files), 12u);  // the largest file replaced
  std::string kept;
  EXPECT_TRUE(files.ReadFile(game + L"\\data\\a.pak", &kept));
  EXPECT_EQ(kept, "8 bytes!");
  state::DiskSpace space;
  EXPECT_TRUE(files.QueryDiskSpace(game, &space));

  // A deleted file reads as missing, and only it.
  ASSERT_TRUE(files.RemoveFile(game + L"\\data\\a.pak"));
  const std::vector<app::DamagedFile> missing = app::FindMissingFiles(catalogue, game, files);
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].path, L"data\\a.pak");

  EXPECT_TRUE(files.RemoveFile(game + L"\\Game.exe"));
  EXPECT_TRUE(files.RemoveEmptyFolder(game + L"\\data"));
  EXPECT_TRUE(files.RemoveEmptyFolder(game));
  EXPECT_EQ(files.Kind(game), state::PathKind::kMissing);
  EXPECT_TRUE(files.RemoveEmptyFolder(parent));
}

}  // namespace
