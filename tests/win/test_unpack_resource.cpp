// Writing the extraction library from the executable's resource beside the game: written
// once, kept while intact, written again when damaged, and each failure's debugger line.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "debug_output_listener.h"
#include "unpack/resource_file.h"
#include "unpack_test_support.h"

namespace {

using unpack_test::ScratchFolder;

// Checks WriteResourceFile, which writes the Dll7zxa resource of the running executable to a path
// and returns 1 when the file is written or kept and 0 on failure. It also sends one debugger line
// for each outcome except a fresh write. Each test gets a new listener and the expected library
// bytes, and SetUp fails the test at once if debugger output cannot be captured. Tests call Clear
// before the call under test, so Lines shows only what that call sent.
class UnpackResourceFile : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(listener_.IsListening()); }

  // Lines received up to now, after giving the listener a moment.
  std::vector<std::string> Lines() {
    // Waits for a line no test expects, so this is simply a pause of up to 200 ms for late output
    // to arrive; the result is ignored.
    listener_.WaitFor("<none>", 200);
    return listener_.Lines();
  }

  test_support::DebugOutputListener listener_;
  const std::string library_ = unpack_test::LibraryResourceBytes();
};

TEST_F(UnpackResourceFile, FreshInstallFolderGetsTheLibraryAndItsFolders) {
  ScratchFolder folder;
  const std::wstring path = folder / L"marvane_brisolgame\\sub\\tm7zxa.dll";
  // A tiny or empty resource would make the byte comparison below meaningless, so the size is
  // checked first.
  ASSERT_GT(library_.size(), 100000u);
  EXPECT_EQ(unpack::WriteResourceFile(L"Dll7zxa", path), 1);
  EXPECT_EQ(unpack_test::FileBytes(path), library_);
  EXPECT_EQ(Lines(), std::vector<std::string>{});
}

TEST_F(UnpackResourceFile, LibraryIsStoredUnderSimplifiedChinese) {
  // The lookup needs this exact language, so a resource stored under any other language fails
  // here.
  EXPECT_NE(::FindResourceExW(nullptr, L"Dll7zxa", MAKEINTRESOURCEW(103),
                              MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED)),
            nullptr);
}

TEST_F(UnpackResourceFile, IntactLibraryIsKept) {
  ScratchFolder folder;
  const std::wstring path = folder / L"tm7zxa.dll";
  ASSERT_EQ(unpack::WriteResourceFile(L"Dll7zxa", path), 1);
  // Same size, different bytes: only the size is compared, nothing is rewritten.
  std::string sameSize(library_.size(), 'x');
  unpack_test::WriteBytes(path, sameSize);
  // Drops lines from the first write so that only the second call's lines are compared.
  listener_.Clear();
  EXPECT_EQ(unpack::WriteResourceFile(L"Dll7zxa", path), 1);
  EXPECT_EQ(unpack_test::FileBytes(path), sameSize);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Resource exist!"});
}

TEST_F(UnpackResourceFile, DamagedLibraryIsWrittenAgain) {
  // Half the size, zero bytes and extra bytes all differ in size from the resource, so each one
  // must be rewritten.
  const std::string damaged[] = {library_.substr(0, library_.size() / 2), std::string(),
                                 library_ + "trailing bytes"};
  for (const std::string& bytes : damaged) {
    ScratchFolder folder;
    const std::wstring path = folder / L"tm7zxa.dll";
    unpack_test::WriteBytes(path, bytes);
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
    listener_.Clear();
    // Returns 1 even though the stale copy was made read-only just above.
    EXPECT_EQ(unpack::WriteResourceFile(L"Dll7zxa", path), 1) << bytes.size();
    EXPECT_EQ(unpack_test::FileBytes(path), library_) << bytes.size();
    EXPECT_EQ(Lines(), std::vector<std::string>{"Resource size differs, rewrite!"});
  }
}

TEST_F(UnpackResourceFile, FailuresReturnZeroWithTheirLine) {
  ScratchFolder folder;
  unpack_test::WriteBytes(folder / L"file", "a file, not a folder");
  // The third path has a folder name of 260 characters, past the classic path limit, so creating
  // the file fails.
  const struct {
    std::wstring type;
    std::wstring path;
    const char* line;
  } cases[] = {
      {L"NoSuchType", folder / L"a\\tm7zxa.dll", "Find Resource Error!"},
      {L"Dll7zxa", folder / L"file\\tm7zxa.dll", "Create File Error!"},
      {L"Dll7zxa", folder / (std::wstring(260, L'x') + L"\\tm7zxa.dll"), "Create File Error!"},
  };
  for (const auto& c : cases) {
    listener_.Clear();
    EXPECT_EQ(unpack::WriteResourceFile(c.type, c.path), 0) << c.line;
    EXPECT_EQ(Lines(), std::vector<std::string>{c.line});
    EXPECT_FALSE(unpack_test::Exists(c.path));
  }
  // The folders before the file name were made even though the resource was not found.
  EXPECT_TRUE(unpack_test::IsFolder(folder / L"a"));
}

TEST_F(UnpackResourceFile, ExistingFolderCountsAsPresent) {
  ScratchFolder folder;
  ::CreateDirectoryW((folder / L"tm7zxa.dll").c_str(), nullptr);
  // The size check treats a folder at the path as an intact library, so it returns 1 and writes
  // nothing.
  EXPECT_EQ(unpack::WriteResourceFile(L"Dll7zxa", folder / L"tm7zxa.dll"), 1);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Resource exist!"});
}

}  // namespace
