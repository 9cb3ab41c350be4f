// The settings file on a real folder, the device id and the shared folder creation.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <regex>
#include <set>

#include "state/config_file.h"
#include "state/device_id.h"
#include "state/directories.h"
#include "state_test_support.h"

namespace {

using state_test::DebugLines;
using state_test::FileBytes;
using state_test::TempDir;
using state_test::TestSystem;

// This is appended to the path in the debugger line that reports a missing settings file.
const char kNotFound[] = " \xb2\xbb\xb4\xe6\xd4\xda";  // " 不存在"

// Writes `bytes` as the settings file in `folder`, creating the folder.
void PutSettings(const std::string& folder, const std::string& bytes) {
  // The trailing separator is needed because CreateDirectories does not treat text after the last
  // separator as a folder.
  ASSERT_EQ(state::CreateDirectories(state_test::W(folder + "\\")), 0);
  ASSERT_TRUE(state::MachineSystem().WriteFileFlushed(state_test::W(folder + "\\data.cof"), bytes));
}

// The folder comes back exactly as the shell named it, whatever its script; only its
// debugger line is in the ANSI code page (936 natively), with a visible "?" for a
// character the code page lacks.
TEST(LocalDataDir, IsTheShellFolderPlusQuavBrisolShownInAnsi) {
  struct Case {
    const char* name;
    std::wstring shellFolder;
    std::wstring folder;
    std::string shown;
  };
  // The folder is the shell folder plus "\QUAV_BRISOL". The last case shows the joined path cut to
  // 259 characters: "C:\" plus 256 letters, with the suffix lost entirely.
  const Case cases[] = {
      {"ascii", L"C:\\Users\\name\\AppData\\Local", L"C:\\Users\\name\\AppData\\Local\\QUAV_BRISOL",
       "C:\\Users\\name\\AppData\\Local\\QUAV_BRISOL"},
      {"chinese user name in code page 936", L"C:\\Users\\\u5f20\u4e09\\AppData\\Local",
       L"C:\\Users\\\u5f20\u4e09\\AppData\\Local\\QUAV_BRISOL",
       "C:\\Users\\\xd5\xc5\xc8\xfd\\AppData\\Local\\QUAV_BRISOL"},
      {"characters outside the code page", L"C:\\Users\\\u0e01\ud55cx",
       L"C:\\Users\\\u0e01\ud55cx\\QUAV_BRISOL", "C:\\Users\\??x\\QUAV_BRISOL"},
      {"cut to 259 characters", L"C:\\" + std::wstring(300, L'a'),
       L"C:\\" + std::wstring(256, L'a'), "C:\\" + std::string(256, 'a')},
  };
  for (const Case& c : cases) {
    // A fresh system and line capture per case keeps one case's debugger lines out of the next.
    TestSystem system;
    system.appDataFolder = c.shellFolder;
    DebugLines debug;
    EXPECT_TRUE(state::GetLocalDataDir(nullptr, system) == c.folder) << c.name;
    EXPECT_EQ(debug.lines, std::vector<std::string>{c.shown}) << c.name;
  }
}

TEST(Settings, MissingFileReadsEmptyAndIsReported) {
  TempDir dir;
  const std::string folder = dir.Path() + "\\QUAV_BRISOL";
  const std::string path = folder + "\\data.cof";
  DebugLines debug;
  EXPECT_EQ(state::ReadConfig("uuid", state_test::W(folder)), "");
  // A missing file logs two lines, the path and then the path with the not-found suffix, and the
  // key reads as empty.
  EXPECT_EQ(debug.lines, (std::vector<std::string>{path, path + kNotFound}));
}

TEST(Settings, ReadsTheValueStoredForAKey) {
  TempDir dir;
  PutSettings(dir.Path(), "b=2\r\n#note\r\na=1\r\ninstall_path=\r\n");
  // The keys sit in any order in the file. A comment line is no key, an empty stored value reads
  // as "", and an absent key also reads as "". With the file present, only the path is logged.
  const std::map<std::string, std::string> expected = {
      {"a", "1"}, {"b", "2"}, {"install_path", ""}, {"uuid", ""}, {"#note", ""}};
  for (const auto& [key, value] : expected) {
    DebugLines debug;
    EXPECT_EQ(state::ReadConfig(key, state_test::W(dir.Path())), value) << key;
    EXPECT_EQ(debug.lines, std::vector<std::string>{dir.Path() + "\\data.cof"}) << key;
  }
}

// WriteConfig creates missing folders and sets the key, then rewrites every entry. Entries come
// out sorted by key with comments dropped, and only the first of duplicate keys is kept. Each line
// ends in CR LF, including a last line that had none.
TEST(Settings, WriteAddsTheKeyAndRewritesTheWholeFile) {
  struct Case {
    const char* name;
    const char* before;  // nullptr: no file, and no folder either
    const char* key;
    const char* value;
    std::string after;
  };
  const Case cases[] = {
      {"new file in new folders", nullptr, "uuid", "X", "uuid=X\r\n"},
      {"empty file", "", "a", "1", "a=1\r\n"},
      {"comment dropped, order restored, last line ended", "b=2\r\n#note\r\na=1", "uuid", "X",
       "a=1\r\nb=2\r\nuuid=X\r\n"},
      {"later duplicate dropped", "k=1\r\nk=2\r\n", "z", "", "k=1\r\nz=\r\n"},
      {"empty stored value replaced", "install_path=\r\nuuid=Y\r\n", "install_path", "D:\\g",
       "install_path=D:\\g\r\nuuid=Y\r\n"},
  };
  DebugLines quiet;
  for (const Case& c : cases) {
    TempDir dir;
    const std::string folder = dir.Path() + "\\Local\\QUAV_BRISOL";
    if (c.before) PutSettings(folder, c.before);
    state::WriteConfig(c.key, c.value, state_test::W(folder));
    EXPECT_EQ(FileBytes(folder + "\\data.cof"), c.after) << c.name;
    // Reading the key back confirms that the rewritten file parses as it was written.
    EXPECT_EQ(state::ReadConfig(c.key, state_test::W(folder)), c.value) << c.name;
  }
}

// An existing file that cannot be read is left as it is rather than replaced by a file holding
// only the new key. The log line names the file and the key not stored.
TEST(Settings, UnreadableFileKeepsItsEntries) {
  TempDir dir;
  const std::string path = dir.Path() + "\\data.cof";
  PutSettings(dir.Path(), "uuid=Y\r\n");
  TestSystem system;
  system.unreadable = {path};  // as when another program holds it locked
  DebugLines debug;
  state::WriteConfig("install_path", "D:\\g", state_test::W(dir.Path()), system);
  EXPECT_EQ(FileBytes(path), "uuid=Y\r\n");
  EXPECT_EQ(debug.lines,
            std::vector<std::string>{path + " cannot be read; install_path is not stored."});
}

// On a failed write of the .tmp file or a refused replace, SaveConfig returns false. The original
// file keeps its bytes, or stays absent, and no .tmp file is left behind.
TEST(Settings, FailedSaveLeavesTheFileAsItWas) {
  struct Case {
    const char* name;
    bool failWrites;
    bool failReplace;
    const char* before;  // nullptr: no file
  };
  const Case cases[] = {
      {"disk full while writing", true, false, "uuid=Y\r\n"},
      {"replace refused", false, true, "uuid=Y\r\n"},
      {"disk full, no file yet", true, false, nullptr},
  };
  DebugLines quiet;
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.Path() + "\\data.cof";
    if (c.before) PutSettings(dir.Path(), c.before);
    TestSystem system;
    system.failWrites = c.failWrites;
    system.failReplace = c.failReplace;
    EXPECT_FALSE(
        state::SaveConfig({{"install_path", "D:\\g"}, {"uuid", "Y"}}, state_test::W(path), system))
        << c.name;
    EXPECT_EQ(FileBytes(path), c.before ? c.before : "<missing>") << c.name;
    EXPECT_EQ(FileBytes(path + ".tmp"), "<missing>") << c.name;
  }
}

