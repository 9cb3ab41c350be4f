/*
 * On this platform the last system error is errno, and a code's text comes from strerror.
 */
#include <cerrno>
#include <cstring>

#include "platform/system_error.h"

namespace platform {

AnsiText SystemErrorText(unsigned long code) {
  return AnsiText(
      std::strerror(static_cast<int>(code)));  // NOLINT(concurrency-mt-unsafe): text only
}

unsigned long LastSystemError() { return static_cast<unsigned long>(errno); }

}  // namespace platform
