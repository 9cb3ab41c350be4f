// Prints, for each recorded trace, how calm and how true the download screen's time left
// is: the median change per second beyond counting down, the upward revisions above 10 %,
// the mean error against the true time left and the error 20 s after a speed change, for
// the launcher's estimator and two references (the average speed since the start; the
// speed of the last report alone). A benchmark, not a test: nothing fails on the figures.
//
//   build/native/tools/time_left_bench/time_left_bench
#include <cstdint>
#include <cstdio>

#include "app/time_left.h"
#include "time_left_traces.h"

namespace {

// Time left at the average speed since the first report.
class AverageSinceStart {
 public:
  void Report(double seconds, std::uint64_t done, std::uint64_t total) {
    if (!started_) {
      started_ = true;
      firstSeconds_ = seconds;
      firstDone_ = done;
    }
    const double speed = seconds > firstSeconds_
                             ? static_cast<double>(done - firstDone_) / (seconds - firstSeconds_)
                             : 0;
    left_ = speed > 0 ? static_cast<double>(total - done) / speed : -1;
  }
  double SecondsLeft() const { return left_; }

 private:
  bool started_ = false;
  double firstSeconds_ = 0;
  std::uint64_t firstDone_ = 0;
  double left_ = -1;
};

// Time left at the speed between the last two reports: what a naive label shows.
class LastReport {
 public:
  void Report(double seconds, std::uint64_t done, std::uint64_t total) {
    if (seen_ && seconds > lastSeconds_) {
      const double speed = static_cast<double>(done - lastDone_) / (seconds - lastSeconds_);
      left_ = speed > 0 ? static_cast<double>(total - done) / speed : left_;
    }
    seen_ = true;
    lastSeconds_ = seconds;
    lastDone_ = done;
  }
  double SecondsLeft() const { return left_; }

 private:
  bool seen_ = false;
  double lastSeconds_ = 0;
  std::uint64_t lastDone_ = 0;
  double left_ = -1;
};

void Print(const char* who, const time_left_test::Figures& f, bool change) {
  std::printf("  %-22s %8.2f %%/s %6d %9.1f %%", who, f.medianChangePerSecond * 100,
              f.upwardRevisions, f.meanError * 100);
  if (change) std::printf(" %10.1f %%", f.errorAfterChange * 100);
  std::printf("\n");
}

}  // namespace

int main() {
  std::printf("%-24s %12s %6s %11s %12s\n", "trace / estimator", "median move", "ups", "mean error",
              "20 s after");
  for (const time_left_test::Trace& trace : time_left_test::Traces()) {
    std::printf("%s (%.0f s)\n", trace.name.c_str(), trace.EndSeconds());
    const bool change = trace.changeSeconds >= 0;
    launch::TimeLeftEstimator launcher;
    AverageSinceStart average;
    LastReport last;
    Print("launcher", time_left_test::Measure(trace, launcher), change);
    Print("average since start", time_left_test::Measure(trace, average), change);
    Print("last report", time_left_test::Measure(trace, last), change);
  }
  return 0;
}
