#include "ui/zip_archive.h"

#include <zlib.h>

#include <algorithm>

#include "platform/text_encoding.h"

namespace ui {
namespace {

constexpr std::uint32_t kEndOfCentralDirSignature = 0x06054b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr size_t kEndOfCentralDirSize = 22;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kMaxCommentSize = 0xFFFF;
constexpr size_t kMaxNameLength = 255;
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflate = 8;
// Deflate cannot expand data by more than about 1032:1; a header claiming more is lying
// and must not make us allocate gigabytes.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

std::uint16_t Read16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Read32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Lower-cases ASCII letters and turns '\\' into '/', the form names are compared in.
std::wstring FoldName(std::wstring name) {
  for (wchar_t& c : name) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c == L'\\') c = L'/';
  }
  return name;
}

// Names are UTF-8 in archives written by current tools; older ones use the OEM code page,
// which is taken byte for byte (exact for the ASCII names the skin package holds).
std::wstring DecodeName(const unsigned char* p, size_t length) {
  const platform::Utf8Text raw(std::string(reinterpret_cast<const char*>(p), length));
  bool ok = false;
  std::wstring wide = platform::Utf8ToWide(raw, &ok);
  if (ok) return wide;
  return std::wstring(p, p + length);  // each byte widened as it is
}

bool Inflate(const unsigned char* in, size_t inSize, std::vector<unsigned char>& out) {
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  stream.next_in = const_cast<Bytef*>(in);
  stream.avail_in = static_cast<uInt>(inSize);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  // An empty output buffer still needs a valid pointer for zlib to report the stream end.
  unsigned char dummy = 0;
  if (out.empty()) stream.next_out = &dummy;
  int rc = inflate(&stream, Z_FINISH);
  bool ok = rc == Z_STREAM_END && stream.total_out == out.size();
  inflateEnd(&stream);
  return ok;
}

}  // namespace

bool CZipArchive::Open(std::vector<unsigned char> bytes) {
  bytes_ = std::move(bytes);
  entries_.clear();
  open_ = ReadCentralDirectory();
  if (!open_) {
    bytes_.clear();
    entries_.clear();
  }
  return open_;
}

bool CZipArchive::IsOpen() const { return open_; }

bool CZipArchive::ReadCentralDirectory() {
  const size_t total = bytes_.size();
  if (total < kEndOfCentralDirSize) return false;
  const unsigned char* data = bytes_.data();

  // The end record sits at the very end, followed only by the archive comment; search
  // backwards so that a comment containing the signature cannot fool us.
  const size_t last = total - kEndOfCentralDirSize;
  const size_t first = last > kMaxCommentSize ? last - kMaxCommentSize : 0;
  const unsigned char* end = nullptr;
  for (size_t pos = last + 1; pos-- > first;) {
    const unsigned char* p = data + pos;
    if (Read32(p) == kEndOfCentralDirSignature &&
        pos + kEndOfCentralDirSize + Read16(p + 20) <= total) {
      end = p;
      break;
    }
  }
  if (!end) return false;

  const std::uint16_t count = Read16(end + 10);
  const std::uint64_t dirSize = Read32(end + 12);
  const std::uint64_t dirOffset = Read32(end + 16);
  // ZIP64 archives mark these fields as 0xFFFFFFFF; they fail this bound and are refused.
  if (dirOffset + dirSize > static_cast<std::uint64_t>(end - data)) return false;

  const unsigned char* p = data + dirOffset;
  const unsigned char* dirEnd = p + dirSize;
  entries_.reserve(count);
  for (std::uint16_t i = 0; i < count; ++i) {
    if (static_cast<size_t>(dirEnd - p) < kCentralHeaderSize) return false;
    if (Read32(p) != kCentralHeaderSignature) return false;
    const size_t nameLength = Read16(p + 28);
    const size_t extraLength = Read16(p + 30);
    const size_t commentLength = Read16(p + 32);
    const size_t recordSize = kCentralHeaderSize + nameLength + extraLength + commentLength;
    if (static_cast<size_t>(dirEnd - p) < recordSize) return false;

    Entry entry;
    entry.flags = Read16(p + 8);
    entry.method = Read16(p + 10);
    entry.crc = Read32(p + 16);
    entry.compressedSize = Read32(p + 20);
    entry.size = Read32(p + 24);
    entry.localHeaderOffset = Read32(p + 42);
    entry.foldedName = FoldName(DecodeName(p + kCentralHeaderSize, nameLength));
    entries_.push_back(std::move(entry));
    p += recordSize;
  }
  return true;
}

const CZipArchive::Entry* CZipArchive::Find(const std::wstring& name) const {
  if (!open_ || name.size() > kMaxNameLength) return nullptr;
  const std::wstring folded = FoldName(name);
  for (const Entry& entry : entries_) {
    if (entry.foldedName == folded) return &entry;
  }
  return nullptr;
}

bool CZipArchive::Contains(const std::wstring& name) const { return Find(name) != nullptr; }

ZipReadResult CZipArchive::Read(const std::wstring& name, std::vector<unsigned char>& out,
                                size_t maxSize) const {
  out.clear();
  const Entry* entry = Find(name);
  if (!entry) return ZipReadResult::kNotFound;
  if (entry->size > maxSize) return ZipReadResult::kTooLarge;
  if (entry->flags & kFlagEncrypted) return ZipReadResult::kFailed;

  // Sizes come from the central directory: the local header may leave them zero when the
  // writer streamed the entry. Only the local name and extra lengths are taken from it.
  const std::uint64_t total = bytes_.size();
  const std::uint64_t header = entry->localHeaderOffset;
  if (header + kLocalHeaderSize > total) return ZipReadResult::kFailed;
  const unsigned char* local = bytes_.data() + header;
  if (Read32(local) != kLocalHeaderSignature) return ZipReadResult::kFailed;
  const std::uint64_t dataOffset =
      header + kLocalHeaderSize + Read16(local + 26) + Read16(local + 28);
  if (dataOffset + entry->compressedSize > total) return ZipReadResult::kFailed;
  const unsigned char* data = bytes_.data() + dataOffset;

  std::vector<unsigned char> content;
  if (entry->method == kMethodStored) {
    if (entry->compressedSize != entry->size) return ZipReadResult::kFailed;
    content.assign(data, data + entry->size);
  } else if (entry->method == kMethodDeflate) {
    if (entry->size > (static_cast<std::uint64_t>(entry->compressedSize) + 1) * kMaxDeflateRatio)
      return ZipReadResult::kFailed;
    content.resize(entry->size);
    if (!Inflate(data, entry->compressedSize, content)) return ZipReadResult::kFailed;
  } else {
    return ZipReadResult::kFailed;
  }

  const uLong crc = crc32(crc32(0L, Z_NULL, 0), content.data(), static_cast<uInt>(content.size()));
  if (crc != entry->crc) return ZipReadResult::kFailed;
  out = std::move(content);
  return ZipReadResult::kOk;
}

}  // namespace ui
