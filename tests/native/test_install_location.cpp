// The install location: which drive is picked, what is logged, and how the choice is
// stored and reused.
#include <gtest/gtest.h>

#include <algorithm>

#include "state/config_file.h"
#include "state/directories.h"
#include "state/install_location.h"
#include "state_test_support.h"

namespace {

using state_test::DebugLines;
using state_test::FakeDrive;
using state_test::FileBytes;
using state_test::TempDir;
using state_test::TestSystem;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
const char kFolderName[] = "marvane_brisolgame";

// Drive words in code page 936.
const std::string kFixed = "\xd3\xb2\xc5\xcc";                                      // 硬盘
const std::string kCdrom = "\xb9\xe2\xc7\xfd";                                      // 光驱
const std::string kRemovable = "\xbf\xc9\xd2\xc6\xb6\xaf\xca\xbd\xb4\xc5\xc5\xcc";  // 可移动式磁盘
const std::string kRemote = "\xcd\xf8\xc2\xe7\xb4\xc5\xc5\xcc";                     // 网络磁盘
const std::string kRamdisk = "\xd0\xe9\xc4\xe2RAM\xb4\xc5\xc5\xcc";  // 虚拟RAM磁盘
const std::string kUnknown = "\xce\xb4\xd6\xaa\xc9\xe8\xb1\xb8";     // 未知设备
const std::string kNotReady = "\xc9\xe8\xb1\xb8\xce\xb4\xd7\xbc\xb1\xb8\xba\xc3";  // 设备未准备好

std::vector<std::string> Lines(std::initializer_list<std::vector<std::string>> groups) {
  std::vector<std::string> all;
  for (const auto& group : groups) all.insert(all.end(), group.begin(), group.end());
  return all;
}

// The two lines of a measured drive, the figures as "%f" megabytes.
std::vector<std::string> Sizes(const std::string& root, const char* total, const char* free) {
  return {root + " totalspace:" + total + " MB", root + " freespace:" + free + " MB"};
}

TEST(PickInstallDrive, MeasuresFixedDrivesAndTakesTheMostFreeSpace) {
  struct Case {
    const char* name;
    std::vector<FakeDrive> drives;
    std::string chosen;
    std::vector<std::string> lines;
    std::vector<std::string> measured;
  };
  const Case cases[] = {
      {"most free space",
       {{"C:\\", state::kDriveFixed, true, 10 * kGiB, 100 * kGiB},
        {"D:\\", state::kDriveFixed, true, 200 * kGiB, 500 * kGiB}},
       "D:\\",
       Lines({{kFixed + "C:\\"},
              Sizes("C:\\", "102400.000000", "10240.000000"),
              {kFixed + "D:\\"},
              Sizes("D:\\", "512000.000000", "204800.000000")}),
       {"C:\\", "D:\\"}},
      {"equal free space: the later letter",
       {{"C:\\", state::kDriveFixed, true, 50 * kGiB, 50 * kGiB},
        {"D:\\", state::kDriveFixed, true, 50 * kGiB, 60 * kGiB}},
       "D:\\",
       Lines({{kFixed + "C:\\"},
              Sizes("C:\\", "51200.000000", "51200.000000"),
              {kFixed + "D:\\"},
              Sizes("D:\\", "61440.000000", "51200.000000")}),
       {"C:\\", "D:\\"}},
      {"CD drive named, never measured",
       {{"C:\\", state::kDriveFixed, true, 10 * kGiB, 10 * kGiB},
        {"E:\\", state::kDriveCdrom, true, 90 * kGiB, 90 * kGiB}},
       "C:\\",
       Lines({{kFixed + "C:\\"}, Sizes("C:\\", "10240.000000", "10240.000000"), {kCdrom + "E:\\"}}),
       {"C:\\"}},
      {"drive not ready is skipped",
       {{"C:\\", state::kDriveFixed, false, 90 * kGiB, 90 * kGiB},
        {"D:\\", state::kDriveFixed, true, 1 * kGiB, 1 * kGiB}},
       "D:\\",
       Lines({{kFixed + "C:\\", kNotReady, kFixed + "D:\\"},
              Sizes("D:\\", "1024.000000", "1024.000000")}),
       {"C:\\", "D:\\"}},
      {"no fixed drive: the first root",
       {{"A:\\", state::kDriveRemovable},
        {"C:\\", state::kDriveCdrom},
        {"Y:\\", state::kDriveRemote},
        {"Z:\\", state::kDriveRamdisk}},
       "A:\\",
       {kRemovable + "A:\\", kCdrom + "C:\\", kRemote + "Y:\\", kRamdisk + "Z:\\"},
       {}},
      {"no fixed drive ready: the first root",
       {{"A:\\", state::kDriveRemovable}, {"C:\\", state::kDriveFixed, false}},
       "A:\\",
       {kRemovable + "A:\\", kFixed + "C:\\", kNotReady},
       {"C:\\"}},
      {"first measured drive wins even with nothing free",
       {{"A:\\", state::kDriveRemovable}, {"C:\\", state::kDriveFixed, true, 0, 1 * kGiB}},
       "C:\\",
       Lines({{kRemovable + "A:\\", kFixed + "C:\\"}, Sizes("C:\\", "1024.000000", "0.000000")}),
       {"C:\\"}},
      {"types without a word are measured, unknown ones are not",
       {{"C:\\", state::kDriveFixed, true, 5 * kGiB, 5 * kGiB},
        {"D:\\", state::kDriveNoRootDir, true, 6 * kGiB, 6 * kGiB},
        {"E:\\", 7, true, 1 * kGiB, 1 * kGiB},
        {"F:\\", state::kDriveUnknown, true, 9 * kGiB, 9 * kGiB}},
       "D:\\",
       Lines({{kFixed + "C:\\"},
              Sizes("C:\\", "5120.000000", "5120.000000"),
              Sizes("D:\\", "6144.000000", "6144.000000"),
              Sizes("E:\\", "1024.000000", "1024.000000"),
              {kUnknown + "F:\\"}}),
       {"C:\\", "D:\\", "E:\\"}},
      // 16777217 bytes round to 2^24 in single precision: exactly 16 MB.
      {"figures in single precision",
       {{"C:\\", state::kDriveFixed, true, 1, 16777217}},
       "C:\\",
       Lines({{kFixed + "C:\\"}, Sizes("C:\\", "16.000000", "0.000001")}),
       {"C:\\"}},
      {"no drive at all", {}, "", {}, {}},
  };
  for (const Case& c : cases) {
    TestSystem system;
    system.drives = c.drives;
    DebugLines debug;
    EXPECT_EQ(state_test::U(state::PickInstallDrive(system)), c.chosen) << c.name;
    EXPECT_EQ(debug.lines, c.lines) << c.name;
    EXPECT_EQ(system.measured, c.measured) << c.name;
  }
}

// A temporary machine: a local data folder and drive roots that are real folders.
struct Machine {
  Machine() : system(dir.Path() + "\\Local") {}

