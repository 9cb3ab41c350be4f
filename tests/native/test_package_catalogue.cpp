// The package's catalogue as the launcher keeps it, and what it tells about the game on
// disk: the quick check (sizes), the full check (CRC-32 of every byte) and the room an
// install needs.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "app/install_check.h"
#include "state_test_support.h"
#include "unpack/catalogue.h"

namespace {

using state_test::TempDir;
using state_test::U;
using state_test::W;

std::uint32_t Crc(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

unpack::Catalogue Sample() {
  unpack::Catalogue catalogue;
  catalogue.origin = {"https://cdn.example/full.7z?t=1", 123456789012ull, "1765432100"};
  catalogue.items = {
      {L"Game.exe", 12, Crc("twelve bytes"), true, false, 0},
      {L"data", 0, 0, false, true, 1},
      {L"data\\\x6570\x636e.pak", 8, Crc("8 bytes!"), true, false, 2},
      {L"data\\empty.txt", 0, 0, false, false, 3},  // no CRC stored
  };
  return catalogue;
}

TEST(PackageCatalogue, KeptTextReadsBackAsWritten) {
  const unpack::Catalogue sample = Sample();
  const std::string text = unpack::FormatCatalogue(sample);
  unpack::Catalogue read;
  ASSERT_TRUE(unpack::ParseCatalogue(text, &read)) << text;
  EXPECT_EQ(read.origin, sample.origin);
  ASSERT_EQ(read.items.size(), sample.items.size());
  for (std::size_t i = 0; i < read.items.size(); ++i) {
    const unpack::CatalogueItem& a = read.items[i];
    const unpack::CatalogueItem& b = sample.items[i];
    EXPECT_EQ(std::make_tuple(U(a.path), a.size, a.crc, a.hasCrc, a.isFolder),
              std::make_tuple(U(b.path), b.size, b.crc, b.hasCrc, b.isFolder));
  }
  EXPECT_EQ(read.UnpackedSize(), 20u);
  ASSERT_NE(read.Find(L"data\\\x6570\x636e.pak"), nullptr);
  EXPECT_EQ(read.Find(L"DATA\\empty.txt"), nullptr);
}

// Anything the launcher did not write is refused, and the package's catalogue is read
// again: a damaged file must never send a repair outside the game folder.
TEST(PackageCatalogue, AnythingElseIsRefused) {
  const std::string good = unpack::FormatCatalogue(Sample());
  const std::string head = good.substr(0, good.find("file\t"));
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() - 3)},
      {"another format", "Marvane package catalogue 2" + good.substr(good.find('\n'))},
      {"no link", "Marvane package catalogue 1\nlink\t\nsize\t1\ndate\t\n"},
      {"size not a number", "Marvane package catalogue 1\nlink\tx\nsize\t1e3\ndate\t\n"},
      {"size too large",
       "Marvane package catalogue 1\nlink\tx\nsize\t99999999999999999999\ndate\t\n"},
      {"origin out of order", "Marvane package catalogue 1\nsize\t1\nlink\tx\ndate\t\n"},
      {"parent folder", head + "file\t1\t-\tdata\\..\\..\\evil.dll\n"},
      {"rooted path", head + "file\t1\t-\t\\Windows\\evil.dll\n"},
      {"drive letter", head + "file\t1\t-\tC:evil.dll\n"},
      {"control character", head + "file\t1\t-\tda\x01ta\n"},
      {"bad crc", head + "file\t1\t12345\tGame.exe\n"},
      {"upper-case crc", head + "file\t1\tABCDEF01\tGame.exe\n"},
      {"unknown line", head + "link\tx\n"},
      {"not UTF-8", head + "file\t1\t-\t\xff\xfe\n"},
  };
  for (const auto& c : cases) {
    unpack::Catalogue read;
    EXPECT_FALSE(unpack::ParseCatalogue(c.text, &read)) << c.name;
  }
}

