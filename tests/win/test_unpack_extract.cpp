// The extraction layer on real 7-Zip archives made by Debian's 7-Zip for this run
// (unpack_driver.py): what lands in the output folder, and the text of every failure.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "debug_output_listener.h"
#include "platform/text_encoding.h"
#include "unpack/seven_zip_library.h"
#include "unpack/unpack_error.h"
#include "unpack/archive_extractor.h"
#include "unpack_test_support.h"

namespace {

using unpack_test::Fixture;
using unpack_test::ScratchFolder;

// Extracts `archive` into `output` and returns the failure text ("" on success; an empty
// UnpackError text comes back as "<empty UnpackError>").
std::string ExtractFailure(const std::wstring& archive, const std::wstring& output,
                           std::vector<std::wstring>* files = nullptr) {
  unpack::SevenZipLibrary library(unpack_test::LibraryPath());
  unpack::ArchiveExtractor extractor(library, unpack::ArchiveFormats::SevenZip);
  if (files) extractor.setFileCallback([files](std::wstring name) { files->push_back(name); });
  try {
    extractor.extract(archive, output);
    return "";
  } catch (const unpack::UnpackError& e) {
    return *e.what() ? e.what() : "<empty UnpackError>";
  }
}

std::string Utf8(const std::wstring& text) { return platform::WideToUtf8(text).Bytes(); }

TEST(UnpackExtract, NestedFoldersEmptyFolderAndTopLevelFiles) {
  ScratchFolder out;
  // The output folder does not exist yet: the first item is written at its top.
  const std::wstring target = out / L"marvane";
  std::vector<std::wstring> files;
  ASSERT_EQ(ExtractFailure(Fixture(L"nested.7z"), target, &files), "");

  EXPECT_EQ(unpack_test::FileBytes(target + L"\\top.txt"), "top\n");
  EXPECT_EQ(unpack_test::FileBytes(target + L"\\a\\d.txt"), "d\n");
  EXPECT_EQ(unpack_test::FileBytes(target + L"\\a\\b\\c.txt"), "c\n");
  EXPECT_TRUE(unpack_test::IsFolder(target + L"\\empty"));
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::wstring>{L"c.txt", L"d.txt", L"top.txt"}));
}

TEST(UnpackExtract, ChineseItemNames) {
  ScratchFolder out;
  // Wine stores file names through the Unix locale; without a UTF-8 one (zh_CN.UTF-8 not
  // generated on the machine) no program under it can make such a file. The project's
  // set-up generates it, so its absence is a failure of the machine, said as such.
  ASSERT_TRUE(::CreateDirectoryW((out / L"\u63a2\u6d4b").c_str(), nullptr))
      << "this Wine session cannot store Chinese file names: is the zh_CN.UTF-8 locale "
         "generated (scripts/install-packages.sh)?";
  std::vector<std::wstring> files;
  ASSERT_EQ(ExtractFailure(Fixture(L"chinese.7z"), out.path(), &files), "");
  EXPECT_EQ(unpack_test::FileBytes(out / L"\u8d44\u6e90\\\u8bf4\u660e.txt"), "cn\n");
  EXPECT_EQ(files, std::vector<std::wstring>{L"\u8bf4\u660e.txt"});
}

TEST(UnpackExtract, ModificationTimeComesFromTheArchive) {
  ScratchFolder out;
  ASSERT_EQ(ExtractFailure(Fixture(L"nested.7z"), out.path()), "");
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(::GetFileAttributesExW((out / L"top.txt").c_str(), GetFileExInfoStandard, &data));
  SYSTEMTIME time;
  ::FileTimeToSystemTime(&data.ftLastWriteTime, &time);
  // The driver stamps every fixture file 2021-07-26 12:00:00 UTC.
  EXPECT_EQ(time.wYear, 2021);
  EXPECT_EQ(time.wMonth, 7);
  EXPECT_EQ(time.wDay, 26);
  EXPECT_EQ(time.wHour, 12);
}

