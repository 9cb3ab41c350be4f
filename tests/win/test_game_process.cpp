// Starting the game: a game whose manifest asks for administrator rights is refused by
// CreateProcess (ERROR_ELEVATION_REQUIRED, which Wine never answers) and is started
// through the shell with the same arguments and folder; the process handle that comes
// back is the one the session watches.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_process.h"
#include "app/launch_rules.h"
#include "debug_output_listener.h"
#include "platform/text_encoding.h"
#include "platform/win32_owners.h"
#include "wait_limit.h"

namespace {

// ERROR_ELEVATION_REQUIRED, which the MinGW headers do not name.
constexpr DWORD kElevationRequired = 740;

// The real ways, with CreateProcess refusing `refusals` times as for a program that
// needs elevation; records every call.
class RefusingStarter : public app::ProcessStarter {
 public:
  explicit RefusingStarter(int refusals, DWORD refusal = kElevationRequired)
      : refusals_(refusals), refusal_(refusal) {}

  platform::KernelHandle Create(const std::wstring& exe, const std::wstring& line,
                                const std::wstring& folder, DWORD* error) override {
    calls.push_back(L"create " + line + L" in " + folder);
    if (refusals_-- > 0) {
      *error = refusal_;
      return {};
    }
    return ProcessStarter::Create(exe, line, folder, error);
  }
  platform::KernelHandle ShellStart(const std::wstring& exe, const std::wstring& parameters,
                                    const std::wstring& folder, DWORD* error) override {
    calls.push_back(L"shell " + exe + L" " + parameters + L" in " + folder);
    if (declines) {
      *error = ERROR_CANCELLED;  // the player answered the system's prompt with "No"
      return {};
    }
    return ProcessStarter::ShellStart(exe, parameters, folder, error);
  }
  void TellDeclined() override { calls.push_back(L"told the player"); }

  bool declines = false;
  std::vector<std::wstring> calls;

 private:
  int refusals_;
  DWORD refusal_;
};

// The game folder: a fresh folder holding a copy of args_probe.exe as "Game.exe".
class GameFolder {
 public:
  GameFolder() {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::filesystem::path here(self);
    folder_ = std::filesystem::temp_directory_path() /
              (L"game process " + std::to_wstring(::GetCurrentProcessId()));
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    std::filesystem::create_directories(folder_);
    std::filesystem::copy_file(here.parent_path() / L"args_probe.exe", folder_ / L"Game.exe");
  }
  ~GameFolder() {
    std::error_code ignored;  // a game just ended may hold its file a moment longer
    std::filesystem::remove_all(folder_, ignored);
  }
  std::wstring path() const { return folder_.wstring(); }
  std::wstring exe() const { return (folder_ / L"Game.exe").wstring(); }
  // What the probe wrote: its command line, then its current folder.
  std::vector<std::string> Told() const {
    std::ifstream in(folder_ / L"args_probe.txt", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  std::filesystem::path folder_;
};

DWORD ExitCodeOf(const platform::KernelHandle& process) {
  EXPECT_EQ(::WaitForSingleObject(process.Get(), wait_limit::ScaledMs(30000)), WAIT_OBJECT_0);
  DWORD code = 0;
  ::GetExitCodeProcess(process.Get(), &code);
  return code;
}

TEST(GameProcess, AGameThatNeedsElevationIsStartedThroughTheShell) {
  test_support::DebugOutputListener listener;
  ASSERT_TRUE(listener.IsListening());
  GameFolder game;
  const std::wstring line =
      launch::GameCommandLine(game.exe(), L"ws://127.0.0.1:66/quav/brisol", L"10001",
                              L"tok \u4e2d,x", L"0123abcd-4567-89ef-0123-456789abcdef");
  for (int refusals : {0, 1}) {
    SCOPED_TRACE(refusals);
    RefusingStarter starter(refusals);
    DWORD error = 0;
    const platform::KernelHandle process =
        app::StartGameProcess(starter, game.exe(), line, game.path(), &error);
    ASSERT_TRUE(process) << error;
    // The handle is the game's own: the watcher waits on it and reads its exit code.
    EXPECT_EQ(ExitCodeOf(process), 7u);
    ASSERT_EQ(starter.calls.size(), refusals == 0 ? 1u : 2u);
    if (refusals == 1) {
      EXPECT_EQ(starter.calls[1], L"shell " + game.exe() + L" " +
                                      launch::ArgumentsAfterProgram(line, game.exe()) + L" in " +
                                      game.path());
      EXPECT_TRUE(
          listener.WaitFor("StartGame, the game asks for administrator rights: started "
                           "through the shell",
                           2000));
    }
    // The game got every argument and its own folder, whichever way it started.
    const std::vector<std::string> told = game.Told();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_NE(
        told[0].find(platform::WideToUtf8(launch::ArgumentsAfterProgram(line, game.exe())).Bytes()),
        std::string::npos)
        << told[0];
    EXPECT_EQ(told[1], platform::WideToUtf8(game.path()).Bytes());
  }
}

TEST(GameProcess, AGameThatCannotStartAnyWayIsReportedWithTheSystemsReason) {
  test_support::DebugOutputListener listener;
  ASSERT_TRUE(listener.IsListening());
  GameFolder game;
  const std::wstring missing = game.path() + L"\\Missing.exe";
  const struct {
    const wchar_t* what;
    DWORD refusal;
    DWORD expected;
  } cases[] = {
      // Elevation needed, and the shell cannot start it either (here: the file is gone,
      // as when the player refused the prompt, with ERROR_CANCELLED).
      {L"elevation", kElevationRequired, ERROR_FILE_NOT_FOUND},
      // Any other refusal is not tried again through the shell.
      {L"bad image", ERROR_BAD_EXE_FORMAT, ERROR_BAD_EXE_FORMAT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::WideToUtf8(c.what).Bytes());
    RefusingStarter starter(1, c.refusal);
    DWORD error = 0;
    EXPECT_FALSE(app::StartGameProcess(starter, missing, missing + L" a", game.path(), &error));
    EXPECT_EQ(error, c.expected);
    EXPECT_EQ(starter.calls.size(), c.refusal == kElevationRequired ? 2u : 1u);
  }
  EXPECT_TRUE(listener.WaitForPrefix("StartGame, ShellExecuteEx failed: ", 2000));
}

// A player who declines the game's request for administrator rights is told why the game
// does not start, not left with a launcher that silently ends.
TEST(GameProcess, ADeclinedElevationPromptIsToldToThePlayer) {
  test_support::DebugOutputListener listener;
  ASSERT_TRUE(listener.IsListening());
  GameFolder game;
  RefusingStarter starter(1);
  starter.declines = true;
  DWORD error = 0;
  EXPECT_FALSE(app::StartGameProcess(starter, game.exe(), game.exe() + L" a", game.path(), &error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_CANCELLED));
  ASSERT_EQ(starter.calls.size(), 3u);
  EXPECT_EQ(starter.calls[2], L"told the player");
  EXPECT_TRUE(listener.WaitFor(
      "StartGame, the player declined the game's request for administrator rights: the game is "
      "not started",
      2000));
}

}  // namespace
