/*
 * Writes and reads the kept catalogue text. The text is a fixed first line, then link, size and
 * date lines, then one tab-separated line per item: a folder with its path, or a file with size,
 * CRC (eight lowercase hex digits, or "-") and path. ParseCatalogue accepts only that shape:
 * fields in order, decimal numbers that do not overflow, paths that decode as UTF-8, hold no
 * control byte and are unchanged by SafeItemPath, and a final line end. Any deviation rejects the
 * whole text. SamePackage compares origins by size, then date, then the link without its query.
 */
#include "unpack/catalogue.h"

#include <cinttypes>
#include <cstdio>
#include <sstream>

#include "platform/text_encoding.h"
#include "unpack/item_paths.h"

namespace unpack {
namespace {

const char kFirstLine[] = "Marvane package catalogue 1";

// Windows allows no control character in a file name, and the kept file uses tabs and
// line ends as separators.
bool Writable(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

bool ReadNumber(const std::string& text, std::uint64_t* value) {
  // Twenty digits is the most a uint64 can take, so empty or longer text is refused before the
  // loop.
  if (text.empty() || text.size() > 20) return false;
  std::uint64_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // This check runs before the multiply: number*10+digit fits only if number <=
    // (UINT64_MAX-digit)/10. For 1844674407370955161, digit 5 passes (giving UINT64_MAX) but digit
    // 6 is refused, since (UINT64_MAX-6)/10 is 1844674407370955160.
    if (number > (UINT64_MAX - digit) / 10) return false;
    number = number * 10 + digit;
  }
  *value = number;
  return true;
}

bool ReadCrc(const std::string& text, CatalogueItem* item) {
  // "-" marks a file written without a CRC; it leaves hasCrc false.
  if (text == "-") return true;
  // Exactly eight digits, as the %08 format writes them; uppercase hex is refused.
  if (text.size() != 8) return false;
  std::uint32_t crc = 0;
  for (const char c : text) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return false;
    }
    // Each digit shifts in four bits, so "0000001f" gives 0x1f.
    crc = crc << 4 | static_cast<std::uint32_t>(digit);
  }
  item->crc = crc;
  item->hasCrc = true;
  return true;
}

bool ReadPath(const std::string& text, std::wstring* path) {
  bool ok = false;
  const std::wstring wide = platform::Utf8ToWide(platform::Utf8Text(text), &ok);
  std::wstring safe;
  // Comparing safe with wide refuses any path SafeItemPath would alter, not only one it rejects.
  if (!ok || text.empty() || !Writable(text) || !SafeItemPath(wide, &safe) || safe != wide) {
    return false;
  }
  *path = wide;
  return true;
}

// The fields of one line, split at tabs; `count` of them expected, the last taking the
// rest of the line.
bool Split(const std::string& line, std::size_t count, std::vector<std::string>* fields) {
  fields->clear();
  std::size_t from = 0;
  // Collects count-1 fields that each end at a tab; the last field takes the rest, tabs included.
  // With count 4, "file\t5\t-\ta\tb" gives file, 5, - and "a\tb", which ReadPath then refuses.
  while (fields->size() + 1 < count) {
    const std::size_t tab = line.find('\t', from);
    if (tab == std::string::npos) return false;
    fields->push_back(line.substr(from, tab - from));
    from = tab + 1;
  }
  fields->push_back(line.substr(from));
  return true;
}

}  // namespace

namespace {

std::string WithoutQuery(const std::string& link) {
  // Cuts at the first '?' or '#'. When there is none, find_first_of gives npos and substr keeps
  // the whole link.
  return link.substr(0, link.find_first_of("?#"));
}

}  // namespace

bool SamePackage(const PackageOrigin& kept, const PackageOrigin& now) {
  // If only one side has a date, the dates differ and the packages count as different. Only when
  // neither has a date does the link decide.
  if (kept.size != now.size) return false;
  if (!kept.date.empty() || !now.date.empty()) return kept.date == now.date;
  return WithoutQuery(kept.link) == WithoutQuery(now.link);
}

std::uint64_t Catalogue::UnpackedSize() const {
  std::uint64_t total = 0;
  for (const CatalogueItem& item : items) total += item.size;
  return total;
}

const CatalogueItem* Catalogue::Find(const std::wstring& path) const {
  for (const CatalogueItem& item : items) {
    if (item.path == path) return &item;
  }
  return nullptr;
}

std::string FormatCatalogue(const Catalogue& catalogue) {
  std::string text = std::string(kFirstLine) + "\n";
  text += "link\t" + catalogue.origin.link + "\n";
  text += "size\t" + std::to_string(catalogue.origin.size) + "\n";
  text += "date\t" + catalogue.origin.date + "\n";
  for (const CatalogueItem& item : catalogue.items) {
    const std::string path = platform::WideToUtf8(item.path).Bytes();
    if (item.isFolder) {
      text += "folder\t" + path + "\n";
      continue;
    }
    // The buffer starts as "-". When a CRC exists, snprintf replaces it with eight zero-padded
    // lowercase hex digits, the form ReadCrc expects.
    char crc[16] = "-";
    if (item.hasCrc) std::snprintf(crc, sizeof(crc), "%08" PRIx32, item.crc);
    text += "file\t" + std::to_string(item.size) + "\t" + crc + "\t" + path + "\n";
  }
  return text;
}

bool ParseCatalogue(const std::string& text, Catalogue* catalogue) {
  // The catalogue is built in a local and moved out only at the end, so a rejected text leaves
  // *catalogue unchanged.
  Catalogue read;
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != kFirstLine) return false;
  std::vector<std::string> fields;
  // The origin comes first, in this order.
  for (const char* name : {"link", "size", "date"}) {
    // Split with 2 always yields two fields. Each line must name its field in the expected order
    // and hold no control byte.
    if (!std::getline(lines, line) || !Split(line, 2, &fields) || fields[0] != name ||
        !Writable(fields[1])) {
      return false;
    }
    if (fields[0] == "link") read.origin.link = fields[1];
    if (fields[0] == "size" && !ReadNumber(fields[1], &read.origin.size)) return false;
    if (fields[0] == "date") read.origin.date = fields[1];
  }
  // An empty link is refused; size 0 and an empty date are allowed.
  if (read.origin.link.empty()) return false;
  while (std::getline(lines, line)) {
    CatalogueItem item;
    // The two-field split is tried first. A file line fails the "folder" test and is split again
    // into four fields.
    if (Split(line, 2, &fields) && fields[0] == "folder") {
      item.isFolder = true;
      if (!ReadPath(fields[1], &item.path)) return false;
    } else if (Split(line, 4, &fields) && fields[0] == "file") {
      if (!ReadNumber(fields[1], &item.size) || !ReadCrc(fields[2], &item) ||
          !ReadPath(fields[3], &item.path)) {
        return false;
      }
    } else {
      return false;
    }
    // The archive index is not stored in the file, so a parsed item gets its position in the file
    // instead.
    item.index = static_cast<std::uint32_t>(read.items.size());
    read.items.push_back(std::move(item));
  }
  // A file cut short ends without its last line end.
  if (text.empty() || text.back() != '\n') return false;
  *catalogue = std::move(read);
  return true;
}

}  // namespace unpack
