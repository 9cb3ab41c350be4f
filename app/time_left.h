// How long is left of a step the download screen shows (the download, the unpacking, the
// check, the repair), from its progress reports: a calm estimate. Players mostly blame a
// time left that jumps (15 minutes, then two days, then 20 minutes), so:
// - the speed is smoothed with a time constant of kSpeedSeconds, each report weighted by
//   1 - e^(-dt / kSpeedSeconds) (reports come at irregular intervals);
// - nothing is shown before kWarmUpSeconds of reports;
// - the shown value counts down by itself, and follows the raw estimate (units left /
//   smoothed speed) only when they differ by more than kDeadBandSeconds and kDeadBandShare:
//   quickly towards a lower value (kDownSeconds), slowly towards a higher one (kUpSeconds);
// - a round that starts again (a resume, a retry after a pause) starts from nothing.
// Pure: the caller passes the time, so traces replay exactly in tests and benchmarks.
#pragma once

#include <cstdint>
#include <string>

namespace launch {

class TimeLeftEstimator {
 public:
  /// The smoothing of the speed, seconds.
  static constexpr double kSpeedSeconds = 8.0;
  /// Reports needed before a first estimate, seconds.
  static constexpr double kWarmUpSeconds = 5.0;
  /// A raw estimate this close to the shown value leaves it counting down.
  static constexpr double kDeadBandSeconds = 5.0;
  static constexpr double kDeadBandShare = 0.05;
  /// How fast the shown value follows a lower estimate, and a higher one (time constants,
  /// seconds): a drop is good news and may show at once; a rise is often a stall. Slower
  /// rises (more calm) leave the estimate behind a real slow-down: at 6 s it is within
  /// 18 % of the truth 20 s after the speed halved, at 15 s 32 % (tools/time_left_bench).
  static constexpr double kDownSeconds = 2.0;
  static constexpr double kUpSeconds = 6.0;

  /// Starts a new round: everything learned goes.
  void Reset();
  /// `done` of `total` units (bytes) at `seconds` (any clock that only grows). A report
  /// whose `done` went back (a download started over) starts a new round.
  void Report(double seconds, std::uint64_t done, std::uint64_t total);
  /// The smoothed speed, units per second; 0 before the first estimate.
  double Speed() const { return ready_ ? speed_ : 0.0; }
  /// The time left to show, seconds; negative while there is none (too early, no speed).
  double SecondsLeft() const { return ready_ ? shown_ : -1.0; }

 private:
  bool started_ = false;
  bool ready_ = false;
  double firstSeconds_ = 0.0;
  double lastSeconds_ = 0.0;
  std::uint64_t firstDone_ = 0;
  std::uint64_t lastDone_ = 0;
  double speed_ = 0.0;
  bool haveSpeed_ = false;
  double shown_ = 0.0;
};

/// "剩余 3:25" (minutes:seconds), "剩余 1:02:03" past an hour; "" for a negative time.
std::wstring TimeLeftText(double seconds);
/// "12.4 MB/s", "850 KB/s" (1024-based, as the sizes of the room label).
std::wstring SpeedText(double bytesPerSecond);

}  // namespace launch
