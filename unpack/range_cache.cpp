#include "unpack/range_cache.h"

#include <algorithm>
#include <cstring>

namespace unpack {

RangeCache::RangeCache(ByteRangeSource& source) : source_(source) {}

const RangeCache::Span* RangeCache::Find(std::uint64_t offset) const {
  for (const Span& span : spans_) {
    if (offset >= span.offset && offset < span.offset + span.bytes.size()) return &span;
  }
  return nullptr;
}

const RangeCache::Span* RangeCache::FetchAround(std::uint64_t offset, std::size_t length) {
  const std::uint64_t size = source_.Size();
  // A miss right where the last span ended continues a sequential run, which reads ahead
  // in proportion to its length. Anywhere else a run starts with a short span, so that a
  // jump (the catalogue at the end of the archive) costs little beyond what it reads.
  if (offset != lastEnd_) runLength_ = 0;
  const std::uint64_t ahead =
      std::clamp<std::uint64_t>(runLength_ / kReadAheadShare, kFirstSpan, kLongestSpan);
  const std::uint64_t start = offset / kPage * kPage;
  const std::uint64_t wanted =
      std::min<std::uint64_t>(std::max<std::uint64_t>(length, ahead), kLongestSpan);
  std::uint64_t end = (offset + wanted + kPage - 1) / kPage * kPage;
  end = std::min({end, size, start + kLongestSpan});
  Span span{start, std::string()};
  if (!source_.Fetch(start, static_cast<std::size_t>(end - start), &span.bytes) ||
      span.bytes.size() != end - start) {
    return nullptr;
  }
  lastEnd_ = end;
  runLength_ += end - start;
  if (spans_.size() == kSpansKept) spans_.pop_front();
  spans_.push_back(std::move(span));
  return &spans_.back();
}

std::int64_t RangeCache::Read(std::uint64_t offset, void* out, std::size_t length) {
  if (length == 0 || offset >= source_.Size()) return 0;
  const Span* span = Find(offset);
  if (!span) span = FetchAround(offset, length);
  if (!span) return -1;
  const std::size_t from = static_cast<std::size_t>(offset - span->offset);
  const std::size_t count = std::min(length, span->bytes.size() - from);
  std::memcpy(out, span->bytes.data() + from, count);
  return static_cast<std::int64_t>(count);
}

}  // namespace unpack
