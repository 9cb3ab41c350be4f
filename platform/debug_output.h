// The launcher's diagnostic channel: free-text lines for the system debugger output
// (OutputDebugStringA on Windows). It takes ANSI text only, its own kind: a UTF-8, code
// page 936 or wide text reaches it through its display conversion
// (platform/text_encoding.h), and text of unknown kind does not reach it at all. Texts are
// written as they are, with no line end, level or time stamp added.
#pragma once

#include <functional>
#include <string>

#include "platform/text_encoding.h"

namespace platform {

/// Writes one diagnostic text to the debugger output.
void DebugOutput(const AnsiText& text);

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
