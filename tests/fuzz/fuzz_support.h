// Shared bits of the fuzz targets: quiet debug output and a hard check that aborts, so a
// broken property is reported by libFuzzer like any crash, with its input saved.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/debug_output.h"

namespace fuzz {

// The code under test writes diagnostics for every reply it reads; millions of those
// lines would only slow the run down and bury the sanitizer's report.
inline void SilenceDebugOutput() {
  static platform::DebugOutputCapture capture([](const std::string&) {});
}

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what);
  std::abort();
}

// Skin attribute text is wide; each input byte becomes one character so that every
// character the syntaxes care about (digits, signs, quotes, separators) is one byte away.
inline std::wstring Widen(const unsigned char* data, size_t size) {
  return std::wstring(data, data + size);
}

}  // namespace fuzz

#define FUZZ_CHECK(cond)                                  \
  do {                                                    \
    if (!(cond)) ::fuzz::Fail(#cond, __FILE__, __LINE__); \
  } while (0)
