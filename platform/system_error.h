// The system's own words for an error code: Win32's on Windows, errno's natively.
#pragma once

#include <string>

#include "platform/text_encoding.h"

namespace platform {

/// FormatMessage's text for `code` in the system's ANSI code page, without its line end;
/// "error <code>" when the system has no text for it.
AnsiText SystemErrorText(unsigned long code);

/// SystemErrorText(code) + " (" + code + ")": the form the debugger lines use.
AnsiText SystemErrorWithCode(unsigned long code);

/// The calling thread's last system error (GetLastError, errno natively).
unsigned long LastSystemError();

}  // namespace platform
