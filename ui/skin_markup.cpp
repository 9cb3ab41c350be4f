/*
 * Decodes skin markup bytes into wide text and parses it into a flat table of elements owned by
 * CSkinMarkup. LoadFromMem picks the decoder: UTF-16, the ANSI code page, or UTF-8 by default.
 * Load then runs MarkupParser over the text and keeps its table only on success. Every failure
 * goes through Fail, which empties the table and records a message and, for syntax errors, up to
 * 49 characters of text from the point of failure. Each element stores the indices of its parent,
 * first child and next sibling, and CMarkupNode is a copyable owner-and-index handle whose
 * navigation returns invalid nodes instead of failing.
 */
#include "ui/skin_markup.h"

#include <cstdint>

#include "platform/text_encoding.h"

namespace ui {
namespace {

using detail::MarkupElement;

// Per-element attribute cap; kErrorLocationLength is how much text after a syntax error is kept as
// the error location.
constexpr size_t kMaxAttributes = 64;
constexpr size_t kErrorLocationLength = 49;
constexpr char32_t kReplacementChar = 0xFFFD;

// Every control character counts as white space, not only the usual blanks.
bool IsSpace(wchar_t c) { return static_cast<std::uint32_t>(c) <= 32; }

// Names are made of letters, digits, ':' and '_'. Everything beyond ASCII counts as a
// letter, so names in other scripts read the same on every platform, independent of the
// C library's character tables.
bool IsNameChar(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
         c == L':' || c == L'_' || static_cast<std::uint32_t>(c) >= 0x80;
}

void AppendCodePoint(std::wstring& out, char32_t cp) {
  // With a 16-bit wchar_t, code points above the BMP become a surrogate pair: U+1F600 leaves
  // 0xF600, giving 0xD83D and then 0xDE00.
  if (sizeof(wchar_t) == 2 && cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<wchar_t>(cp));
  }
}

// Malformed sequences become U+FFFD instead of failing the whole skin, as the system's
// own conversion does.
std::wstring DecodeUtf8(const unsigned char* p, size_t size) {
  std::wstring out;
  out.reserve(size);
  size_t i = 0;
  while (i < size) {
    const unsigned char lead = p[i];
    size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    // Example: C3 A9 gives cp = 0x03, then (0x03 << 6) | 0x29 = 0xE9. Bytes that cannot start a
    // sequence (continuation bytes, F8 and up) leave length at 0 and become one U+FFFD each.
    if (lead < 0x80) {
      out.push_back(static_cast<wchar_t>(lead));
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, cp = lead & 0x07, minimum = 0x10000;
    }
    size_t used = 1;
    // Only continuation bytes are consumed, so a cut-short sequence such as E2 82 followed by 'A'
    // yields one U+FFFD for its two bytes, and 'A' is then read as its own character.
    while (length && used < length && i + used < size && (p[i + used] & 0xC0) == 0x80) {
      cp = (cp << 6) | (p[i + used] & 0x3F);
      ++used;
    }
    // The minimum rejects overlong forms: C0 80 decodes to 0, which fails 0 >= 0x80. Surrogate
    // code points and values past U+10FFFF are rejected too.
    const bool valid = length && used == length && cp >= minimum && cp <= 0x10FFFF &&
                       !(cp >= 0xD800 && cp <= 0xDFFF);
    AppendCodePoint(out, valid ? cp : kReplacementChar);
    i += used;
  }
  return out;
}

std::wstring DecodeUtf16(const unsigned char* p, size_t size) {
  bool bigEndian = false;
  size_t i = 0;
  // A byte order mark selects the endianness and is skipped; without one the text is read as
  // little-endian.
  if (size >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
    i = 2;
  } else if (size >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
    bigEndian = true;
    i = 2;
  }
  std::u16string units;
  // A trailing odd byte is dropped.
  for (; i + 1 < size; i += 2) {
    units.push_back(
        static_cast<char16_t>(bigEndian ? (p[i] << 8) | p[i + 1] : p[i] | (p[i + 1] << 8)));
  }
  // With a 16-bit wchar_t the units are copied unchanged, unpaired surrogates included; otherwise
  // pairs are combined and unpaired surrogates become U+FFFD.
  if (sizeof(wchar_t) == 2) return std::wstring(units.begin(), units.end());
  std::wstring out;
  for (size_t k = 0; k < units.size(); ++k) {
    char32_t cp = units[k];
    if (cp >= 0xD800 && cp <= 0xDBFF && k + 1 < units.size() && units[k + 1] >= 0xDC00 &&
        units[k + 1] <= 0xDFFF) {
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++k] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacementChar;
    }
    AppendCodePoint(out, cp);
  }
  return out;
}

