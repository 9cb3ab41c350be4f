// Addresses (the platform's, the package links it names, a proxy's host) are UTF-8 text,
// held as bytes where they go to curl. This is how one reaches a debugger line.
#pragma once

#include <string>

#include "platform/text_encoding.h"

namespace TamsuSdk {

/// `address` (UTF-8) for a debugger line: the ANSI code page, "?" for what it cannot write.
inline platform::AnsiText ShownAddress(const std::string& address) {
  return platform::Utf8DisplayText(platform::Utf8Text(address));
}

}  // namespace TamsuSdk
