// The launcher copy beside the game, on the real Win32 file system: a launcher started from
// the copy itself, under another spelling of its path, copies nothing onto itself; one
// started elsewhere is copied.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "app/launch_rules.h"
#include "app/placement.h"
#include "debug_output_listener.h"
#include "platform/text_encoding.h"
#include "state/local_system.h"

namespace {

std::wstring FreshFolder() {
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  static int counter = 0;
  const std::wstring folder = std::wstring(temp) + L"quav_place_" +
                              std::to_wstring(::GetCurrentProcessId()) + L"_" +
                              std::to_wstring(++counter);
  ::CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

std::string Bytes(const std::wstring& path) {
  std::string bytes;
  return state::MachineSystem().ReadFile(path, &bytes) ? bytes : "<missing>";
}

TEST(LauncherCopy, ALauncherThatIsTheCopyUnderAnotherSpellingCopiesNothing) {
  test_support::DebugOutputListener listener;
  ASSERT_TRUE(listener.IsListening());
  const std::wstring folder = FreshFolder();
  const launch::LaunchPaths paths = launch::MakeLaunchPaths(folder);
  ASSERT_TRUE(state::MachineSystem().WriteFileFlushed(paths.launcherCopyPath, "the launcher"));
  // The same file, spelled as a shell or the player's shortcut may hand it over.
  const std::wstring spellings[] = {
      folder + L"\\\\Marvane_Launcher.exe",
      folder + L"\\.\\MARVANE_LAUNCHER.EXE",
  };
  for (const std::wstring& running : spellings) {
    SCOPED_TRACE(platform::WideToUtf8(running).Bytes());
    listener.Clear();
    app::PlaceLauncherCopy(running, paths);
    EXPECT_EQ(Bytes(paths.launcherCopyPath), "the launcher");
    ASSERT_TRUE(listener.WaitForPrefix("Copy Launcher, from ", 10000));
    for (const std::string& line : listener.Lines()) {
      EXPECT_EQ(line.find("is held by another program"), std::string::npos) << line;
      EXPECT_EQ(line.find("Copy Launcher failed"), std::string::npos) << line;
    }
  }

  // Started from elsewhere (a Downloads folder), the launcher is copied over the old copy.
  const std::wstring downloads = FreshFolder() + L"\\MarvaneLauncher.exe";
  ASSERT_TRUE(state::MachineSystem().WriteFileFlushed(downloads, "a newer launcher"));
  app::PlaceLauncherCopy(downloads, paths);
  EXPECT_EQ(Bytes(paths.launcherCopyPath), "a newer launcher");
}

}  // namespace
