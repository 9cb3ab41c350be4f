#include "platform/debug_output.h"
#include "platform/win_types.h"

namespace platform {

void DebugOutput(const AnsiText& text) { OutputDebugStringA(text.CStr()); }

// The sink is taken by value for the posix capture, which keeps it; Windows tests read the
// debugger lines from outside, so there is nothing to keep here.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
DebugOutputCapture::DebugOutputCapture(std::function<void(const std::string&)>) {}
DebugOutputCapture::~DebugOutputCapture() = default;

}  // namespace platform
