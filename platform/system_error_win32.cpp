/*
 * Reads GetLastError and turns a code into the system's message text. FormatMessage allocates that
 * text itself.
 */
#include "platform/system_error.h"

#include "platform/win32_owners.h"

namespace platform {
namespace {

// Text the system hands out with LocalAlloc.
struct LocalTextTraits {
  using Handle = char*;
  static Handle Invalid() { return nullptr; }
  static bool Close(Handle text) { return ::LocalFree(text) == nullptr; }
};

}  // namespace

AnsiText SystemErrorText(unsigned long code) {
  char* buffer = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  // Frees the buffer with LocalFree when the scope ends. A failed call leaves it null, which is
  // not freed.
  const UniqueHandle<LocalTextTraits> owned(buffer);
  std::string text = length ? std::string(buffer, length) : "error " + std::to_string(code);
  // Trailing CR, LF and spaces are dropped so that SystemErrorWithCode's " (code)" stays on the
  // message's line.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return AnsiText(text);
}

unsigned long LastSystemError() { return ::GetLastError(); }

}  // namespace platform