TEST(DeviceId, FirstStartStoresItAndLaterStartsReadItBack) {
  TempDir dir;
  TestSystem system(dir.Path() + "\\AppData\\Local");  // not even the shell folder exists
  const std::string folder = dir.Path() + "\\AppData\\Local\\QUAV_BRISOL";
  const std::string path = folder + "\\data.cof";

  DebugLines first;
  // The first call creates the whole folder chain, logs the folder, the path and the not-found
  // line, and stores a new id as its only entry.
  const std::string id = state::GetDeviceId(nullptr, system);
  EXPECT_EQ(first.lines, (std::vector<std::string>{folder, path, path + kNotFound}));
  EXPECT_EQ(FileBytes(path), "uuid=" + id + "\r\n");

  DebugLines second;
  EXPECT_EQ(state::GetDeviceId(nullptr, system), id);
  // Later calls log only the folder and path and leave the stored file unchanged.
  EXPECT_EQ(second.lines, (std::vector<std::string>{folder, path}));
  EXPECT_EQ(FileBytes(path), "uuid=" + id + "\r\n");
}

TEST(DeviceId, IsRandomAndClockDigitsInTheirPlaces) {
  const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  // Nanoseconds are masked to 52 bits, matching the 13 hex digits that MakeDeviceId places from
  // the clock.
  const auto clockBits = [] {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
               std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) &
           ((std::uint64_t{1} << 52) - 1);
  };
  std::set<std::string> seen;
  std::set<std::string> randomParts;
  for (int i = 0; i < 1000; ++i) {
    const std::uint64_t before = clockBits();
    const std::string id = state::MakeDeviceId();
    const std::uint64_t after = clockBits();
    ASSERT_TRUE(std::regex_match(id, shape)) << id;
    seen.insert(id);
    std::string digits;
    for (char c : id) {
      if (c != '-') digits += c;
    }
    // 15 random digits, 13 clock digits, 4 random digits.
    const std::uint64_t clock = std::stoull(digits.substr(15, 13), nullptr, 16);
    // If the 52-bit count wraps between the two readings, before exceeds after and the bracket
    // cannot be checked.
    if (before <= after) {  // the 52-bit count did not wrap meanwhile
      EXPECT_LE(before, clock) << id;
      EXPECT_LE(clock, after) << id;
    }
    randomParts.insert(digits.substr(0, 15) + digits.substr(28));
  }
  EXPECT_EQ(seen.size(), 1000u);
  // The random digits alone must differ across all 1000 ids, not just the clock digits.
  EXPECT_EQ(randomParts.size(), 1000u);
}

