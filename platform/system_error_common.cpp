/*
 * Joins a system error code's text with its number, as "text (5)".
 */
#include "platform/system_error.h"

namespace platform {

AnsiText SystemErrorWithCode(unsigned long code) {
  return SystemErrorText(code) + " (" + Decimal(code) + ")";
}

}  // namespace platform
