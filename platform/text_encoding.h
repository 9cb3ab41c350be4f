// The launcher's text kinds, and the one place text changes from one kind to another.
//
// The rule:
// - Paths are wide text (UTF-16, std::wstring) from the system to the system: the
//   launcher's own file, the shell's folders, the install path and everything under it
//   are asked for with the system's W functions and handed back to them unchanged. A path
//   is never narrowed on its way, so any folder name the file system allows works.
// - Utf8Text: what the launcher reads and writes inside (JSON, skins, the platform's
//   replies, the game's messages as they arrive) and the unpacking's messages.
// - AnsiText: text in the system's ANSI code page, only at the edges that are narrow by
//   definition: the debugger output and the "install_path" value of data.cof. A path
//   reaches a debugger line through DisplayText, which
//   writes a visible "?" for what the code page cannot, never a look-alike.
// - Gbk936Text: code page 936, the channel's text as handed to the game's handlers and
//   the launcher's own Chinese debugger literals (which the Chinese Windows the launcher
//   is made for shows as they are).
// Every conversion between the kinds is one of the functions below; no other file calls
// the system's conversion functions.
#pragma once

#include <string>

namespace platform {

/// Narrow text kinds. Aliases, not separate types: they name in each signature which
/// code page the bytes are in; the conversions below are the only bridges.
using Utf8Text = std::string;
using AnsiText = std::string;
using Gbk936Text = std::string;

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

/// Encodes wide text into `codePage` for display and logs: each character the code page
/// cannot represent becomes one "?" (never a look-alike of another letter), instead of
/// failing the whole conversion.
std::string FromWideLossy(const std::wstring& text, unsigned codePage);

inline std::wstring Utf8ToWide(const Utf8Text& text) { return ToWide(text, kCodePageUtf8); }
inline Utf8Text WideToUtf8(const std::wstring& text) { return FromWide(text, kCodePageUtf8); }
inline std::wstring AnsiToWide(const AnsiText& text, bool* ok = nullptr) {
  return ToWide(text, kCodePageAnsi, ok);
}
/// Exact: "" and *ok false when the ANSI code page cannot write every character.
inline AnsiText WideToAnsi(const std::wstring& text, bool* ok = nullptr) {
  return FromWide(text, kCodePageAnsi, ok);
}
inline std::wstring GbkToWide(const Gbk936Text& text) { return ToWide(text, kCodePageGbk); }

/// A path or any wide text for a debugger line: ANSI, "?" for what it cannot write.
inline AnsiText DisplayText(const std::wstring& text) { return FromWideLossy(text, kCodePageAnsi); }
/// UTF-8 text for a debugger line: ANSI, "?" for what it cannot write; bytes that are
/// not UTF-8 are shown as they are.
inline AnsiText Utf8DisplayText(const Utf8Text& text) {
  bool ok = false;
  const std::wstring wide = ToWide(text, kCodePageUtf8, &ok);
  return ok ? DisplayText(wide) : text;
}

}  // namespace platform