TEST(UnpackExtract, OutputFolderSeparatorsAreKept) {
  // A trailing separator is not doubled, a doubled one inside the folder is passed on.
  for (const wchar_t* suffix : {L"\\", L"/", L""}) {
    ScratchFolder out;
    ASSERT_EQ(ExtractFailure(Fixture(L"nested.7z"), out.path() + L"\\\\x" + suffix), "");
    EXPECT_EQ(unpack_test::FileBytes(out / L"x\\a\\d.txt"), "d\n") << suffix;
  }
}

TEST(UnpackExtract, EntryWithoutPathIsNamedAfterTheArchive) {
  ScratchFolder out;
  std::vector<std::wstring> files;
  ASSERT_EQ(ExtractFailure(Fixture(L"pkg.7z"), out.path(), &files), "");
  EXPECT_EQ(unpack_test::FileBytes(out / L"pkg"), "from standard input\n");
  EXPECT_EQ(files, std::vector<std::wstring>{L"pkg"});
}

TEST(UnpackExtract, ReadOnlyFilesAreReplacedAndGetTheArchivedAttributes) {
  ScratchFolder out;
  for (const wchar_t* name : {L"ro.txt", L"rw.txt"}) {
    unpack_test::WriteBytes(out / name, "old");
    ::SetFileAttributesW((out / name).c_str(), FILE_ATTRIBUTE_READONLY);
  }
  unpack_test::WriteBytes(out / L"unrelated.txt", "stays");

  ASSERT_EQ(ExtractFailure(Fixture(L"attributes.7z"), out.path()), "");
  EXPECT_EQ(unpack_test::FileBytes(out / L"ro.txt"), "read-only in the archive\n");
  EXPECT_EQ(unpack_test::FileBytes(out / L"rw.txt"), "writable in the archive\n");
  EXPECT_TRUE(unpack_test::Attributes(out / L"ro.txt") & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(unpack_test::Attributes(out / L"rw.txt") & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(unpack_test::FileBytes(out / L"unrelated.txt"), "stays");
}

// A scanner holding the old file (no delete sharing) for a moment: the new file is
// written beside it and moved over it once the holder lets go; a folder in the way is no
// such moment and stops the extraction at once.
TEST(UnpackExtract, AHeldFileIsWaitedForAndAFolderInTheWayStopsAtOnce) {
  test_support::DebugOutputListener listener;
  ASSERT_TRUE(listener.IsListening());
  ScratchFolder out;
  const std::wstring locked = out / L"locked.txt";
  unpack_test::WriteBytes(locked, "in use");
  HANDLE holder = ::CreateFileW(locked.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  std::thread release([&] {
    // Lets go once the extraction has said that it waits.
    listener.WaitForPrefix(platform::DisplayText(locked).Bytes() + " is held by another program",
                           20000);
    ::CloseHandle(holder);
  });
  EXPECT_EQ(ExtractFailure(Fixture(L"locked.7z"), out.path()), "");
  release.join();
  EXPECT_EQ(unpack_test::FileBytes(locked), "from the archive\n");
  EXPECT_FALSE(unpack_test::Exists(locked + L".quav-new"));
  EXPECT_TRUE(listener.WaitForPrefix(
      platform::DisplayText(locked).Bytes() + " is free again after ", 2000));

  ScratchFolder blocked;
  ASSERT_TRUE(::CreateDirectoryW((blocked / L"locked.txt").c_str(), nullptr));
  EXPECT_EQ(ExtractFailure(Fixture(L"locked.7z"), blocked.path()),
            "Cannot delete output file " + Utf8(blocked / L"locked.txt"));
  EXPECT_FALSE(unpack_test::Exists(blocked / L"locked.txt.quav-new"));
}

// What a failure says about the archive decides whether it is thrown away: only the
// library's own verdict on the data does.
TEST(UnpackExtract, OnlyTheLibrarysVerdictCondemnsTheArchive) {
  using unpack::FailureKind;
  ScratchFolder out;
  ScratchFolder blocked;
  ASSERT_TRUE(::CreateDirectoryW((blocked / L"data.bin").c_str(), nullptr));
  const struct {
    std::wstring archive;
    std::wstring output;
    FailureKind kind;
  } cases[] = {
      {Fixture(L"crc_mismatch.7z"), out / L"a", FailureKind::kDamagedArchive},
      {Fixture(L"garbage.7z"), out / L"b", FailureKind::kDamagedArchive},
      {Fixture(L"truncated.7z"), out / L"c", FailureKind::kDamagedArchive},
      {Fixture(L"dotdot.7z"), out / L"d", FailureKind::kDamagedArchive},
      {out / L"nowhere.7z", out / L"e", FailureKind::kTryAgain},
      {Fixture(L"crc_mismatch.7z"), blocked.path(), FailureKind::kCannotWrite},
  };
  for (const auto& c : cases) {
    unpack::SevenZipLibrary library(unpack_test::LibraryPath());
    unpack::ArchiveExtractor extractor(library, unpack::ArchiveFormats::SevenZip);
    try {
      extractor.extract(c.archive, c.output);
      ADD_FAILURE() << "extracted " << Utf8(c.archive);
    } catch (const unpack::UnpackError& e) {
      EXPECT_EQ(e.Kind(), c.kind) << Utf8(c.archive) << ": " << e.what();
    }
  }
}

// Under a long install path a game's deep asset folders pass the classic path limit.
TEST(UnpackExtract, ItemPathsPastTheClassicLimitAreWritten) {
  ScratchFolder out;
  const std::wstring target = out / L"marvane";
  ASSERT_EQ(ExtractFailure(Fixture(L"long_path.7z"), target), "");
  const std::wstring deep = target + L"\\" + std::wstring(95, L'f') + L"\\" +
                            std::wstring(95, L'g') + L"\\" + std::wstring(95, L'h') + L"\\deep.txt";
  ASSERT_GT(deep.size(), 300u);
  EXPECT_EQ(unpack_test::FileBytes(L"\\\\?\\" + deep), "deep\n");
}

TEST(UnpackExtract, FilesThatAreNotSevenZipArchivesAreRejected) {
  for (const wchar_t* name : {L"package.zip", L"garbage.7z", L"truncated.7z", L"empty.7z"}) {
    ScratchFolder out;
    const std::wstring archive = Fixture(name);
    EXPECT_EQ(ExtractFailure(archive, out / L"marvane"),
              "Cannot open archive '" + Utf8(archive) + "'")
        << Utf8(name);
    EXPECT_FALSE(unpack_test::Exists(out / L"marvane")) << Utf8(name);
  }
}

TEST(UnpackExtract, AFileWhereTheOutputFolderMustBeStopsWithTheItemsPath) {
  ScratchFolder out;
  unpack_test::WriteBytes(out / L"x", "a file, not a folder");
  EXPECT_EQ(ExtractFailure(Fixture(L"pkg.7z"), out / L"x"),
            "Cannot open output file " + Utf8(out / L"x\\pkg"));
}

TEST(UnpackExtract, MissingArchiveFile) {
  ScratchFolder out;
  const std::wstring archive = out / L"nowhere.7z";
  EXPECT_EQ(ExtractFailure(archive, out.path()),
            "Cannot open archive file '" + Utf8(archive) + "'");
}

TEST(UnpackExtract, EncryptedDataNeedsAPasswordAndEarlierItemsStay) {
  ScratchFolder out;
  EXPECT_EQ(ExtractFailure(Fixture(L"encrypted_data.7z"), out.path()), "Password is not defined");
  EXPECT_EQ(unpack_test::FileBytes(out / L"first.txt"), "plain\n");
}

TEST(UnpackExtract, EncryptedHeadersCannotBeOpened) {
  ScratchFolder out;
  const std::wstring archive = Fixture(L"encrypted_headers.7z");
  EXPECT_EQ(ExtractFailure(archive, out.path()), "Cannot open archive '" + Utf8(archive) + "'");
}

TEST(UnpackExtract, DamagedItemDataIsReportedByItsResult) {
  ScratchFolder out;
  EXPECT_EQ(ExtractFailure(Fixture(L"crc_mismatch.7z"), out.path()), "CRC Failed");
}

TEST(UnpackExtract, ItemPathsLeavingTheOutputFolderAreRefused) {
  // Item paths as stored by 7-Zip's -spf switch and by renaming items.
  const struct {
    const wchar_t* archive;
    std::wstring item;
  } cases[] = {
      {L"dotdot.7z", L"..\\evil.txt"},       {L"dotdot_nested.7z", L"a\\..\\..\\evil.txt"},
      {L"absolute.7z", L"<absolute>"},       {L"drive.7z", L"C:\\evil.txt"},
      {L"drive_relative.7z", L"C:evil.txt"}, {L"unc.7z", L"\\\\server\\share\\evil.txt"},
  };
  for (const auto& c : cases) {
    ScratchFolder out;
    const std::wstring target = out / L"game\\marvane";
    const std::string failure = ExtractFailure(Fixture(c.archive), target);
    const std::string prefix = "Item path points outside the output folder: ";
    ASSERT_EQ(failure.substr(0, prefix.size()), prefix) << Utf8(c.archive);
    if (c.item == L"<absolute>") {
      EXPECT_EQ(failure.substr(prefix.size(), 1), "\\") << failure;
    } else {
      EXPECT_EQ(failure, prefix + Utf8(c.item));
    }
    EXPECT_FALSE(unpack_test::Exists(out / L"game\\evil.txt")) << Utf8(c.archive);
    EXPECT_FALSE(unpack_test::Exists(out / L"evil.txt")) << Utf8(c.archive);
    EXPECT_FALSE(unpack_test::Exists(L"C:\\evil.txt")) << Utf8(c.archive);
    // The item before the bad one was written where it belongs.
    EXPECT_EQ(unpack_test::FileBytes(target + L"\\safe.txt"), "safe\n") << Utf8(c.archive);
  }
  // The -spf archive named a real file the driver removed afterwards: still absent.
  EXPECT_FALSE(unpack_test::Exists(Fixture(L"spf\\evil.txt")));
}

TEST(UnpackExtract, ArchivePathGoesToTheDebuggerAndMissingLocaleIsLogged) {
  test_support::DebugOutputListener listener;
  ASSERT_TRUE(listener.IsListening());
  ScratchFolder out;
  const std::wstring archive = Fixture(L"nested.7z");
  ASSERT_EQ(ExtractFailure(archive, out.path()), "");
  EXPECT_TRUE(listener.WaitFor(platform::DisplayText(archive).Bytes(), 2000));
  // This runtime knows no "zh_CN.utf8": the extraction above went on without it.
  EXPECT_TRUE(listener.WaitFor("Locale zh_CN.utf8 is not available, unpacking without it", 2000));
}

TEST(UnpackLibrary, LoadFailuresCarryTheSystemCode) {
  ScratchFolder folder;
  unpack_test::WriteBytes(folder / L"damaged.dll", "MZ this is not a library");
  unpack_test::WriteBytes(folder / L"cut.dll", unpack_test::LibraryResourceBytes().substr(0, 4096));
  wchar_t system[MAX_PATH];
  ::GetSystemDirectoryW(system, MAX_PATH);
  const struct {
    std::wstring path;
    const char* text;
  } cases[] = {
      {folder / L"missing.dll", "Cannot load 7-zip library (error 126)"},
      {folder / L"damaged.dll", "Cannot load 7-zip library (error 193)"},
      {folder / L"cut.dll", "Cannot load 7-zip library (error 193)"},
      {std::wstring(system) + L"\\version.dll", "Cannot get CreateObject (error 127)"},
  };
  for (const auto& c : cases) {
    try {
      unpack::SevenZipLibrary library(c.path);
      ADD_FAILURE() << "loaded " << Utf8(c.path);
    } catch (const unpack::UnpackError& e) {
      EXPECT_STREQ(e.what(), c.text) << Utf8(c.path);
    }
  }
}

}  // namespace
