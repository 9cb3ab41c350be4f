#include "platform/text_encoding.h"
#include "platform/win_types.h"

namespace platform {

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

std::string FromWide(const std::wstring& text, unsigned codePage, bool* ok) {
  if (ok) *ok = true;
  if (text.empty()) return {};
  BOOL usedDefault = FALSE;
  // UTF-8 and UTF-7 refuse the default-character arguments.
  BOOL* usedDefaultArg = (codePage == CP_UTF8 || codePage == CP_UTF7) ? nullptr : &usedDefault;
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

std::string FromWideLossy(const std::wstring& text, unsigned codePage) {
  if (text.empty()) return {};
  // Without WC_NO_BEST_FIT_CHARS "é" would show as "e" and "ö" as "o": a path in a
  // debugger line would name another folder instead of showing where it cannot be written.
  const DWORD flags = (codePage == CP_UTF8 || codePage == CP_UTF7) ? 0 : WC_NO_BEST_FIT_CHARS;
  const int length = WideCharToMultiByte(
      codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string result(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), &result[0],
                      length, nullptr, nullptr);
  return result;
}

}  // namespace platform