// Replaces the five predefined entities; any other '&' is an ordinary character.
std::wstring DecodeEntities(const std::wstring& text, size_t begin, size_t end) {
  static const struct {
    const wchar_t* name;
    wchar_t ch;
  } kEntities[] = {
      {L"amp;", L'&'}, {L"apos;", L'\''}, {L"lt;", L'<'}, {L"gt;", L'>'}, {L"quot;", L'"'}};
  std::wstring out;
  out.reserve(end - begin);
  // Decoding is one pass: "&amp;lt;" becomes "&lt;", not "<", because i skips past each entity it
  // replaces.
  for (size_t i = begin; i < end; ++i) {
    out.push_back(text[i]);
    if (text[i] != L'&') continue;
    for (const auto& entity : kEntities) {
      const std::wstring name = entity.name;
      // An entity must end inside [begin, end), so one cut off by the range stays literal.
      if (text.compare(i + 1, name.size(), name) == 0 && i + 1 + name.size() <= end) {
        out.back() = entity.ch;
        i += name.size();
        break;
      }
    }
  }
  return out;
}

// Reads one document into an element table. Elements are kept open on an explicit
// stack, so deeply nested input cannot exhaust the call stack.
class MarkupParser {
 public:
  explicit MarkupParser(const std::wstring& text) : text_(text) {}

  // open holds the indices of elements whose start tag has been read but whose end tag has not.
  // Several top-level elements are accepted; the text may end only when open is empty and at least
  // one element was read.
  bool Parse() {
    std::vector<int> open;
    for (;;) {
      if (open.empty()) {
        SkipSpace();
        if (AtEnd()) {
          if (elements_.empty()) return Fail(L"Expected start tag");
          return true;
        }
      } else {
        // Inside an element, text up to the next '<' is content; reaching the end with elements
        // still open is an error.
        ReadContent(open.back());
        if (AtEnd()) return Fail(L"Expected end-tag start");
      }
      if (Peek() != L'<') return Fail(L"Expected start tag");
      if (Peek(1) == L'?') {
        // Processing instructions and '<!' constructs are skipped up to their terminator, or to
        // the end of the text when it is missing.
        SkipPast(L"?>");
      } else if (Peek(1) == L'!') {
        SkipPast(L"->");
      } else if (Peek(1) == L'/') {
        if (!ReadEndTag(open)) return false;
      } else if (!ReadStartTag(open)) {
        return false;
      }
    }
  }