  std::string Root(const char* letter) const {
    const std::string root = dir.Path() + "\\" + letter + "\\";
    EXPECT_EQ(state::CreateDirectories(state_test::W(root)), 0);
    return root;
  }
  std::string DataFolder() const { return dir.Path() + "\\Local\\QUAV_BRISOL"; }
  std::string Settings() const { return FileBytes(DataFolder() + "\\data.cof"); }

  TempDir dir;
  TestSystem system;
};

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(GetInstallPath, ChoosesTheRoomiestDriveAndStoresTheChoice) {
  for (bool folderExists : {false, true}) {
    Machine machine;
    const std::string c = machine.Root("C"), d = machine.Root("D");
    const std::string expected = d + kFolderName;
    if (folderExists) {
      ASSERT_EQ(state::CreateDirectories(state_test::W(expected + "\\")), 0);
    }
    machine.system.drives = {{c, state::kDriveFixed, true, 10 * kGiB, 10 * kGiB},
                             {d, state::kDriveFixed, true, 200 * kGiB, 200 * kGiB}};

    DebugLines debug;
    EXPECT_EQ(
        state_test::U(state::GetInstallPath(nullptr, state_test::W(kFolderName), machine.system)),
        expected)
        << folderExists;
    EXPECT_TRUE(Has(debug.lines, "disk:" + d + " can write.")) << folderExists;
    EXPECT_EQ(machine.system.Kind(state_test::W(expected)), state::PathKind::kDirectory)
        << folderExists;
    EXPECT_EQ(machine.Settings(), "install_path=" + expected + "\r\n") << folderExists;
    // The folder this run made gets its own access list; one that was there keeps its own.
    EXPECT_EQ(machine.system.protectedFolders,
              folderExists ? std::vector<std::string>{} : std::vector<std::string>{expected});

    // Every later request returns the stored choice without looking at the drives.
    machine.system.measured.clear();
    EXPECT_EQ(
        state_test::U(state::GetInstallPath(nullptr, state_test::W(kFolderName), machine.system)),
        expected)
        << folderExists;
    EXPECT_TRUE(machine.system.measured.empty()) << folderExists;
  }
}

TEST(GetInstallPath, FallsBackUnderTheLocalDataFolder) {
  for (bool anyDrive : {true, false}) {
    Machine machine;
    std::string drive;
    if (anyDrive) {
      // A root where no folder can be made: its name is taken by a file.
      ASSERT_TRUE(
          state::MachineSystem().WriteFileFlushed(state_test::W(machine.dir.Path() + "\\R"), ""));
      drive = machine.dir.Path() + "\\R\\";
      machine.system.drives = {{drive, state::kDriveFixed, true, kGiB, kGiB}};
    }
    const std::string expected = machine.DataFolder() + "\\" + kFolderName + "\\";

    DebugLines debug;
    EXPECT_EQ(
        state_test::U(state::GetInstallPath(nullptr, state_test::W(kFolderName), machine.system)),
        expected)
        << anyDrive;
    EXPECT_TRUE(Has(debug.lines, "dir:" + drive + kFolderName + " create fail.")) << anyDrive;
    EXPECT_TRUE(Has(debug.lines, "change install path:" + expected)) << anyDrive;
    // Only the settings file's folder exists; the callers create the game folder.
    EXPECT_EQ(machine.system.Kind(state_test::W(expected)), state::PathKind::kMissing) << anyDrive;
    EXPECT_EQ(machine.Settings(), "install_path=" + expected + "\r\n") << anyDrive;
  }
}

TEST(GetInstallPath, AStoredPathIsKeptUnlessItsDriveIsGone) {
  // The drive of the stored path is listed (whether or not it answers: a full or slow
  // drive keeps its path), or no longer listed (an unplugged disk, a changed letter):
  // then the launcher says so and chooses again as on a first start.
  for (const bool listed : {true, false}) {
    SCOPED_TRACE(listed ? "listed" : "gone");
    Machine machine;
    const std::string stored = "Q:\\games\\marvane_brisolgame";
    const std::string settings = "install_path=" + stored + "\r\nuuid=Y\r\n";
    ASSERT_EQ(state::CreateDirectories(state_test::W(machine.DataFolder() + "\\")), 0);
    ASSERT_TRUE(machine.system.WriteFileFlushed(state_test::W(machine.DataFolder() + "\\data.cof"),
                                                settings));
    const std::string c = machine.Root("C");
    machine.system.drives = {{c, state::kDriveFixed, true, kGiB, kGiB}};
    if (listed) machine.system.drives.push_back({"Q:\\", state::kDriveRemovable, false, 0, 0});

    DebugLines debug;
    const std::string chosen =
        state_test::U(state::GetInstallPath(nullptr, state_test::W(kFolderName), machine.system));
    if (listed) {
      EXPECT_EQ(chosen, stored);
      EXPECT_EQ(debug.lines,
                (std::vector<std::string>{machine.DataFolder(), machine.DataFolder() + "\\data.cof",
                                          "install_path had created." + stored}));
      EXPECT_TRUE(machine.system.measured.empty());
      EXPECT_EQ(machine.Settings(), settings);
    } else {
      // Q: is not listed either: only C: is measured.
      EXPECT_EQ(chosen, c + kFolderName);
      EXPECT_TRUE(Has(debug.lines,
                      "install_path " + stored + " is on a drive that is gone; choosing again"));
      EXPECT_EQ(machine.Settings(), "install_path=" + c + kFolderName + "\r\nuuid=Y\r\n");
    }
  }
}

}  // namespace

