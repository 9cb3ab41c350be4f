#include "platform/debug_output.h"
#include "platform/win_types.h"

namespace platform {

void DebugOutput(const std::string& text) { OutputDebugStringA(text.c_str()); }

DebugOutputCapture::DebugOutputCapture(std::function<void(const std::string&)>) {}
DebugOutputCapture::~DebugOutputCapture() = default;

}  // namespace platform
