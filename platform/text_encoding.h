// The launcher's text kinds, and the one place text changes from one kind to another.
//
// The rule:
// - Paths are wide text (UTF-16, std::wstring) from the system to the system: the
//   launcher's own file, the shell's folders, the install path and everything under it
//   are asked for with the system's W functions and handed back to them unchanged. A path
//   is never narrowed on its way, so any folder name the file system allows works.
// - Utf8Text: what the launcher reads and writes inside (JSON, skins, the platform's
//   replies, the login page's reply, the game's messages as they arrive) and the
//   unpacking's messages.
// - AnsiText: text in the system's ANSI code page, only at the edges that are narrow by
//   definition: the debugger output, the system's own error texts and the "install_path"
//   value of data.cof. A path reaches a debugger line through DisplayText, which writes a
//   visible "?" for what the code page cannot, never a look-alike.
// - Gbk936Text: code page 936, the channel's text as handed to the game's handlers.
// - AsciiText: what every kind shares: the launcher's own ASCII literals and numbers.
//
// The kinds are distinct types: text of one kind is never taken for another without one
// of the conversions below, and a std::string (bytes of unknown kind) becomes a kind only
// through an explicit constructor at the place that knows it. The launcher's own Chinese
// debugger literals are written as ANSI text on purpose: the Chinese Windows the launcher
// is made for shows them as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

namespace platform {

enum class TextKind { kAscii, kUtf8, kAnsi, kGbk936 };

/// Bytes in one known code page. Literals and AsciiText join any kind; other kinds join
/// only through a conversion.
template <TextKind Kind>
class Text {
 public:
  Text() = default;
  /// Bytes known to be of this kind (read from where the kind is known).
  explicit Text(std::string bytes) : bytes_(std::move(bytes)) {}
  /// A literal of the launcher's own (ASCII, or written in this kind on purpose).
  template <std::size_t N>
  // NOLINTNEXTLINE(google-explicit-constructor): literals are every kind's
  Text(const char (&literal)[N]) : bytes_(literal, N - 1) {}
  /// ASCII is the same bytes in every kind.
  template <TextKind From,
            typename = std::enable_if_t<From == TextKind::kAscii && Kind != TextKind::kAscii>>
  // NOLINTNEXTLINE(google-explicit-constructor): ASCII is every kind's
  Text(const Text<From>& ascii) : bytes_(ascii.Bytes()) {}

  /// The bytes, for the system call or the library that takes this kind.
  const std::string& Bytes() const { return bytes_; }
  const char* CStr() const { return bytes_.c_str(); }
  bool Empty() const { return bytes_.empty(); }

  Text& operator+=(const Text& more) {
    bytes_ += more.bytes_;
    return *this;
  }
  friend Text operator+(Text left, const Text& right) {
    left += right;
    return left;
  }
  friend bool operator==(const Text& left, const Text& right) {
    return left.bytes_ == right.bytes_;
  }
  friend bool operator!=(const Text& left, const Text& right) { return !(left == right); }
  /// The bytes as they are (a test's message, a file).
  friend std::ostream& operator<<(std::ostream& out, const Text& text) {
    return out << text.bytes_;
  }

 private:
  std::string bytes_;
};

using AsciiText = Text<TextKind::kAscii>;
using Utf8Text = Text<TextKind::kUtf8>;
using AnsiText = Text<TextKind::kAnsi>;
using Gbk936Text = Text<TextKind::kGbk936>;

/// A number in decimal digits, in any kind.
template <typename Number, typename = std::enable_if_t<std::is_arithmetic<Number>::value &&
                                                       !std::is_same<Number, bool>::value &&
                                                       !std::is_same<Number, char>::value>>
AsciiText Decimal(Number value) {
  return AsciiText(std::to_string(value));
}
/// `value` as "0x" and upper-case hexadecimal digits, at least `digits` of them.
inline AsciiText Hex(std::uint64_t value, int digits) {
  std::string text;
  for (int i = 0; value != 0 || i < digits; ++i, value >>= 4) {
    text.insert(text.begin(), "0123456789ABCDEF"[value & 0xF]);
  }
  return AsciiText("0x" + text);
}

/// Code page numbers as Windows names them.
enum CodePage : unsigned {
  kCodePageAnsi = 0,  // the system's ANSI code page (CP_ACP)
  kCodePageOem = 1,   // the system's OEM code page (CP_OEMCP)
  kCodePageGbk = 936,
  kCodePageUtf8 = 65001,
};

/// Decodes bytes in `codePage` into wide text. Invalid input yields an empty string and
/// sets *ok to false when given. The kinds' conversions below are built on it; it is
/// called directly only for a code page that is none of the kinds (a test's 1252).
std::wstring ToWide(const std::string& text, unsigned codePage, bool* ok = nullptr);

/// Encodes wide text into `codePage`. Characters the code page cannot represent make
/// the conversion fail: the result is empty and *ok is false when given.
std::string FromWide(const std::wstring& text, unsigned codePage, bool* ok = nullptr);

/// Encodes wide text into `codePage` for display and logs: each character the code page
/// cannot represent becomes one "?" (never a look-alike of another letter), instead of
/// failing the whole conversion.
std::string FromWideLossy(const std::wstring& text, unsigned codePage);

inline std::wstring Utf8ToWide(const Utf8Text& text, bool* ok = nullptr) {
  return ToWide(text.Bytes(), kCodePageUtf8, ok);
}
inline Utf8Text WideToUtf8(const std::wstring& text) {
  return Utf8Text(FromWide(text, kCodePageUtf8));
}
inline std::wstring AnsiToWide(const AnsiText& text, bool* ok = nullptr) {
  return ToWide(text.Bytes(), kCodePageAnsi, ok);
}
/// Exact: "" and *ok false when the ANSI code page cannot write every character.
inline AnsiText WideToAnsi(const std::wstring& text, bool* ok = nullptr) {
  return AnsiText(FromWide(text, kCodePageAnsi, ok));
}
inline std::wstring GbkToWide(const Gbk936Text& text, bool* ok = nullptr) {
  return ToWide(text.Bytes(), kCodePageGbk, ok);
}
/// Exact: "" and *ok false when code page 936 cannot write every character.
inline Gbk936Text WideToGbk(const std::wstring& text, bool* ok = nullptr) {
  return Gbk936Text(FromWide(text, kCodePageGbk, ok));
}

/// A path or any wide text for a debugger line: ANSI, "?" for what it cannot write.
inline AnsiText DisplayText(const std::wstring& text) {
  return AnsiText(FromWideLossy(text, kCodePageAnsi));
}
/// UTF-8 text for a debugger line: ANSI, "?" for what it cannot write; bytes that are
/// not UTF-8 are shown as they are.
inline AnsiText Utf8DisplayText(const Utf8Text& text) {
  bool ok = false;
  const std::wstring wide = Utf8ToWide(text, &ok);
  return ok ? DisplayText(wide) : AnsiText(text.Bytes());
}
/// Code page 936 text for a debugger line: ANSI, "?" for what it cannot write.
inline AnsiText GbkDisplayText(const Gbk936Text& text) {
  bool ok = false;
  const std::wstring wide = GbkToWide(text, &ok);
  return ok ? DisplayText(wide) : AnsiText(text.Bytes());
}
/// An exception's text for a debugger line. The standard library's and the launcher's
/// own are ASCII; the system's (std::system_error) are in the ANSI code page.
inline AnsiText ExceptionText(const char* what) { return AnsiText(std::string(what)); }

}  // namespace platform
