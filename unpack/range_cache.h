// Reading a remote archive as if it were a local file: reads at any offset are served
// from a few cached spans, and each miss becomes one bounded byte-range request. The
// 7-Zip library reads an archive's catalogue in a handful of reads (the start header,
// then the header at the end) and packed data in long sequential runs; the spans are
// aligned to whole pages so that neighbouring reads share a request, and a sequential
// run reads ahead by a thirty-second of what it has read so far, so that small reads do
// not each cost a request while a run never fetches more than about 3 % past its end (a
// repair pays for the damaged blocks, not for their neighbours). Nothing here knows
// about HTTP.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace unpack {

/// Where the bytes come from.
class ByteRangeSource {
 public:
  virtual ~ByteRangeSource() = default;
  /// The source's length in bytes.
  virtual std::uint64_t Size() const = 0;
  /// Fills *data with exactly the `length` bytes at `offset` (within Size()); false when
  /// they cannot be had.
  virtual bool Fetch(std::uint64_t offset, std::size_t length, std::string* data) = 0;
};

class RangeCache {
 public:
  /// Requests are aligned to this many bytes.
  static constexpr std::size_t kPage = 4096;
  /// The shortest span fetched, and the longest (a longer read is served in parts).
  static constexpr std::size_t kFirstSpan = std::size_t{16} * 1024;
  static constexpr std::size_t kLongestSpan = std::size_t{4} * 1024 * 1024;
  /// A sequential run reads ahead by its length so far divided by this.
  static constexpr std::uint64_t kReadAheadShare = 32;
  /// Spans kept; the oldest goes first.
  static constexpr std::size_t kSpansKept = 4;

  explicit RangeCache(ByteRangeSource& source);

  /// Copies up to `length` bytes at `offset` into `out`: as many as one cached or newly
  /// fetched span holds (at least one byte unless `offset` is at or past the end, where it
  /// is 0). -1 when the source fails.
  std::int64_t Read(std::uint64_t offset, void* out, std::size_t length);

  std::uint64_t Size() const { return source_.Size(); }

 private:
  struct Span {
    std::uint64_t offset;
    std::string bytes;
  };
  const Span* Find(std::uint64_t offset) const;
  const Span* FetchAround(std::uint64_t offset, std::size_t length);

  ByteRangeSource& source_;
  std::deque<Span> spans_;
  /// Where the last fetched span ended, and the bytes fetched by the run that ended there.
  std::uint64_t lastEnd_ = UINT64_MAX;
  std::uint64_t runLength_ = 0;
};

}  // namespace unpack
