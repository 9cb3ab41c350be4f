// The skin package reader against archives from a real ZIP writer and against archives
// built here (and then damaged) with zlib, plus the loader texts of ReadSkinFile and the
// images windows share from an open package.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "ui/paint_core.h"
#include "ui/skin_files.h"
#include "ui/zip_archive.h"

namespace ui {
namespace {

using Bytes = std::vector<unsigned char>;

// Written by Python's zipfile to a pipe, so every entry has a data descriptor and zero
// sizes in its local header; the archive comment contains an end-record signature.
// Entries: "Skin.XML" (deflated), "tiny.txt" = "ab" (stored), "img/empty.png" (empty).
const unsigned char kStreamedArchive[] = {
    0x50, 0x4b, 0x03, 0x04, 0x14, 0x00, 0x08, 0x00, 0x08, 0x00, 0x00, 0x00, 0x21, 0x58, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x53, 0x6b,
    0x69, 0x6e, 0x2e, 0x58, 0x4d, 0x4c, 0xb3, 0x09, 0xcf, 0xcc, 0x4b, 0xc9, 0x2f, 0x57, 0x28, 0xce,
    0xac, 0x4a, 0xb5, 0x55, 0xb2, 0x30, 0x30, 0xd0, 0x31, 0x31, 0x30, 0x50, 0xb2, 0xe3, 0x52, 0x50,
    0xb0, 0x71, 0xcb, 0xcf, 0x2b, 0x51, 0xc8, 0x4c, 0xb1, 0x55, 0x32, 0x54, 0x52, 0xd0, 0x47, 0x15,
    0x31, 0xc2, 0x10, 0x31, 0x06, 0x8b, 0xd8, 0xe8, 0x43, 0x8c, 0xb3, 0xe3, 0x02, 0x00, 0x50, 0x4b,
    0x07, 0x08, 0xf0, 0xb2, 0x21, 0xb9, 0x38, 0x00, 0x00, 0x00, 0x58, 0x00, 0x00, 0x00, 0x50, 0x4b,
    0x03, 0x04, 0x14, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0x58, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x74, 0x69, 0x6e, 0x79,
    0x2e, 0x74, 0x78, 0x74, 0x61, 0x62, 0x50, 0x4b, 0x07, 0x08, 0x6d, 0x48, 0x83, 0x9e, 0x02, 0x00,
    0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x50, 0x4b, 0x03, 0x04, 0x14, 0x00, 0x08, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x21, 0x58, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x0d, 0x00, 0x00, 0x00, 0x69, 0x6d, 0x67, 0x2f, 0x65, 0x6d, 0x70, 0x74, 0x79, 0x2e, 0x70, 0x6e,
    0x67, 0x50, 0x4b, 0x07, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x50, 0x4b, 0x01, 0x02, 0x14, 0x03, 0x14, 0x00, 0x08, 0x00, 0x08, 0x00, 0x00, 0x00, 0x21,
    0x58, 0xf0, 0xb2, 0x21, 0xb9, 0x38, 0x00, 0x00, 0x00, 0x58, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x53,
    0x6b, 0x69, 0x6e, 0x2e, 0x58, 0x4d, 0x4c, 0x50, 0x4b, 0x01, 0x02, 0x14, 0x03, 0x14, 0x00, 0x08,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0x58, 0x6d, 0x48, 0x83, 0x9e, 0x02, 0x00, 0x00, 0x00, 0x02,
    0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80,
    0x01, 0x6e, 0x00, 0x00, 0x00, 0x74, 0x69, 0x6e, 0x79, 0x2e, 0x74, 0x78, 0x74, 0x50, 0x4b, 0x01,
    0x02, 0x14, 0x03, 0x14, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0x58, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0d, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x01, 0xa6, 0x00, 0x00, 0x00, 0x69, 0x6d, 0x67, 0x2f, 0x65,
    0x6d, 0x70, 0x74, 0x79, 0x2e, 0x70, 0x6e, 0x67, 0x50, 0x4b, 0x05, 0x06, 0x00, 0x00, 0x00, 0x00,
    0x03, 0x00, 0x03, 0x00, 0xa7, 0x00, 0x00, 0x00, 0xe1, 0x00, 0x00, 0x00, 0x15, 0x00, 0x74, 0x68,
    0x65, 0x20, 0x63, 0x6f, 0x6d, 0x6d, 0x65, 0x6e, 0x74, 0x20, 0x50, 0x4b, 0x05, 0x06, 0x20, 0x65,
    0x6e, 0x64, 0x73,
};

// What the deflated "Skin.XML" entry of kStreamedArchive must inflate to, byte for byte.
const char kStreamedSkin[] =
    "<Window size=\"800,400\">\n  <Font id=\"1\" />\n  <Font id=\"2\" />\n"
    "  <Font id=\"3\" />\n</Window>\n";

// Copies the bytes unchanged, so EXPECT_EQ can compare with text literals and print readable text;
// an empty vector gives "".
std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A minimal ZIP writer; it records where each piece went so that tests can damage it.
struct BuiltZip {
  // The whole archive, which tests may damage in place before opening it.
  Bytes bytes;
  // Byte offsets into bytes, one per input and in input order: each entry's local header, its
  // payload, and its central directory record. Tests add ZIP field offsets to these, such as +16
  // for the CRC, +20 compressed size, +24 size and +42 local header offset in a central record.
  std::vector<size_t> localHeader, data, centralRecord;
  // Offset of the end record; +10 is its total entry count, +16 the directory offset and +20 the
  // comment length.
  size_t endRecord = 0;

