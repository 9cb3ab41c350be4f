// Reading a package where it lies: byte ranges over HTTP from the loopback test server,
// and the cache that turns the extraction library's reads into few, bounded requests.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "sdk/remote_file.h"
#include "sdk_test_support.h"
#include "unpack/range_cache.h"

namespace {

using sdk_test::PatternBytes;
using sdk_test::TestServer;

std::string FileUrl(const std::string& id, std::int64_t size, const std::string& options = "") {
  return TestServer::Instance().Url("/file?id=" + id + "&size=" + std::to_string(size) + "&seed=3" +
                                    options);
}

// The pattern as a source, recording each fetch.
class PatternSource : public unpack::ByteRangeSource {
 public:
  explicit PatternSource(std::uint64_t size) : size_(size) {}
  std::uint64_t Size() const override { return size_; }
  bool Fetch(std::uint64_t offset, std::size_t length, std::string* data) override {
    fetches.emplace_back(offset, length);
    if (fail) return false;
    *data = PatternBytes(3, static_cast<std::int64_t>(offset), length);
    return true;
  }
  std::vector<std::pair<std::uint64_t, std::size_t>> fetches;
  bool fail = false;

 private:
  std::uint64_t size_;
};

TEST(RemoteFile, ProbeAndRangesGiveTheServersBytes) {
  const std::int64_t size = 300000;
  TamsuSdk::RemoteFile file(FileUrl("remote-ranges", size));
  TamsuSdk::RemoteFileFacts facts;
  platform::Utf8Text failure;
  ASSERT_TRUE(file.Probe(&facts, &failure)) << failure;
  EXPECT_EQ(facts.size, size);
  const struct {
    std::uint64_t offset;
    std::size_t length;
  } reads[] = {{0, 32}, {size - 20, 20}, {65521 * 2 - 5, 70000}, {1, 1}};
  std::uint64_t asked = 0;
  for (const auto& read : reads) {
    std::string data;
    ASSERT_EQ(file.ReadRange(read.offset, read.length, &data, &failure),
              TamsuSdk::RemoteFile::RangeResult::kRead)
        << failure;
    EXPECT_EQ(data, PatternBytes(3, static_cast<std::int64_t>(read.offset), read.length));
    asked += read.length;
  }
  EXPECT_EQ(file.BytesReceived(), asked);
  EXPECT_EQ(file.RangeRequests(), 4u);
}

TEST(RemoteFile, AServerWithoutRangesIsToldApartAndNotReadOn) {
  const std::int64_t size = 8 << 20;
  TamsuSdk::RemoteFile file(FileUrl("remote-no-ranges", size, "&ranges=0"));
  std::string data;
  platform::Utf8Text failure;
  EXPECT_EQ(file.ReadRange(4096, 100, &data, &failure),
            TamsuSdk::RemoteFile::RangeResult::kNotServed);
  // The whole-file answer is cut off at its first piece, not fetched.
  EXPECT_LT(file.BytesReceived(), 1u << 20);
}

TEST(RemoteFile, MissingFilesAndShortAnswersFail) {
  std::string data;
  platform::Utf8Text failure;
  TamsuSdk::RemoteFile missing(TestServer::Instance().Url("/missing.7z"));
  TamsuSdk::RemoteFileFacts facts;
  EXPECT_FALSE(missing.Probe(&facts, &failure));
  EXPECT_EQ(missing.ReadRange(0, 10, &data, &failure), TamsuSdk::RemoteFile::RangeResult::kFailed);
  EXPECT_FALSE(failure.Empty());
  // Past the end: the server cannot satisfy the range.
  TamsuSdk::RemoteFile file(FileUrl("remote-past-end", 1000));
  EXPECT_EQ(file.ReadRange(990, 20, &data, &failure), TamsuSdk::RemoteFile::RangeResult::kFailed);
  // A range answered with the rest of the file: refused at the first piece past the
  // range, not held in memory to the end of a package of gigabytes.
  TamsuSdk::RemoteFile open(FileUrl("remote-open-range", 64 << 20, "&ranges=open"));
  EXPECT_EQ(open.ReadRange(4096, 100, &data, &failure), TamsuSdk::RemoteFile::RangeResult::kFailed);
  EXPECT_LT(data.size(), 1u << 20);
  EXPECT_LT(open.BytesReceived(), 4u << 20);
}

// A server that falls silent (a HEAD never answered, a range that stops midway) holds a
// reading no longer than the stall limit: the request is made again, a bounded number of
// times. A server without such a limit would keep the test waiting until its time-out.
TEST(RemoteFile, ASilentServerIsGivenUpOnAndAskedAgain) {
  TamsuSdk::RemoteFileLimits limits;
  limits.stallSeconds = 1;
  limits.retryPause = std::chrono::milliseconds(10);
  const std::int64_t size = 200000;
  const auto methods = [](const std::string& id) {
    std::vector<std::string> seen;
    for (const Json::Value& request : TestServer::Instance().FileRequests(id)) {
      seen.push_back(request["method"].asString());
    }
    return seen;
  };
  TamsuSdk::RemoteFileFacts facts;
  std::string data;
  platform::Utf8Text failure;

  // The first HEAD falls silent, and the first range after 1000 of its bytes.
  TamsuSdk::RemoteFile once(FileUrl("silent-once", size, "&hold=1000&holds=1"), "", limits);
  ASSERT_TRUE(once.Probe(&facts, &failure)) << failure;
  EXPECT_EQ(facts.size, size);
  ASSERT_EQ(once.ReadRange(0, 5000, &data, &failure), TamsuSdk::RemoteFile::RangeResult::kRead)
      << failure;
  EXPECT_EQ(data, PatternBytes(3, 0, 5000));
  EXPECT_EQ(methods("silent-once"), (std::vector<std::string>{"HEAD", "HEAD", "GET", "GET"}));

  // A range cut off midway (the connection dropped) is asked for again.
  TamsuSdk::RemoteFile dropped(FileUrl("dropped-once", size, "&drop=1000&drops=1"), "", limits);
  ASSERT_EQ(dropped.ReadRange(0, 50000, &data, &failure), TamsuSdk::RemoteFile::RangeResult::kRead)
      << failure;
  EXPECT_EQ(data, PatternBytes(3, 0, 50000));

  // Silent for good: every try is given up on, and the reading fails with the reason.
  TamsuSdk::RemoteFile silent(FileUrl("silent-always", size, "&hold=0&holds=99"), "", limits);
  EXPECT_FALSE(silent.Probe(&facts, &failure));
  EXPECT_NE(failure.Bytes().find("Timeout"), std::string::npos) << failure;
  EXPECT_EQ(silent.ReadRange(0, 5000, &data, &failure), TamsuSdk::RemoteFile::RangeResult::kFailed);
  EXPECT_EQ(methods("silent-always"),
            (std::vector<std::string>{"HEAD", "HEAD", "HEAD", "GET", "GET", "GET"}));
}

// The library's reads as the cache turns them into fetches: aligned pages, a jump costs a
// short span, a sequential run of small reads costs few requests and fetches little past
// its end, nothing past the end of the file.
TEST(RangeCache, ReadsBecomeFewAlignedBoundedFetches) {
  const std::uint64_t size = 100'000'000;
  PatternSource source(size);
  unpack::RangeCache cache(source);
  std::string buffer(1 << 20, '\0');
  auto read = [&](std::uint64_t offset, std::size_t length) {
    const std::int64_t got = cache.Read(offset, &buffer[0], length);
    EXPECT_GT(got, 0);
    EXPECT_EQ(buffer.substr(0, static_cast<std::size_t>(got)),
              PatternBytes(3, static_cast<std::int64_t>(offset), static_cast<std::size_t>(got)));
    return got;
  };
  read(0, 32);              // the start header
  read(size - 1000, 1000);  // the catalogue at the end
  read(size - 900, 200);    // within it: cached
  read(5000, 100);          // within the first span: cached
  const std::vector<std::pair<std::uint64_t, std::size_t>> jumps = {
      {0, 16384}, {99'995'648, 4352},  // aligned down to a page, cut at the end
  };
  EXPECT_EQ(source.fetches, jumps);

  // A packed block of 20 MB read in the library's 64 KiB pieces.
  source.fetches.clear();
  const std::uint64_t from = 1'000'000, to = 21'000'000;
  std::size_t reads = 0;
  for (std::uint64_t at = from; at < to; ++reads) {
    at += static_cast<std::uint64_t>(read(at, 65536));
  }
  std::uint64_t fetched = 0;
  for (const auto& [offset, length] : source.fetches) {
    EXPECT_EQ(offset % unpack::RangeCache::kPage, 0u);
    fetched += length;
  }
  const std::uint64_t past = source.fetches.back().first + source.fetches.back().second - to;
  EXPECT_LE(past, (to - from) / 32);                             // read ahead past the block's end
  EXPECT_EQ(fetched, to - source.fetches.front().first + past);  // each byte once
  EXPECT_LT(source.fetches.size(), reads / 2);

  EXPECT_EQ(cache.Read(size, &buffer[0], 10), 0);  // at the end
  // A read longer than the longest span is served in parts.
  std::string big(8 << 20, '\0');
  const std::int64_t part = cache.Read(50'000'000, &big[0], big.size());
  EXPECT_GT(part, static_cast<std::int64_t>(unpack::RangeCache::kLongestSpan / 2));
  EXPECT_LE(part, static_cast<std::int64_t>(unpack::RangeCache::kLongestSpan));
  EXPECT_LE(source.fetches.back().second, unpack::RangeCache::kLongestSpan);
}

TEST(RangeCache, AFailingSourceFailsTheRead) {
  PatternSource source(100000);
  source.fail = true;
  unpack::RangeCache cache(source);
  char byte = 0;
  EXPECT_EQ(cache.Read(50, &byte, 1), -1);
}

// Over the real server: a whole file read through the cache in the library's typical
// pieces arrives intact, each byte fetched once, in fewer requests than reads.
TEST(RangeCache, OverHttpTheWholeFileArrivesInFewRequests) {
  const std::int64_t size = 3'000'000;
  TamsuSdk::RemoteFile file(FileUrl("remote-cache", size));
  class Source : public unpack::ByteRangeSource {
   public:
    explicit Source(TamsuSdk::RemoteFile& file) : file_(file) {}
    std::uint64_t Size() const override { return 3'000'000; }
    bool Fetch(std::uint64_t offset, std::size_t length, std::string* data) override {
      platform::Utf8Text failure;
      return file_.ReadRange(offset, length, data, &failure) ==
             TamsuSdk::RemoteFile::RangeResult::kRead;
    }

   private:
    TamsuSdk::RemoteFile& file_;
  } source(file);
  unpack::RangeCache cache(source);
  std::string all;
  std::string piece(1 << 16, '\0');
  unsigned reads = 0;
  for (; all.size() < static_cast<std::size_t>(size); ++reads) {
    const std::int64_t got = cache.Read(all.size(), &piece[0], piece.size());
    ASSERT_GT(got, 0);
    all.append(piece, 0, static_cast<std::size_t>(got));
  }
  EXPECT_EQ(all, PatternBytes(3, 0, static_cast<std::size_t>(size)));
  EXPECT_EQ(file.BytesReceived(), static_cast<std::uint64_t>(size));
  EXPECT_LT(file.RangeRequests(), reads);
}

}  // namespace
