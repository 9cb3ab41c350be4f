// Letter-case rules of the skins: element names, window attributes, class tags and
// virtual-window names compare without regard to case.
#pragma once

#include <cwctype>
#include <string>

namespace ui {

/// Whether `a` and `b` are equal ignoring letter case.
inline bool EqualsNoCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

/// `text` in lower case.
inline std::wstring ToLower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

}  // namespace ui