  // Overwrites two existing bytes, low byte first; it never grows the buffer, so at + 1 must lie
  // inside it.
  void Put16(size_t at, std::uint16_t v) {
    bytes[at] = v & 0xFF;
    bytes[at + 1] = v >> 8;
  }
  // Little-endian: 0x12345678 is written as 78 56 34 12.
  void Put32(size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = (v >> (8 * i)) & 0xFF;
  }
};

// content is the uncompressed text; deflate chooses method 8 (deflate) over 0 (stored).
struct ZipInput {
  std::string name;
  std::string content;
  bool deflate;
};

// ZIP method 8 keeps a raw deflate stream, so the negative window bits leave out zlib's header and
// trailer. The output is sized by deflateBound, so one Z_FINISH call finishes it; it is then cut
// to total_out.
std::string Deflate(const std::string& in) {
  z_stream s{};
  // EXPECT rather than ASSERT because a function that returns a value can't use ASSERT; a failure
  // is recorded and the run goes on.
  EXPECT_EQ(deflateInit2(&s, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&s, in.size()), '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = reinterpret_cast<Bytef*>(&out[0]);
  s.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// Writes every entry's local header and payload, then the central directory, then the end record
// with the comment. Flags are 0, so there are no data descriptors, and every local header already
// holds the CRC and both sizes, unlike kStreamedArchive. The comment length written matches the
// comment, so a non-empty comment still gives a well-formed archive.
BuiltZip BuildZip(const std::vector<ZipInput>& inputs, const std::string& comment = "") {
  BuiltZip zip;
  Bytes& b = zip.bytes;
  // Takes a 32-bit value but appends only its low 16 bits, low byte first.
  auto put16 = [&b](std::uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
  };
  // Low half first, so the four bytes come out little-endian.
  auto put32 = [&](std::uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  auto putText = [&b](const std::string& s) { b.insert(b.end(), s.begin(), s.end()); };
  struct Stored {
    // For a stored entry compressed equals size; for a deflated one compressed is the payload's
    // length.
    std::uint32_t crc, compressed, size;
  };
  std::vector<Stored> stored;
  for (const ZipInput& in : inputs) {
    const std::string payload = in.deflate ? Deflate(in.content) : in.content;
    // The CRC covers the uncompressed content, not the payload, as ZIP requires.
    const Stored st{
        static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(in.content.data()),
                                         static_cast<uInt>(in.content.size()))),
        static_cast<std::uint32_t>(payload.size()), static_cast<std::uint32_t>(in.content.size())};
    stored.push_back(st);
    zip.localHeader.push_back(b.size());
    put32(0x04034b50);
    // Version needed 20, flags 0, the method, then a zero time and date.
    put16(20), put16(0), put16(in.deflate ? 8 : 0), put16(0), put16(0);
    put32(st.crc), put32(st.compressed), put32(st.size);
    // The extra field length is 0, so the payload starts right after the name, at the header's
    // offset + 30 + the name's length.
    put16(static_cast<std::uint32_t>(in.name.size())), put16(0);
    putText(in.name);
    zip.data.push_back(b.size());
    putText(payload);
  }
  // Where the central directory begins; the end record stores this offset and the directory's
  // size.
  const size_t directory = b.size();
  for (size_t i = 0; i < inputs.size(); ++i) {
    zip.centralRecord.push_back(b.size());
    put32(0x02014b50);
    // Version made by, version needed, flags, method, time, date.
    put16(20), put16(20), put16(0), put16(inputs[i].deflate ? 8 : 0), put16(0), put16(0);
    put32(stored[i].crc), put32(stored[i].compressed), put32(stored[i].size);
    put16(static_cast<std::uint32_t>(inputs[i].name.size())), put16(0), put16(0);
    // Disk number, internal and external attributes, all zero.
    put16(0), put16(0), put32(0);
    // Points the record back at the entry's local header.
    put32(static_cast<std::uint32_t>(zip.localHeader[i]));
    putText(inputs[i].name);
  }
  zip.endRecord = b.size();
  put32(0x06054b50);
  put16(0), put16(0);
  // The entry count goes in twice: entries on this disk and entries in total.
  put16(static_cast<std::uint32_t>(inputs.size())),
      put16(static_cast<std::uint32_t>(inputs.size()));
  // Directory size is the distance from its start to the end record; for example, one entry named
  // "a.txt" gives 46 + 5 = 51.
  put32(static_cast<std::uint32_t>(zip.endRecord - directory));
  put32(static_cast<std::uint32_t>(directory));
  put16(static_cast<std::uint32_t>(comment.size()));
  putText(comment);
  return zip;
}

// The names are asked in another case and with a backslash, so lookup is tested too; the empty
// entry must read as kOk with no bytes.
TEST(ZipArchiveTest, ReadsStreamedArchiveFromRealWriter) {
  CZipArchive zip;
  ASSERT_TRUE(zip.Open(Bytes(std::begin(kStreamedArchive), std::end(kStreamedArchive))));
  Bytes out;
  EXPECT_EQ(zip.Read(L"skin.xml", out), ZipReadResult::kOk);
  EXPECT_EQ(AsText(out), kStreamedSkin);
  EXPECT_EQ(zip.Read(L"TINY.txt", out), ZipReadResult::kOk);
  EXPECT_EQ(AsText(out), "ab");
  EXPECT_EQ(zip.Read(L"img\\empty.png", out), ZipReadResult::kOk);
  EXPECT_TRUE(out.empty());
}

// A stored name of 255 characters is found but one of 256 is not, although both are in the
// archive. A trailing space, a leading slash, a bare prefix or an empty name must not match, so
// matching is exact apart from letter case and the kind of slash.
TEST(ZipArchiveTest, LooksUpNamesCaseInsensitivelyWithEitherSlash) {
  const std::string longest(255, 'n');
  const std::string tooLong(256, 'n');
  const BuiltZip built = BuildZip({{"skin.xml", "<Window/>", true},
                                   {"images/Back Ground.png", "png", false},
                                   {longest, "255", false},
                                   {tooLong, "256", false}});
  CZipArchive zip;
  ASSERT_TRUE(zip.Open(built.bytes));

  const struct {
    std::wstring request;
    bool found;
    std::string content;
  } cases[] = {
      {L"skin.xml", true, "<Window/>"},
      {L"SKIN.XML", true, "<Window/>"},
      {L"Skin.Xml", true, "<Window/>"},
      {L"images/back ground.png", true, "png"},
      {L"IMAGES\\Back Ground.PNG", true, "png"},
      {std::wstring(longest.begin(), longest.end()), true, "255"},
      {std::wstring(tooLong.begin(), tooLong.end()), false, ""},
      {L"skin", false, ""},
      {L"skin.xml ", false, ""},
      {L"/skin.xml", false, ""},
      {L"", false, ""},
  };
  for (const auto& c : cases) {
    // All names are ASCII, so copying them char by char into a narrow string keeps them readable;
    // 40 characters keep the long names from filling the trace.
    SCOPED_TRACE(std::string(c.request.begin(), c.request.end()).substr(0, 40));
    Bytes out;
    EXPECT_EQ(zip.Contains(c.request), c.found);
    EXPECT_EQ(zip.Read(c.request, out), c.found ? ZipReadResult::kOk : ZipReadResult::kNotFound);
    EXPECT_EQ(AsText(out), c.content);
  }
}

// Damage to one entry leaves Open succeeding and only that entry fails, with kFailed. Damage to
// the directory or end record makes Open fail, and every read then gives kNotFound.
TEST(ZipArchiveTest, RefusesDamagedArchivesAndEntries) {
  // 3000 equal bytes deflate to far fewer, so a recorded size of 3001 claims more than the stream
  // holds.
  const std::string text(3000, 'x');
  using Damage = std::function<void(BuiltZip&)>;
  const struct {
    const char* what;
    Damage damage;
    bool opens;
    ZipReadResult stored, deflated;
  } cases[] = {
      {"intact", [](BuiltZip&) {}, true, ZipReadResult::kOk, ZipReadResult::kOk},
      {"stored data changed (CRC mismatch)", [](BuiltZip& z) { z.bytes[z.data[0]] ^= 1; }, true,
       ZipReadResult::kFailed, ZipReadResult::kOk},
      {"recorded CRC changed", [](BuiltZip& z) { z.Put32(z.centralRecord[1] + 16, 0x12345678); },
       true, ZipReadResult::kOk, ZipReadResult::kFailed},
      {"deflate stream garbled",
       [](BuiltZip& z) { std::fill_n(z.bytes.begin() + z.data[1], 8, 0xFF); }, true,
       ZipReadResult::kOk, ZipReadResult::kFailed},
      {"size larger than the stream inflates to",
       [](BuiltZip& z) { z.Put32(z.centralRecord[1] + 24, 3001); }, true, ZipReadResult::kOk,
       ZipReadResult::kFailed},
      {"stored sizes disagree", [](BuiltZip& z) { z.Put32(z.centralRecord[0] + 24, 1); }, true,
       ZipReadResult::kFailed, ZipReadResult::kOk},
      {"compressed size runs past the buffer",
       [](BuiltZip& z) { z.Put32(z.centralRecord[1] + 20, 0x7FFFFFF0); }, true, ZipReadResult::kOk,
       ZipReadResult::kFailed},
      {"local header offset past the buffer",
       [](BuiltZip& z) { z.Put32(z.centralRecord[0] + 42, 0xFFFFFF00); }, true,
       ZipReadResult::kFailed, ZipReadResult::kOk},
      {"local header signature wrong", [](BuiltZip& z) { z.bytes[z.localHeader[1]] = 'X'; }, true,
       ZipReadResult::kOk, ZipReadResult::kFailed},
      {"unsupported method", [](BuiltZip& z) { z.Put16(z.centralRecord[1] + 10, 12); }, true,
       ZipReadResult::kOk, ZipReadResult::kFailed},
      {"encrypted", [](BuiltZip& z) { z.Put16(z.centralRecord[0] + 8, 1); }, true,
       ZipReadResult::kFailed, ZipReadResult::kOk},
      {"ZIP64 size and offset markers",
       [](BuiltZip& z) {
         // The 0xFFFFFFFF marker in the compressed size, size and local header offset of
         // "packed.txt", the second entry.
         z.Put32(z.centralRecord[1] + 20, 0xFFFFFFFF);
         z.Put32(z.centralRecord[1] + 24, 0xFFFFFFFF);
         z.Put32(z.centralRecord[1] + 42, 0xFFFFFFFF);
       },
       true, ZipReadResult::kOk, ZipReadResult::kFailed},
      {"ZIP64 directory markers", [](BuiltZip& z) { z.Put32(z.endRecord + 16, 0xFFFFFFFF); }, false,
       ZipReadResult::kNotFound, ZipReadResult::kNotFound},
      {"more entries claimed than the directory holds",
       [](BuiltZip& z) { z.Put16(z.endRecord + 10, 3); }, false, ZipReadResult::kNotFound,
       ZipReadResult::kNotFound},
      {"directory record signature wrong", [](BuiltZip& z) { z.bytes[z.centralRecord[1]] = 'X'; },
       false, ZipReadResult::kNotFound, ZipReadResult::kNotFound},
      {"comment length past the end", [](BuiltZip& z) { z.Put16(z.endRecord + 20, 1); }, false,
       ZipReadResult::kNotFound, ZipReadResult::kNotFound},
      {"truncated to half", [](BuiltZip& z) { z.bytes.resize(z.bytes.size() / 2); }, false,
       ZipReadResult::kNotFound, ZipReadResult::kNotFound},
      {"last byte missing", [](BuiltZip& z) { z.bytes.pop_back(); }, false,
       ZipReadResult::kNotFound, ZipReadResult::kNotFound},
      {"empty", [](BuiltZip& z) { z.bytes.clear(); }, false, ZipReadResult::kNotFound,
       ZipReadResult::kNotFound},
  };
  // Entry 0 is "stored.txt" and entry 1 is "packed.txt", so index [0] damages the stored entry and
  // [1] the deflated one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Built again for each case, because each damage changes the bytes in place.
    BuiltZip built = BuildZip({{"stored.txt", "plain text", false}, {"packed.txt", text, true}});
    c.damage(built);
    CZipArchive zip;
    EXPECT_EQ(zip.Open(built.bytes), c.opens);
    // IsOpen must agree with what Open returned, whether or not it succeeded.
    EXPECT_EQ(zip.IsOpen(), c.opens);
    Bytes out;
    EXPECT_EQ(zip.Read(L"stored.txt", out), c.stored);
    EXPECT_EQ(zip.Read(L"packed.txt", out), c.deflated);
    // The deflated read comes last, so out holds its bytes; they are checked only when that read
    // must succeed.
    if (c.deflated == ZipReadResult::kOk) {
      EXPECT_EQ(AsText(out), text);
    }
  }
}

// The comment holds the end record's signature followed by 300 more bytes, so the first signature
// met from the end is inside the comment; Open must still find the real record.
TEST(ZipArchiveTest, FindsEndRecordBehindCommentHoldingItsSignature) {
  const std::string comment = std::string("note PK\x05\x06", 9) + std::string(300, 'c');
  CZipArchive zip;
  ASSERT_TRUE(zip.Open(BuildZip({{"a.txt", "A", false}}, comment).bytes));
  Bytes out;
  EXPECT_EQ(zip.Read(L"a.txt", out), ZipReadResult::kOk);
  EXPECT_EQ(AsText(out), "A");
}

// Loose skin files live in a fresh folder that is removed afterwards.
class SkinFileTest : public ::testing::Test {
 protected:
  // Each test of the fixture gets its own folder, named after the run's random seed and the test's
  // name.
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() /
        ("skin_files_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  // Removes the folder together with everything written into it.
  void TearDown() override { std::filesystem::remove_all(folder_); }

  void WriteLoose(const std::string& name, const std::string& content) {
    // Binary mode writes the content's bytes unchanged; the temporary stream closes at the end of
    // the statement, so the file is complete before it is read.
    std::ofstream(folder_ / name, std::ios::binary) << content;
  }
  // Appending an empty part gives the folder path with a trailing separator.
  std::wstring Folder() const { return (folder_ / "").wstring(); }

  std::filesystem::path folder_;
};

struct LoaderCase {
  std::wstring name;
  bool ok;
  // The exact text ReadSkinFile must leave in its error argument; empty on success.
  std::wstring error;
  // The expected out.size(); 0 whenever loading fails.
  size_t size;
};

// A file of exactly kMaxMarkupSize bytes must load and one byte more must not, so the limit
// includes its own size.
const std::string kAtLimit(kMaxMarkupSize, 'a');
const std::string kOverLimit(kMaxMarkupSize + 1, 'a');

void ExpectLoads(const SkinFileSource& source, const std::vector<LoaderCase>& cases) {
  for (const LoaderCase& c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    Bytes out;
    // Set beforehand so the test demands that ReadSkinFile overwrite it, with "" when it succeeds.
    std::wstring error = L"stale";
    EXPECT_EQ(ReadSkinFile(source, c.name, out, error, kMaxMarkupSize), c.ok);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(out.size(), c.size);
  }
}

// With an archive given, only the archive is read: a loose "skin.xml" with other text exists, yet
// the 9 bytes of the archived one come back, found under "Skin.xml" by its case-insensitive name.
TEST_F(SkinFileTest, ReadsFromArchiveWithLoaderTexts) {
  BuiltZip built = BuildZip({{"skin.xml", "<Window/>", true},
                             {"at_limit.xml", kAtLimit, true},
                             {"over_limit.xml", kOverLimit, true},
                             {"empty.xml", "", false},
                             {"damaged.xml", "<Window/>", false}});
  // Flips one bit in the stored payload of "damaged.xml", so its CRC no longer matches and the
  // read fails.
  built.bytes[built.data[4]] ^= 0x20;
  CZipArchive zip;
  ASSERT_TRUE(zip.Open(built.bytes));
  WriteLoose("skin.xml", "loose files are not consulted while an archive is given");

  SkinFileSource source{&zip, Folder()};
  ExpectLoads(source, {{L"Skin.xml", true, L"", 9},
                       {L"at_limit.xml", true, L"", kMaxMarkupSize},
                       {L"over_limit.xml", false, L"File too large", 0},
                       {L"empty.xml", false, L"File is empty", 0},
                       {L"damaged.xml", false, L"Could not unzip file", 0},
                       {L"missing.xml", false, L"Could not find ziped file", 0}});

  // An archive object that was never opened makes every read fail with the same text, even for a
  // name that exists as a loose file.
  CZipArchive notOpen;
  ExpectLoads(SkinFileSource{&notOpen, Folder()},
              {{L"skin.xml", false, L"Error opening zip file", 0}});
}

TEST_F(SkinFileTest, ReadsLooseFilesWithLoaderTexts) {
  WriteLoose("skin.xml", "<Window/>");
  WriteLoose("at_limit.xml", kAtLimit);
  WriteLoose("over_limit.xml", kOverLimit);
  WriteLoose("empty.xml", "");
  // No archive, so names are read from the folder.
  SkinFileSource source{nullptr, Folder()};
  ExpectLoads(source, {{L"skin.xml", true, L"", 9},
                       {L"at_limit.xml", true, L"", kMaxMarkupSize},
                       {L"over_limit.xml", false, L"File too large", 0},
                       {L"empty.xml", false, L"File is empty", 0},
                       {L"missing.xml", false, L"Error opening file", 0}});
}

}  // namespace
// The package's images are decoded once per process: a window made later, or a preload
// on another thread ahead of the window, gets the very image decoded first; a mask makes
// an image of its own.
TEST(SkinPackageImages, AreDecodedOnceForEveryWindowAndAheadOfTime) {
  // A 2 by 1 image: a red pixel, then an opaque green one.
  const std::vector<unsigned char> png =
      test_support::EncodePng(2, 1, {255, 0, 0, 255, 0, 255, 0, 255});
  const std::string image(png.begin(), png.end());
  const std::string skin =
      "<Window layeredimage=\"file='a.png'\"><Image name=\"c.png\" />"
      "<Container bkimage=\"file='b.png' mask='#FF00FF00'\">"
      "<Button normalimage=\"missing.png\" /></Container></Window>";
  // The archive is opened through a static call, so what follows reads shared state that any
  // CPaintCore can see.
  ASSERT_TRUE(CPaintCore::OpenSkinArchive(BuildZip({{"s.xml", skin, true},
                                                    {"a.png", image, false},
                                                    {"b.png", image, true},
                                                    {"c.png", image, false}})
                                              .bytes));
  int preloaded = 0;
  // Run on another thread and joined, so the images must be ready before either window exists; the
  // count covers a.png, b.png and c.png.
  std::thread([&preloaded] { preloaded = CPaintCore::PreloadSkinImages(L"s.xml"); }).join();
  EXPECT_EQ(preloaded, 3);  // not the missing one
  // A skin name the archive doesn't hold preloads nothing.
  EXPECT_EQ(CPaintCore::PreloadSkinImages(L"no-such-skin.xml"), 0);

  CPaintCore first;
  CPaintCore second;
  const Image* a = first.GetImage(L"a.png", std::nullopt);
  ASSERT_NE(a, nullptr);
  // A second window gets the very same image object, not a copy decoded again.
  EXPECT_EQ(second.GetImage(L"a.png", std::nullopt), a);
  EXPECT_EQ(a->width, 2);
  // The PNG's (0, 255, 0, 255) comes out as 0xFF00FF00: alpha in the top byte, then red, green and
  // blue.
  EXPECT_EQ(a->pixels[1], 0xFF00FF00u);
  // The mask equals the green pixel's colour, so that pixel loses its alpha.
  const Image* masked = first.GetImage(L"b.png", 0xFF00FF00);
  ASSERT_NE(masked, nullptr);
  EXPECT_EQ(second.GetImage(L"b.png", 0xFF00FF00), masked);
  EXPECT_EQ(masked->pixels[1] >> 24, 0u);  // the mask's colour is transparent
  const Image* plain = second.GetImage(L"b.png", std::nullopt);
  ASSERT_NE(plain, nullptr);
  // The same file without a mask is a separate image, and its green pixel keeps full alpha.
  EXPECT_NE(plain, masked);
  EXPECT_EQ(plain->pixels[1], 0xFF00FF00u);
  // An image the archive doesn't hold gives nullptr.
  EXPECT_EQ(first.GetImage(L"missing.png", std::nullopt), nullptr);
}

}  // namespace ui
