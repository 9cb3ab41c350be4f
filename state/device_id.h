// The device id: 36 characters, lower-case hex digits in groups of 8-4-4-4-12, made once
// per machine and user profile and kept in the settings file under "uuid".
#pragma once

#include <string>

#include "state/local_system.h"

namespace state {

/// The stored device id; makes and stores a new one when there is none.
std::string GetDeviceId(OwnerWindow owner, LocalSystem& system = MachineSystem());

/// A new device id: 60 random bits, the low 52 bits of the monotonic clock in
/// nanoseconds and 16 random bits, as 15 + 13 + 4 hex digits with hyphens inserted.
std::string MakeDeviceId();

}  // namespace state