// Folders kept in a table, recording every creation asked for.
class FolderTable : public TestSystem {
 public:
  std::set<std::string> folders;
  std::set<std::string> refused;
  std::vector<std::string> attempts;

  // Only paths in the table count as directories; every other path is missing.
  state::PathKind Kind(const std::wstring& path) override {
    return folders.count(state_test::U(path)) ? state::PathKind::kDirectory
                                              : state::PathKind::kMissing;
  }
  // Every attempt is recorded in order. A refused path fails without joining the table.
  bool MakeDirectory(const std::wstring& wide) override {
    const std::string path = state_test::U(wide);
    attempts.push_back(path);
    if (refused.count(path)) return false;
    folders.insert(path);
    return true;
  }
};

// Each prefix ending in "\" or "/" is visited from the shortest. Existing ones are skipped and
// missing ones created, and the first refused creation returns -1 and stops the walk. A path of
// 260 or more characters is refused before any attempt, and length counts characters, so the
// 600-byte Chinese path passes.
TEST(CreateDirectories, CreatesMissingPrefixesShortestFirstAndStopsAtAFailure) {
  // 3 + 200 + 1 + 54 + 1 = 259 characters. The first prefix is the 204 characters up to the second
  // separator.
  const std::string longPath = "D:\\" + std::string(200, 'a') + "\\" + std::string(54, 'b') + "\\";
  ASSERT_EQ(longPath.size(), 259u);
  std::string chinese;                                      // 200 characters, 600 bytes of UTF-8
  for (int i = 0; i < 200; ++i) chinese += "\xe6\x95\xb0";  // "数"
  struct Case {
    const char* name;
    std::string path;
    std::set<std::string> refused;
    int result;
    std::vector<std::string> attempts;
  };
  const Case cases[] = {
      {"nested folders", "D:\\a\\b\\", {}, 0, {"D:\\a\\", "D:\\a\\b\\"}},
      {"text after the last separator is not a folder", "D:\\a\\file.txt", {}, 0, {"D:\\a\\"}},
      {"both separators", "D:/a\\b/", {}, 0, {"D:/a\\", "D:/a\\b/"}},
      {"existing prefixes are left alone", "D:\\", {}, 0, {}},
      {"first failure ends the walk",
       "D:\\a\\b\\c\\",
       {"D:\\a\\b\\"},
       -1,
       {"D:\\a\\", "D:\\a\\b\\"}},
      {"missing drive", "Q:\\x\\", {"Q:\\"}, -1, {"Q:\\"}},
      {"259 characters are allowed", longPath, {}, 0, {longPath.substr(0, 204), longPath}},
      {"260 characters are refused at once", longPath + "c", {}, -1, {}},
      // The limit counts characters, as the system's does, not the bytes of a code page.
      {"a Chinese path is measured in characters",
       "D:\\" + chinese + "\\",
       {},
       0,
       {"D:\\" + chinese + "\\"}},
      {"folders the ANSI code page cannot write",
       "D:\\\xed\x95\x9c\\\xd0\x96\\",
       {},
       0,
       {"D:\\\xed\x95\x9c\\", "D:\\\xed\x95\x9c\\\xd0\x96\\"}},
  };
  for (const Case& c : cases) {
    FolderTable system;
    // Both drive-root spellings exist beforehand. "Q:\" is missing and refused, so the walk fails
    // on its first step.
    system.folders = {"D:\\", "D:/"};
    system.refused = c.refused;
    EXPECT_EQ(state::CreateDirectories(state_test::W(c.path), system), c.result) << c.name;
    EXPECT_EQ(system.attempts, c.attempts) << c.name;
  }
}

}  // namespace
