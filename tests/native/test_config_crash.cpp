// Crash safety of the settings file: a writer killed at a random moment while it keeps
// saving never leaves a file that has lost an entry.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "state/config_file.h"
#include "state_test_support.h"

namespace {

// Enough entries that a save takes a while, in two versions that differ in one value.
state::ConfigMap Entries(const std::string& installPath) {
  state::ConfigMap entries = {{"install_path", installPath},
                              {"uuid", "0123abcd-4567-89ab-cdef-0123456789ab"}};
  for (int i = 0; i < 200; ++i) entries["key" + std::to_string(i)] = std::string(40, 'v');
  return entries;
}

TEST(SettingsCrashSafety, KilledWriterNeverLeavesADamagedFile) {
  state_test::TempDir dir;
  const std::wstring path = state_test::W(dir.Path() + "\\data.cof");
  const state::ConfigMap first = Entries("C:\\marvane_brisolgame");
  const state::ConfigMap second = Entries("D:\\marvane_brisolgame");
  ASSERT_TRUE(state::SaveConfig(first, path));

  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delayMicroseconds(0, 20000);
  const int kRuns = 200;
  int killedMidSave = 0;
  for (int run = 0; run < kRuns; ++run) {
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      for (unsigned i = 0;; ++i) state::SaveConfig(i % 2 ? second : first, path);
    }
    ::usleep(delayMicroseconds(random));
    ::kill(writer, SIGKILL);
    int status = 0;
    ::waitpid(writer, &status, 0);

    if (state::MachineSystem().Kind(path + L".tmp") != state::PathKind::kMissing) ++killedMidSave;
    const state::ConfigMap loaded = state::LoadConfig(path);
    ASSERT_TRUE(loaded == first || loaded == second)
        << "run " << run << ": " << loaded.size() << " entries";
  }
  // Without kills inside a save the test would prove nothing.
  EXPECT_GT(killedMidSave, 0);
  RecordProperty("runs", kRuns);
  RecordProperty("killed_mid_save", killedMidSave);
  std::printf("%d writers killed, %d of them in the middle of a save\n", kRuns, killedMidSave);
}

}  // namespace