// The game on disk against the catalogue: the quick check finds only what is missing (a
// file the game changed is its own); the full check also another size and a changed byte,
// each with why; files the catalogue does not name are left out of both.
TEST(InstallCheck, QuickAndFullChecks) {
  TempDir dir;
  state::MachineLocalSystem files;
  const std::string game = dir.Path() + "/marvane";
  ASSERT_TRUE(files.MakeDirectory(W(game)));
  ASSERT_TRUE(files.MakeDirectory(W(game + "/data")));
  const auto put = [&](const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(files.WriteFileFlushed(W(game + "/" + name), bytes));
  };
  put("Game.exe", "twelve bytez");  // one byte changed
  put("data/empty.txt", "");
  put("data/player.ini", "not the package's");
  unpack::Catalogue catalogue = Sample();
  std::vector<double> told;
  const auto progress = [&](double fraction) { told.push_back(fraction); };
  const auto described = [](const std::vector<app::DamagedFile>& damaged) {
    std::vector<std::string> texts;
    for (const app::DamagedFile& file : damaged) {
      texts.push_back(U(file.path) + ": " + app::DamageText(file).Bytes());
    }
    return texts;
  };
  const std::string pak = "data\\\xe6\x95\xb0\xe6\x8d\xae.pak";

  EXPECT_EQ(described(app::FindMissingFiles(catalogue, W(game), files)),
            std::vector<std::string>{pak + ": missing"});
  EXPECT_EQ(described(app::FindChangedFiles(catalogue, W(game), files, progress)),
            (std::vector<std::string>{"Game.exe: its content differs from the package",
                                      pak + ": missing"}));
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back(), 1.0);

  put("Game.exe", "twelve bytes");
  put("data/\xe6\x95\xb0\xe6\x8d\xae.pak", "8 bytes!");
  EXPECT_TRUE(app::FindChangedFiles(catalogue, W(game), files, progress).empty());
  put("data/\xe6\x95\xb0\xe6\x8d\xae.pak", "8 bytes!!");  // grown by the game
  EXPECT_TRUE(app::FindMissingFiles(catalogue, W(game), files).empty());
  EXPECT_EQ(described(app::FindChangedFiles(catalogue, W(game), files, nullptr)),
            std::vector<std::string>{pak + ": 9 bytes instead of 8"});
  // A folder where a file must be is no file.
  ASSERT_TRUE(files.RemoveFile(W(game + "/Game.exe")));
  ASSERT_TRUE(files.MakeDirectory(W(game + "/Game.exe")));
  EXPECT_EQ(described(app::FindMissingFiles(catalogue, W(game), files)),
            std::vector<std::string>{"Game.exe: missing"});
}

// A package is the same package when its size and server date are: CDN links carry a
// token that changes with every query of the platform.
TEST(PackageCatalogue, SamePackageWhateverTheLinksQuery) {
  const unpack::PackageOrigin kept = {"https://cdn.example/full.7z?t=1", 100, "1765432100"};
  const struct {
    unpack::PackageOrigin now;
    bool same;
  } cases[] = {
      {{"https://cdn.example/full.7z?t=1", 100, "1765432100"}, true},
      {{"https://cdn.example/full.7z?t=2&e=9", 100, "1765432100"}, true},
      {{"https://cdn.example/full.7z?t=1", 101, "1765432100"}, false},
      {{"https://cdn.example/full.7z?t=1", 100, "1765432199"}, false},
      {{"https://cdn.example/full.7z?t=1", 100, ""}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unpack::SamePackage(kept, c.now), c.same) << c.now.link << " " << c.now.date;
  }
  // Without dates, only the same size at the same link, its query aside.
  const unpack::PackageOrigin undated = {"https://cdn.example/full.7z?t=1", 100, ""};
  EXPECT_TRUE(unpack::SamePackage(undated, {"https://cdn.example/full.7z?t=3", 100, ""}));
  EXPECT_FALSE(unpack::SamePackage(undated, {"https://cdn.example/other.7z?t=1", 100, ""}));
}

// The room an install needs at its peak: the archive less its part on disk, plus what
// each file adds to the one it replaces, plus the largest file replaced (the new one is
// written beside it before it takes its place).
TEST(InstallCheck, RoomNeeded) {
  TempDir dir;
  state::MachineLocalSystem files;
  const std::string game = dir.Path() + "/marvane";
  unpack::Catalogue catalogue = Sample();
  catalogue.origin.size = 1000;
  EXPECT_EQ(app::RoomNeeded(catalogue, 0, W(game), files), 1020u);
  EXPECT_EQ(app::RoomNeeded(catalogue, 400, W(game), files), 620u);
  EXPECT_EQ(app::RoomNeeded(catalogue, 1500, W(game), files), 1020u);  // started over
  ASSERT_TRUE(files.MakeDirectory(W(game)));
  // An old Game.exe of 100 bytes: replacing it needs no more room once done, but its
  // 12-byte successor is written beside it first.
  ASSERT_TRUE(files.WriteFileFlushed(W(game + "/Game.exe"), std::string(100, 'x')));
  EXPECT_EQ(app::RoomNeeded(catalogue, 1000, W(game), files), 8u + 100u);
  // An old file smaller than its successor: what it grows by, and the old file beside.
  ASSERT_TRUE(files.WriteFileFlushed(W(game + "/Game.exe"), std::string(2, 'x')));
  EXPECT_EQ(app::RoomNeeded(catalogue, 1000, W(game), files), 10u + 8u + 2u);
}

}  // namespace
