// Where archive items may be written: the traversal guard, the name of an item without a
// path, separators between the output folder and item paths, and stored attributes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "unpack/item_attributes.h"
#include "unpack/item_paths.h"
#include "unpack/progress_ratio.h"

namespace {

struct SafePathCase {
  const wchar_t* item;
  const wchar_t* written;  // below the output folder
};

TEST(UnpackItemPaths, PathsInsideTheFolderAreKeptWithBackslashes) {
  const SafePathCase cases[] = {
      {L"a.txt", L"a.txt"},
      {L"a/b/c.txt", L"a\\b\\c.txt"},
      {L"a\\b/c.txt", L"a\\b\\c.txt"},
      {L"..hidden/x..y/z.", L"..hidden\\x..y\\z."},
      {L"\u6e38\u620f\\\u8d44\u6e90.pak", L"\u6e38\u620f\\\u8d44\u6e90.pak"},
      {L"a/", L"a\\"},
  };
  for (const auto& c : cases) {
    std::wstring safe = L"untouched";
    EXPECT_TRUE(unpack::SafeItemPath(c.item, &safe)) << c.item;
    EXPECT_EQ(safe, c.written) << c.item;
  }
}

TEST(UnpackItemPaths, PathsThatCouldLeaveTheFolderAreRefused) {
  const wchar_t* const cases[] = {
      // nothing to write to
      L"",
      // rooted, UNC and device paths
      L"/etc/passwd",
      L"\\Windows\\evil.dll",
      L"\\\\server\\share\\evil.txt",
      L"//server/share/x",
      L"\\\\?\\C:\\evil.txt",
      // drive letters, alternate data streams
      L"C:\\evil.txt",
      L"c:/evil.txt",
      L"C:evil.txt",
      L"a/file.txt:stream",
      // climbing out, also in the forms Windows trims to "." or ".."
      L"..",
      L"../evil.txt",
      L"a\\..\\..\\evil.txt",
      L"a/..",
      L"a/./b",
      L"a/.../b",
      L"a/. ./b",
      L"a/.. /b",
  };
  for (const wchar_t* item : cases) {
    std::wstring safe = L"untouched";
    EXPECT_FALSE(unpack::SafeItemPath(item, &safe)) << item;
    EXPECT_EQ(safe, L"untouched") << item;
  }
  // The system stops reading a path at its first NUL: what follows could hide a ".."
  // from the checks, so any NUL refuses the item.
  for (const std::wstring& item :
       {std::wstring(L"..\0x", 4), std::wstring(L"a\\..\0\\b", 7), std::wstring(L"a\0", 2)}) {
    std::wstring safe = L"untouched";
    EXPECT_FALSE(unpack::SafeItemPath(item, &safe)) << item.size();
    EXPECT_EQ(safe, L"untouched");
  }
}

TEST(UnpackItemPaths, ItemWithoutPathIsNamedAfterTheArchive) {
  const struct {
    const wchar_t* archive;
    const wchar_t* name;
  } cases[] = {
      {L"D:\\dl\\pkg.7z", L"pkg"},
      {L"D:/dl/marvane.cache", L"marvane"},
      {L"D:\\dl\\pkg.tar.7z", L"pkg.tar"},
      {L"D:\\dl.d\\noext", L"noext"},
      {L"pkg.7z", L"pkg"},
      {L"", L"[Content]"},
  };
  for (const auto& c : cases) EXPECT_EQ(unpack::DefaultItemName(c.archive), c.name) << c.archive;
}

TEST(UnpackItemPaths, OutputFolderGetsExactlyOneTrailingSeparator) {
  EXPECT_EQ(unpack::WithTrailingSeparator(L"D:\\game\\marvane"), L"D:\\game\\marvane\\");
  EXPECT_EQ(unpack::WithTrailingSeparator(L"D:\\game\\marvane\\"), L"D:\\game\\marvane\\");
  EXPECT_EQ(unpack::WithTrailingSeparator(L"D:/game/marvane/"), L"D:/game/marvane/");
  // The fallback install path doubles a separator inside the folder: passed on unchanged.
  EXPECT_EQ(unpack::WithTrailingSeparator(L"C:\\x\\\\marvane"), L"C:\\x\\\\marvane\\");
}

TEST(UnpackItemPaths, LastComponentAndParentSplitAtEitherSeparator) {
  EXPECT_EQ(unpack::LastPathComponent(L"D:\\out\\a/b\\c.txt"), L"c.txt");
  EXPECT_EQ(unpack::LastPathComponent(L"c.txt"), L"c.txt");
  EXPECT_EQ(unpack::ParentFolderOf(L"D:\\dl/pkg.7z.001"), L"D:\\dl/");
  EXPECT_EQ(unpack::ParentFolderOf(L"pkg.7z"), L"");
}

TEST(UnpackItemAttributes, PosixModeBitsAreNotGivenToWindows) {
  const struct {
    std::uint32_t stored;
    std::uint32_t windows;
  } cases[] = {
      {0x00000021, 0x00000021},  // archive + read-only, stored on Windows
      {0x00000010, 0x00000010},  // folder
      {0x81A48020, 0x00000020},  // -rw-r--r-- from a POSIX archiver
      {0x81248021, 0x00000021},  // -r--r--r--: read-only survives
      {0x41ED8010, 0x00000010},  // drwxr-xr-x
  };
  for (const auto& c : cases) EXPECT_EQ(unpack::WindowsAttributes(c.stored), c.windows) << c.stored;
}

TEST(UnpackProgressRatio, ShareOfTotalAndZeroBeforeAnyTotal) {
  EXPECT_EQ(unpack::ProgressRatio(0, 0), 0.0);
  EXPECT_EQ(unpack::ProgressRatio(5, 0), 0.0);
  EXPECT_EQ(unpack::ProgressRatio(50, 200), 0.25);
  EXPECT_EQ(unpack::ProgressRatio(200, 200), 1.0);
  // Sizes beyond 32 bits (a multi-gigabyte package) keep their precision.
  EXPECT_DOUBLE_EQ(unpack::ProgressRatio(3ull << 32, 4ull << 32), 0.75);
}

}  // namespace
