#include "platform/text_encoding.h"
#include "platform/win_types.h"

namespace platform {
namespace {

// The code page's own number: on a system set to "UTF-8 for worldwide language support"
// the ANSI code page is UTF-8, which refuses the flags and arguments of the others.
unsigned Resolved(unsigned codePage) {
  if (codePage == kCodePageAnsi) return ::GetACP();
  if (codePage == kCodePageOem) return ::GetOEMCP();
  return codePage;
}

bool IsUnicodeForm(unsigned codePage) { return codePage == CP_UTF8 || codePage == CP_UTF7; }

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::wstring ToWide(const std::string& text, unsigned codePage, bool* ok) {
  if (ok) *ok = true;
  if (text.empty()) return {};
  const DWORD flags = MB_ERR_INVALID_CHARS;
  int length =
      MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) {
    if (ok) *ok = false;
    return {};
  }
  std::wstring result(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), &result[0],
                      length);
  return result;
}

std::string FromWide(const std::wstring& text, unsigned requestedCodePage, bool* ok) {
  if (ok) *ok = true;
  if (text.empty()) return {};
  const unsigned codePage = Resolved(requestedCodePage);
  BOOL usedDefault = FALSE;
  // UTF-8 and UTF-7 refuse the default-character arguments.
  BOOL* usedDefaultArg = IsUnicodeForm(codePage) ? nullptr : &usedDefault;
  // Without WC_NO_BEST_FIT_CHARS a character the code page lacks may be replaced by a
  // look-alike silently instead of being reported.
  const DWORD flags = codePage == CP_UTF8   ? WC_ERR_INVALID_CHARS
                      : codePage == CP_UTF7 ? 0
                                            : WC_NO_BEST_FIT_CHARS;
  int length = WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0, nullptr, usedDefaultArg);
  if (length <= 0 || usedDefault) {
    if (ok) *ok = false;
    return {};
  }
  std::string result(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), &result[0],
                      length, nullptr, nullptr);
  return result;
}

std::string FromWideLossy(const std::wstring& original, unsigned requestedCodePage) {
  if (original.empty()) return {};
  const unsigned codePage = Resolved(requestedCodePage);
  std::wstring text = original;
  if (!IsUnicodeForm(codePage)) {
    // The ANSI and OEM code pages hold no character beyond the basic plane: its two
    // UTF-16 units become one "?", not two.
    std::wstring single;
    for (size_t i = 0; i < text.size(); ++i) {
      const bool pair =
          IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]);
      single += pair ? L'?' : text[i];
      if (pair) ++i;
    }
    text.swap(single);
  }
  // Without WC_NO_BEST_FIT_CHARS "é" would show as "e" and "ö" as "o": a path in a
  // debugger line would name another folder instead of showing where it cannot be written.
  const DWORD flags = IsUnicodeForm(codePage) ? 0 : WC_NO_BEST_FIT_CHARS;
  const int length = WideCharToMultiByte(
      codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string result(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), &result[0],
                      length, nullptr, nullptr);
  return result;
}

}  // namespace platform
