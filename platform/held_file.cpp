/*
 * Sorts Win32 errors into those that mean a file is only held for a moment and those that are
 * final, and retries an attempt while it is held. RetryWhileHeld asks IsHeldFileError whether to
 * wait and uses HeldFileErrorName in each debugger line. Pauses start at firstPause, double up to
 * maxPause, and never take the total past budget.
 */
#include "platform/held_file.h"

#include <algorithm>
#include <thread>

#include "platform/debug_output.h"
#include "platform/text_encoding.h"

namespace platform {
namespace {

// Win32 error codes, spelled out here so that the rules build without <windows.h>.
constexpr unsigned long kAccessDenied = 5;
constexpr unsigned long kSharingViolation = 32;
constexpr unsigned long kLockViolation = 33;
constexpr unsigned long kVirusInfected = 225;
constexpr unsigned long kVirusDeleted = 226;

}  // namespace

bool IsHeldFileError(unsigned long error, HeldFileUse use) {
  switch (error) {
    case kSharingViolation:
    case kLockViolation:
      return true;
    // An antivirus verdict does not change by waiting: told at once, never waited on.
    case kVirusInfected:
    case kVirusDeleted:
      return false;
    // Access denied counts as a hold only when replacing or deleting; when opening, it is final.
    case kAccessDenied:
      return use == HeldFileUse::kReplace;
    default:
      return false;
  }
}

AsciiText HeldFileErrorName(unsigned long error) {
  switch (error) {
    case kAccessDenied:
      return "access denied";
    case kSharingViolation:
      return "a sharing violation";
    case kLockViolation:
      return "a lock violation";
    case kVirusInfected:
      return "an antivirus finding (virus infected)";
    case kVirusDeleted:
      return "an antivirus finding (virus deleted)";
    default:
      return "error " + Decimal(error);
  }
}

unsigned long RetryWhileHeld(const std::wstring& path, HeldFileUse use,
                             const std::function<unsigned long()>& attempt,
                             const HeldFileWait& wait) {
  using std::chrono::milliseconds;
  const AnsiText what = DisplayText(path);
  milliseconds pause = wait.firstPause;
  milliseconds waited{0};
  unsigned long result = attempt();
  // A success or a final error ends the loop at once, so such an attempt is made just once.
  while (result != 0 && IsHeldFileError(result, use)) {
    if (waited >= wait.budget) {
      DebugOutput(what + " is still held by another program after " + Decimal(waited.count()) +
                  " ms (" + HeldFileErrorName(result) + "): giving up");
      return result;
    }
    // With the defaults, pauses of 100, 200, 400, 800 and 1600 followed by thirteen of 2000 bring
    // waited to 29100; the next 2000 is cut to 900, so waited reaches the budget and a further
    // hold gives up.
    pause = std::min(pause, wait.budget - waited);
    DebugOutput(what + " is held by another program (" + HeldFileErrorName(result) +
                "), trying again in " + Decimal(pause.count()) + " ms");
    if (wait.sleep) {
      wait.sleep(pause);
    } else {
      std::this_thread::sleep_for(pause);
    }
    waited += pause;
    pause = std::min(pause * 2, wait.maxPause);
    result = attempt();
  }
  // Only a wait that ended in success is reported as freed; a first attempt that succeeds says
  // nothing.
  if (waited.count() > 0 && result == 0) {
    DebugOutput(what + " is free again after " + Decimal(waited.count()) + " ms");
  }
  return result;
}

}  // namespace platform