  std::vector<MarkupElement>& Elements() { return elements_; }
  const std::wstring& Error() const { return error_; }
  // Up to kErrorLocationLength characters from the current position, used as the error location.
  std::wstring Location() const { return text_.substr(pos_, kErrorLocationLength); }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  wchar_t Peek(size_t ahead = 0) const {
    // Reading past the end yields a NUL character, so callers can look ahead without checking
    // bounds.
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : L'\0';
  }
  void SkipSpace() {
    while (!AtEnd() && IsSpace(text_[pos_])) ++pos_;
  }
  void SkipPast(const wchar_t* terminator) {
    // The search starts after the two-character opener, and each terminator used is two characters
    // long, hence found + 2.
    const size_t found = text_.find(terminator, pos_ + 2);
    pos_ = found == std::wstring::npos ? text_.size() : found + 2;
  }
  std::wstring ReadName() {
    const size_t start = pos_;
    while (!AtEnd() && IsNameChar(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }
  bool Fail(const wchar_t* message) {
    error_ = message;
    return false;
  }

  // Text up to the next tag; the first non-blank piece becomes the element's value.
  void ReadContent(int element) {
    const size_t start = pos_;
    while (!AtEnd() && text_[pos_] != L'<') ++pos_;
    std::wstring& value = elements_[element].value;
    // Only the first non-blank piece of text sets the value; blank pieces leave it empty, and once
    // it is set, later text is ignored.
    if (!value.empty()) return;
    size_t begin = start;
    size_t end = pos_;
    while (begin < end && IsSpace(text_[begin])) ++begin;
    while (end > begin && IsSpace(text_[end - 1])) --end;
    value = DecodeEntities(text_, begin, end);
  }

  bool ReadStartTag(std::vector<int>& open) {
    ++pos_;  // '<'
    MarkupElement element;
    element.name = ReadName();
    if (element.name.empty()) return Fail(L"Error parsing element name");
    // The element is linked and stored before its attributes are read, so children always follow
    // their parent in the table, and index 0 is the first start tag in the document.
    const int index = static_cast<int>(elements_.size());
    element.parent = open.empty() ? -1 : open.back();
    Link(element.parent, index);
    elements_.push_back(std::move(element));

    for (;;) {
      SkipSpace();
      if (Peek() == L'>') {
        ++pos_;
        // Only a tag closed by '>' is pushed on open; a self-closing "/>" element has no content
        // and no end tag.
        open.push_back(index);
        return true;
      }
      if (Peek() == L'/' && Peek(1) == L'>') {
        pos_ += 2;
        return true;
      }
      if (AtEnd() || Peek() == L'/') return Fail(L"Expected start-tag closing");
      // elements_[index] stays valid during ReadAttribute, which adds no elements.
      if (!ReadAttribute(elements_[index])) return false;
    }
  }

  bool ReadAttribute(MarkupElement& element) {
    std::wstring name = ReadName();
    if (name.empty()) return Fail(L"Error while parsing attributes");
    SkipSpace();
    if (Peek() != L'=') return Fail(L"Error while parsing attributes");
    ++pos_;
    SkipSpace();
    // Values must be in double quotes and run to the next '"'; entities inside them are decoded.
    if (Peek() != L'"') return Fail(L"Expected attribute value");
    ++pos_;
    const size_t close = text_.find(L'"', pos_);
    if (close == std::wstring::npos) return Fail(L"Error while parsing attribute string");
    // Attributes past the 64th are read for syntax and then dropped.
    if (element.attributes.size() < kMaxAttributes) {
      element.attributes.emplace_back(std::move(name), DecodeEntities(text_, pos_, close));
    }
    pos_ = close + 1;
    return true;
  }

  bool ReadEndTag(std::vector<int>& open) {
    pos_ += 2;  // "</"
    const size_t start = pos_;
    const std::wstring name = ReadName();
    SkipSpace();
    // The end tag must name the innermost open element exactly, case included, with only blanks
    // before '>'.
    if (open.empty() || name != elements_[open.back()].name || Peek() != L'>') {
      // pos_ goes back to the name, so the error location shows the mismatched tag.
      pos_ = start;
      return Fail(L"Unmatched closing tag");
    }
    ++pos_;
    open.pop_back();
    return true;
  }

  // Appends element `index` to the children of `parent` (or to the top-level elements).
  void Link(int parent, int index) {
    // lastChild_ is indexed by element and grows by one per call, matching the element pushed
    // right after Link. Example: children 1 and 2 of element 0 give elements_[0].firstChild = 1
    // and then elements_[1].nextSibling = 2. Top-level elements are chained the same way through
    // lastTopLevel_.
    int& last = parent < 0 ? lastTopLevel_ : lastChild_[static_cast<size_t>(parent)];
    if (last >= 0) {
      elements_[static_cast<size_t>(last)].nextSibling = index;
    } else if (parent >= 0) {
      elements_[static_cast<size_t>(parent)].firstChild = index;
    }
    last = index;
    lastChild_.push_back(-1);
  }

  // text_ is a reference, so the parser must not outlive the text it reads.
  const std::wstring& text_;
  size_t pos_ = 0;
  int lastTopLevel_ = -1;
  std::vector<int> lastChild_;  // per element, its last child so far
  std::vector<MarkupElement> elements_;
  std::wstring error_;
};

}  // namespace

bool CMarkupNode::IsValid() const { return Get() != nullptr; }

const detail::MarkupElement* CMarkupNode::Get() const {
  // Bounds are checked against the owner's current table, so a default node, or one whose index is
  // past the table after a reload, reads as invalid.
  if (!owner_ || index_ < 0 || static_cast<size_t>(index_) >= owner_->elements_.size())
    return nullptr;
  return &owner_->elements_[static_cast<size_t>(index_)];
}

CMarkupNode CMarkupNode::At(int index) const {
  // A link of -1 (no parent, child or sibling) maps to the invalid node.
  return index < 0 ? CMarkupNode() : CMarkupNode(owner_, index);
}

CMarkupNode CMarkupNode::GetParent() const {
  const MarkupElement* e = Get();
  return e ? At(e->parent) : CMarkupNode();
}

CMarkupNode CMarkupNode::GetSibling() const {
  const MarkupElement* e = Get();
  return e ? At(e->nextSibling) : CMarkupNode();
}

CMarkupNode CMarkupNode::GetChild() const {
  const MarkupElement* e = Get();
  return e ? At(e->firstChild) : CMarkupNode();
}

CMarkupNode CMarkupNode::GetChild(const std::wstring& name) const {
  for (CMarkupNode child = GetChild(); child.IsValid(); child = child.GetSibling()) {
    // Exact, case-sensitive match; the first child with that name is returned.
    if (child.Get()->name == name) return child;
  }
  return CMarkupNode();
}

bool CMarkupNode::HasChildren() const { return GetChild().IsValid(); }

std::wstring CMarkupNode::GetName() const {
  const MarkupElement* e = Get();
  return e ? e->name : std::wstring();
}

std::wstring CMarkupNode::GetValue() const {
  const MarkupElement* e = Get();
  return e ? e->value : std::wstring();
}

int CMarkupNode::GetAttributeCount() const {
  const MarkupElement* e = Get();
  return e ? static_cast<int>(e->attributes.size()) : 0;
}

std::wstring CMarkupNode::GetAttributeName(int index) const {
  if (index < 0 || index >= GetAttributeCount()) return std::wstring();
  return Get()->attributes[static_cast<size_t>(index)].first;
}

std::wstring CMarkupNode::GetAttributeValue(int index) const {
  if (index < 0 || index >= GetAttributeCount()) return std::wstring();
  return Get()->attributes[static_cast<size_t>(index)].second;
}

// Returns the first attribute of that name, compared case-sensitively; value is left untouched
// when none matches.
bool CMarkupNode::GetAttributeValue(const std::wstring& name, std::wstring& value) const {
  const MarkupElement* e = Get();
  if (!e) return false;
  for (const auto& attribute : e->attributes) {
    if (attribute.first == name) {
      value = attribute.second;
      return true;
    }
  }
  return false;
}

bool CMarkupNode::HasAttribute(const std::wstring& name) const {
  std::wstring ignored;
  return GetAttributeValue(name, ignored);
}

bool CSkinMarkup::Load(const std::wstring& text) {
  Release();
  // The reader works on NUL-terminated text: whatever follows a NUL is not markup.
  const std::wstring markup = text.substr(0, text.find(L'\0'));
  MarkupParser parser(markup);
  if (!parser.Parse()) {
    Fail(parser.Error(), parser.Location());
    return false;
  }
  // The table is replaced only on success; Release has already cleared the old one in either case.
  elements_ = std::move(parser.Elements());
  return true;
}

bool CSkinMarkup::LoadFromMem(const unsigned char* bytes, size_t size, int encoding) {
  // Any encoding other than kMarkupUnicode and kMarkupAnsi is read as UTF-8, with a leading byte
  // order mark removed.
  if (encoding == kMarkupUnicode) return Load(DecodeUtf16(bytes, size));
  if (encoding == kMarkupAnsi) {
    return Load(platform::AnsiToWide(
        platform::AnsiText(std::string(reinterpret_cast<const char*>(bytes), size))));
  }
  if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    bytes += 3;
    size -= 3;
  }
  return Load(DecodeUtf8(bytes, size));
}

