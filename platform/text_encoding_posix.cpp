// Native builds convert through iconv. The ANSI and OEM code pages are taken to be
// code page 936 (GBK), as on the Windows systems the launcher is made for, so native
// tests see the same bytes as the product.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text_encoding.h"

namespace platform {
namespace {

const char* IconvName(unsigned codePage) {
  switch (codePage) {
    case kCodePageUtf8:
      return "UTF-8";
    case kCodePageAnsi:
    case kCodePageOem:
    case kCodePageGbk:
      return "CP936";
    case 1252:
      return "CP1252";
    default:
      return nullptr;
  }
}

bool Convert(const char* from, const char* to, const char* in, size_t inSize,
             std::vector<char>& out) {
  iconv_t cd = iconv_open(to, from);
  // iconv's failure value is (iconv_t)-1 by its definition.
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;  // NOLINT(performance-no-int-to-ptr)
  out.assign(inSize * 4 + 16, '\0');
  char* inPtr = const_cast<char*>(in);
  size_t inLeft = inSize;
  char* outPtr = out.data();
  size_t outLeft = out.size();
  size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1) || inLeft != 0) return false;
  out.resize(out.size() - outLeft);
  return true;
}

// A Unicode scalar value: what well-formed UTF-8 can encode (RFC 3629).
bool IsScalarValue(wchar_t c) {
  // wchar_t is signed here: as its unsigned int type, a negative unit is out of range too.
  const std::uint64_t code = std::char_traits<wchar_t>::to_int_type(c);
  return code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

}  // namespace

std::wstring ToWide(const std::string& text, unsigned codePage, bool* ok) {
  if (ok) *ok = true;
  if (text.empty()) return {};
  const char* name = IconvName(codePage);
  std::vector<char> out;
  if (!name || !Convert(name, "WCHAR_T", text.data(), text.size(), out)) {
    if (ok) *ok = false;
    return {};
  }
  std::wstring wide(reinterpret_cast<const wchar_t*>(out.data()), out.size() / sizeof(wchar_t));
  // glibc's decoder takes the old 5- and 6-byte forms and sequences beyond U+10FFFF,
  // which Windows refuses as invalid UTF-8: refuse them here too.
  if (codePage == kCodePageUtf8) {
    for (wchar_t c : wide) {
      if (!IsScalarValue(c)) {
        if (ok) *ok = false;
        return {};
      }
    }
  }
  return wide;
}

std::string FromWide(const std::wstring& text, unsigned codePage, bool* ok) {
  if (ok) *ok = true;
  if (text.empty()) return {};
  const char* name = IconvName(codePage);
  std::vector<char> out;
  if (!name || !Convert("WCHAR_T", name, reinterpret_cast<const char*>(text.data()),
                        text.size() * sizeof(wchar_t), out)) {
    if (ok) *ok = false;
    return {};
  }
  return std::string(out.data(), out.size());
}

std::string FromWideLossy(const std::wstring& text, unsigned codePage) {
  bool ok = true;
  std::string whole = FromWide(text, codePage, &ok);
  if (ok) return whole;
  // Character by character, '?' for each one the code page lacks (its default character).
  std::string result;
  for (wchar_t ch : text) {
    const std::string one = FromWide(std::wstring(1, ch), codePage, &ok);
    result += ok ? one : std::string("?");
  }
  return result;
}

}  // namespace platform
