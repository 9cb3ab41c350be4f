#include "platform/system_error.h"

namespace platform {

std::string SystemErrorWithCode(unsigned long code) {
  return SystemErrorText(code) + " (" + std::to_string(code) + ")";
}

}  // namespace platform