bool CSkinMarkup::LoadFromFile(const SkinFileSource& source, const std::wstring& name,
                               int encoding) {
  Release();
  std::vector<unsigned char> bytes;
  std::wstring error;
  // File errors reach the caller through the same message as parse errors, with an empty location.
  if (!ReadSkinFile(source, name, bytes, error, kMaxMarkupSize)) {
    Fail(error, std::wstring());
    return false;
  }
  return LoadFromMem(bytes.data(), bytes.size(), encoding);
}

void CSkinMarkup::Release() {
  elements_.clear();
  errorMessage_.clear();
  errorLocation_.clear();
}

// A markup is valid exactly when it holds at least one element; Fail and Release both make it
// invalid.
bool CSkinMarkup::IsValid() const { return !elements_.empty(); }

CMarkupNode CSkinMarkup::GetRoot() const {
  // Element 0 is the first top-level element; any later top-level siblings are reached with
  // GetSibling.
  return elements_.empty() ? CMarkupNode() : CMarkupNode(this, 0);
}

std::wstring CSkinMarkup::GetLastErrorMessage() const { return errorMessage_; }

std::wstring CSkinMarkup::GetLastErrorLocation() const { return errorLocation_; }

void CSkinMarkup::Fail(const std::wstring& message, const std::wstring& location) {
  elements_.clear();
  errorMessage_ = message;
  errorLocation_ = location;
}

}  // namespace ui
