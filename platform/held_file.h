// Files that another program holds for a moment. On a player's machine antivirus
// scanners, indexers and backup tools open fresh files (a downloaded archive, a written
// game file, the extraction library) without sharing, or keep a replaced file pending
// deletion, for a second or two. Such a failure is waited out with short growing pauses
// for a bounded time, never taken for a damaged file or a full disk. A failure waiting
// cannot change (an antivirus verdict, a full disk) is given back at once.
//
// Portable: error codes are the system's Win32 codes, passed in as numbers, so the
// rules and the pauses are tested natively.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/text_encoding.h"

namespace platform {

/// What the caller is doing with the file, which decides what counts as "held".
enum class HeldFileUse {
  /// Opening, creating or loading: sharing and lock violations. The antivirus verdicts
  /// (ERROR_VIRUS_INFECTED, ERROR_VIRUS_DELETED) are final, never "held".
  kOpen,
  /// Replacing or deleting an existing file: the same, and access denied, which is what
  /// a file pending deletion or running elsewhere answers.
  kReplace,
};

/// Whether the Win32 error `error` means the file is held by another program for `use`.
bool IsHeldFileError(unsigned long error, HeldFileUse use);

/// A short name of a held-file error for the debugger output ("a sharing violation").
AsciiText HeldFileErrorName(unsigned long error);

/// How long and how often a held file is asked for again.
struct HeldFileWait {
  std::chrono::milliseconds firstPause{100};
  std::chrono::milliseconds maxPause{2000};
  /// Total time spent pausing before the failure is given back.
  std::chrono::milliseconds budget{30000};
  /// Pauses the calling thread; the default sleeps. Tests count instead.
  std::function<void(std::chrono::milliseconds)> sleep;
};

/// Runs `attempt` (0 on success, else the system's error code) until it succeeds, fails
/// with an error that is not "held" for `use`, or the wait's budget is spent; returns the
/// last result. Each pause is announced on the debugger output, naming `path` and what
/// held it; a wait that ends in success or gives up says so too.
unsigned long RetryWhileHeld(const std::wstring& path, HeldFileUse use,
                             const std::function<unsigned long()>& attempt,
                             const HeldFileWait& wait = HeldFileWait());

}  // namespace platform
