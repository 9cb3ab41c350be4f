#include "app/time_left.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace launch {
namespace {

// The share of the way towards a new value that `dt` seconds cover at time constant `tau`.
double Weight(double dt, double tau) { return 1.0 - std::exp(-dt / tau); }

}  // namespace

void TimeLeftEstimator::Reset() { *this = TimeLeftEstimator(); }

void TimeLeftEstimator::Report(double seconds, std::uint64_t done, std::uint64_t total) {
  if (started_ && done < lastDone_) Reset();
  if (!started_) {
    started_ = true;
    firstSeconds_ = lastSeconds_ = seconds;
    firstDone_ = lastDone_ = done;
    return;
  }
  const double dt = seconds - lastSeconds_;
  if (dt <= 0.0) return;
  const double instant = static_cast<double>(done - lastDone_) / dt;
  // The first interval is the first speed; later ones move it by their time's weight.
  speed_ = haveSpeed_ ? speed_ + Weight(dt, kSpeedSeconds) * (instant - speed_) : instant;
  haveSpeed_ = true;
  lastSeconds_ = seconds;
  lastDone_ = done;

  const double left = total > done ? static_cast<double>(total - done) : 0.0;
  if (speed_ <= 0.0) return;  // nothing to divide by: the shown value keeps counting down
  if (!ready_) {
    if (seconds - firstSeconds_ < kWarmUpSeconds) return;
    // The first estimate starts from the average of the warm-up: its first intervals
    // (a connection being set up) would weigh on a smoothed speed for many seconds.
    speed_ = static_cast<double>(done - firstDone_) / (seconds - firstSeconds_);
    if (speed_ <= 0.0) return;
    ready_ = true;
    shown_ = left / speed_;
    return;
  }
  const double raw = left / speed_;
  // Counts down by itself; follows the raw estimate only past the dead band.
  shown_ = std::max(0.0, shown_ - dt);
  const double gap = raw - shown_;
  if (std::fabs(gap) <= std::max(kDeadBandSeconds, kDeadBandShare * shown_)) return;
  shown_ += gap * Weight(dt, gap < 0 ? kDownSeconds : kUpSeconds);
}

std::wstring TimeLeftText(double seconds) {
  if (seconds < 0) return std::wstring();
  const long long total = std::llround(seconds);
  const long long hours = total / 3600;
  const long long minutes = total / 60 % 60;
  const long long rest = total % 60;
  wchar_t text[48];
  if (hours > 0) {
    std::swprintf(text, sizeof text / sizeof text[0], L"\u5269\u4f59 %lld:%02lld:%02lld", hours,
                  minutes, rest);
  } else {
    std::swprintf(text, sizeof text / sizeof text[0], L"\u5269\u4f59 %lld:%02lld", minutes, rest);
  }
  return text;
}

std::wstring SpeedText(double bytesPerSecond) {
  wchar_t text[32];
  const double kib = bytesPerSecond / 1024.0;
  if (kib >= 1024.0) {
    std::swprintf(text, sizeof text / sizeof text[0], L"%.1f MB/s", kib / 1024.0);
  } else {
    std::swprintf(text, sizeof text / sizeof text[0], L"%.0f KB/s", kib);
  }
  return text;
}

}  // namespace launch
