// The skin files' XML reader. It reads the small XML dialect the skins are written in
// (elements, double-quoted attributes, text, the five predefined entities; declarations
// and comments skipped), not XML in general, and reports the first error with the text
// where it stopped.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ui/skin_files.h"

namespace ui {

/// Byte encodings LoadFromMem understands. Skins are UTF-8.
enum MarkupEncoding { kMarkupUtf8 = 0, kMarkupUnicode = 1, kMarkupAnsi = 2 };

class CSkinMarkup;

namespace detail {
// One parsed element; links are indexes into the owning markup's element table.
struct MarkupElement {
  std::wstring name;
  std::wstring value;
  std::vector<std::pair<std::wstring, std::wstring>> attributes;
  int parent = -1;
  int firstChild = -1;
  int nextSibling = -1;
};
}  // namespace detail

/// A handle on one element of a parsed CSkinMarkup. It stays usable while that markup
/// lives and is not loaded again; a default-constructed handle is invalid and answers
/// every question with an empty result. Name lookups here are case-sensitive.
class CMarkupNode {
 public:
  CMarkupNode() = default;

  bool IsValid() const;
  CMarkupNode GetParent() const;
  /// The next element with the same parent, in document order.
  CMarkupNode GetSibling() const;
  /// The first child element.
  CMarkupNode GetChild() const;
  /// The first child element with exactly this name.
  CMarkupNode GetChild(const std::wstring& name) const;
  bool HasChildren() const;
  std::wstring GetName() const;
  /// The element's first piece of text content, entities replaced and surrounding
  /// whitespace removed.
  std::wstring GetValue() const;

  /// Attributes in document order (at most 64 per element).
  int GetAttributeCount() const;
  std::wstring GetAttributeName(int index) const;
  std::wstring GetAttributeValue(int index) const;
  /// The value of the first attribute with exactly this name; false when there is none.
  bool GetAttributeValue(const std::wstring& name, std::wstring& value) const;
  bool HasAttribute(const std::wstring& name) const;

 private:
  friend class CSkinMarkup;
  CMarkupNode(const CSkinMarkup* owner, int index) : owner_(owner), index_(index) {}
  const detail::MarkupElement* Get() const;
  CMarkupNode At(int index) const;

  const CSkinMarkup* owner_ = nullptr;
  int index_ = -1;
};

/// A parsed skin document. Loading replaces the previous document; on failure the
/// markup is empty and the error text and location describe the first problem.
class CSkinMarkup {
 public:
  CSkinMarkup() = default;
  CSkinMarkup(const CSkinMarkup&) = delete;
  CSkinMarkup& operator=(const CSkinMarkup&) = delete;

  /// Parses markup given as text.
  bool Load(const std::wstring& text);
  /// Decodes `bytes` (a UTF-8 byte-order mark is skipped; UTF-16 picks its byte order
  /// from its byte-order mark, little-endian without one) and parses the text.
  bool LoadFromMem(const unsigned char* bytes, size_t size, int encoding = kMarkupUtf8);
  /// Reads a skin file of at most kMaxMarkupSize bytes and parses it.
  bool LoadFromFile(const SkinFileSource& source, const std::wstring& name,
                    int encoding = kMarkupUtf8);
  void Release();

  bool IsValid() const;
  /// The document's first element.
  CMarkupNode GetRoot() const;
  std::wstring GetLastErrorMessage() const;
  /// Up to 49 characters of the text where parsing stopped.
  std::wstring GetLastErrorLocation() const;

 private:
  friend class CMarkupNode;

  void Fail(const std::wstring& message, const std::wstring& location);

  std::vector<detail::MarkupElement> elements_;
  std::wstring errorMessage_;
  std::wstring errorLocation_;
};

}  // namespace ui
