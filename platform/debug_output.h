// The launcher's diagnostic channel: free-text lines for the system debugger output
// (OutputDebugStringA on Windows). Texts are byte strings, written as they are, with no
// line end, level or time stamp added.
#pragma once

#include <functional>
#include <string>

namespace platform {

/// Writes one diagnostic text to the debugger output.
void DebugOutput(const std::string& text);

/// printf-style convenience over DebugOutput.
void DebugOutputF(const char* format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 1, 2)))
#endif
    ;

/// Native builds have no system debugger channel: there texts go to standard error,
/// and a test may divert them into its own sink for the lifetime of this object.
/// On Windows the sink is not used; tests there read the real channel.
class DebugOutputCapture {
 public:
  explicit DebugOutputCapture(std::function<void(const std::string&)> sink);
  ~DebugOutputCapture();
  DebugOutputCapture(const DebugOutputCapture&) = delete;
  DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

 private:
  std::function<void(const std::string&)> previous_;
};

}  // namespace platform
