// The system's own words for a Win32 error code (Windows only).
#pragma once

#include <string>

namespace platform {

/// FormatMessage's text for `code` in the system's ANSI code page, without its line end;
/// "error <code>" when the system has no text for it.
std::string SystemErrorText(unsigned long code);

/// SystemErrorText(code) + " (" + code + ")": the form the debugger lines use.
std::string SystemErrorWithCode(unsigned long code);

}  // namespace platform
