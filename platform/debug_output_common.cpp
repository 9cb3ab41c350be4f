/*
 * Formats a printf-style text into a buffer sized by a first measuring pass, then hands the whole
 * text to the debugger output as one line.
 */
#include "platform/debug_output.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace platform {

void DebugOutputF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // The copy is used up by measuring, so args is still unread for the real write; a negative
  // length means a bad format, and then nothing is written.
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0) {
    va_end(args);
    return;
  }
  std::vector<char> buffer(static_cast<size_t>(length) + 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  va_end(args);
  DebugOutput(std::string(buffer.data(), static_cast<size_t>(length)));
}

}  // namespace platform
