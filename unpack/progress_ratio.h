// The share of an extraction that is done, as the launcher's progress bar takes it.
#pragma once

#include <cstdint>

namespace unpack {

/// done ÷ total as a double. Before any total is known (total 0) the share is 0, so a
/// progress report that comes first never hands an infinite or undefined value on.
double ProgressRatio(std::uint64_t done, std::uint64_t total);

}  // namespace unpack