namespace {

// A user folder the ANSI code page cannot write (Hangul under code page 936): the install
// path is stored as text that names the same folder at the next start, the short form of
// its folder where the volume keeps short names. Where it keeps none, nothing is stored,
// the line says so, and the next start chooses again (the same way).
TEST(GetInstallPath, APathTheCodePageCannotWriteIsStoredInItsShortForm) {
  for (bool shortNames : {true, false}) {
    TempDir dir;
    const std::string local = dir.Path() + "\\\xec\x82\xac\xec\x9a\xa9\xec\x9e\x90";  // 사용자
    TestSystem system(local);
    // A root where no folder can be made: the install folder falls back under the data folder.
    ASSERT_TRUE(state::MachineSystem().WriteFileFlushed(state_test::W(dir.Path() + "\\R"), ""));
    system.drives = {{dir.Path() + "\\R\\", state::kDriveFixed, true, kGiB, kGiB}};
    const std::string dataFolder = local + "\\QUAV_BRISOL";
    const std::string chosen = dataFolder + "\\" + kFolderName + "\\";
    const std::string shortForm = dir.Path() + "\\E0B1~1\\QUAV_B~1\\" + kFolderName + "\\";
    if (shortNames) system.shortPaths[dataFolder + "\\"] = dir.Path() + "\\E0B1~1\\QUAV_B~1";

    DebugLines debug;
    EXPECT_EQ(state_test::U(state::GetInstallPath(nullptr, state_test::W(kFolderName), system)),
              chosen)
        << shortNames;
    EXPECT_TRUE(Has(debug.lines, "change install path:" + dir.Path() + "\\???\\QUAV_BRISOL\\" +
                                     kFolderName + "\\"))
        << shortNames;
    const std::string settings = FileBytes(dataFolder + "\\data.cof");
    system.measured.clear();
    const std::string again =
        state_test::U(state::GetInstallPath(nullptr, state_test::W(kFolderName), system));
    if (shortNames) {
      EXPECT_EQ(settings, "install_path=" + shortForm + "\r\n");
      EXPECT_EQ(again, shortForm);
      EXPECT_TRUE(system.measured.empty());
    } else {
      EXPECT_EQ(settings, "<missing>");
      EXPECT_TRUE(Has(debug.lines, "install_path " + dir.Path() + "\\???\\QUAV_BRISOL\\" +
                                       kFolderName +
                                       "\\ cannot be written in this system's code page and its "
                                       "folder has no short name: it is not stored and is chosen "
                                       "again at the next start"));
      EXPECT_EQ(again, chosen);
    }
  }
}

}  // namespace
