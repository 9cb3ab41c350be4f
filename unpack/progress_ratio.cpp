/*
 * Turns done and total into a share; done above total gives more than 1.
 */
#include "unpack/progress_ratio.h"

namespace unpack {

double ProgressRatio(std::uint64_t done, std::uint64_t total) {
  if (total == 0) return 0.0;
  return static_cast<double>(done) / static_cast<double>(total);
}

}  // namespace unpack
