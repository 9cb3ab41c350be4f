// Conversions between the launcher's three kinds of text: UTF-8 (skins, the game's
// messages), the system's ANSI code page (paths, narrow literals; 936 on the Chinese
// Windows the launcher targets) and wide text (UTF-16 on Windows).
#pragma once

#include <string>

namespace platform {

/// Code page numbers as Windows names them.
enum CodePage : unsigned {
  kCodePageAnsi = 0,  // the system's ANSI code page (CP_ACP)
  kCodePageOem = 1,   // the system's OEM code page (CP_OEMCP)
  kCodePageGbk = 936,
  kCodePageUtf8 = 65001,
};

/// Decodes `text` from `codePage` into wide text. Invalid input yields an empty string
/// and sets *ok to false when given.
std::wstring ToWide(const std::string& text, unsigned codePage, bool* ok = nullptr);

/// Encodes wide text into `codePage`. Characters the code page cannot represent make
/// the conversion fail: the result is empty and *ok is false when given.
std::string FromWide(const std::wstring& text, unsigned codePage, bool* ok = nullptr);

/// Encodes wide text into `codePage` for display and logs: characters the code page
/// cannot represent become its default character instead of failing the conversion (a
/// page's text is still worth a debugger line with a '?' in it).
std::string FromWideLossy(const std::wstring& text, unsigned codePage);

inline std::wstring Utf8ToWide(const std::string& text) { return ToWide(text, kCodePageUtf8); }
inline std::string WideToUtf8(const std::wstring& text) { return FromWide(text, kCodePageUtf8); }
inline std::wstring AnsiToWide(const std::string& text) { return ToWide(text, kCodePageAnsi); }
inline std::string WideToAnsi(const std::wstring& text) { return FromWide(text, kCodePageAnsi); }

}  // namespace platform
