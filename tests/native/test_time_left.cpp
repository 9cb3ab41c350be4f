// The time left on the download screen: calm on real-looking traces, right soon after the
// speed changes, nothing before enough data, a new round after a resume; and its texts.
#include <gtest/gtest.h>

#include "app/time_left.h"
#include "time_left_traces.h"

namespace {

using launch::TimeLeftEstimator;

TEST(TimeLeft, TracesGiveACalmAndTrueEstimate) {
  for (const time_left_test::Trace& trace : time_left_test::Traces()) {
    SCOPED_TRACE(trace.name);
    TimeLeftEstimator estimator;
    const time_left_test::Figures figures = time_left_test::Measure(trace, estimator);
    // Nothing before about five seconds of reports, then an estimate.
    EXPECT_GE(figures.firstShown, TimeLeftEstimator::kWarmUpSeconds);
    EXPECT_LT(figures.firstShown, TimeLeftEstimator::kWarmUpSeconds + 1);
    // Calm: at most 1 % per second beyond counting down (the median), never a rise of
    // more than 10 % from one report to the next.
    EXPECT_LE(figures.medianChangePerSecond, 0.01);
    EXPECT_EQ(figures.upwardRevisions, 0);
    if (trace.changeSeconds >= 0) {
      // Within 25 % of the truth 20 s after the speed halved (before it, no estimator
      // can know the future: the mean error is only printed, by the benchmark).
      EXPECT_LE(figures.errorAfterChange, 0.25);
    } else {
      EXPECT_LT(figures.meanError, 0.15);
    }
  }
}

TEST(TimeLeft, ANewRoundStartsFromNothing) {
  TimeLeftEstimator estimator;
  for (int t = 0; t <= 10; ++t) estimator.Report(t, t * 1000u, 100000u);
  ASSERT_GT(estimator.SecondsLeft(), 0);
  EXPECT_NEAR(estimator.Speed(), 1000, 1);
  // The download started over (its part was thrown away): fewer bytes than before.
  estimator.Report(11, 0, 100000);
  EXPECT_LT(estimator.SecondsLeft(), 0);
  EXPECT_EQ(estimator.Speed(), 0);
  // A retry after a pause resumes where it was: the caller says so.
  estimator.Reset();
  estimator.Report(40, 5000, 100000);
  EXPECT_LT(estimator.SecondsLeft(), 0);
}

TEST(TimeLeft, AStallCountsDownAndAFinishedStepShowsZero) {
  TimeLeftEstimator estimator;
  for (int t = 0; t <= 10; ++t) estimator.Report(t, t * 1000u, 20000u);
  const double before = estimator.SecondsLeft();
  // No byte for a second: the speed drops, but within the dead band the value only counts
  // down.
  estimator.Report(11, 10000, 20000);
  EXPECT_DOUBLE_EQ(estimator.SecondsLeft(), before - 1);
  for (int t = 12; t <= 22; ++t) estimator.Report(t, std::min(20000u, (t - 1) * 1000u), 20000u);
  EXPECT_LT(estimator.SecondsLeft(), 1.5);
  EXPECT_GE(estimator.SecondsLeft(), 0);
}

TEST(TimeLeft, Texts) {
  const struct {
    double seconds;
    const wchar_t* text;
  } times[] = {{-1, L""},
               {0, L"\u5269\u4f59 0:00"},
               {42.4, L"\u5269\u4f59 0:42"},
               {205, L"\u5269\u4f59 3:25"},
               {3599.6, L"\u5269\u4f59 1:00:00"},
               {3723, L"\u5269\u4f59 1:02:03"}};
  for (const auto& c : times) EXPECT_EQ(launch::TimeLeftText(c.seconds), c.text) << c.seconds;
  EXPECT_EQ(launch::SpeedText(12.4 * 1024 * 1024), L"12.4 MB/s");
  EXPECT_EQ(launch::SpeedText(850 * 1024), L"850 KB/s");
  EXPECT_EQ(launch::SpeedText(0), L"0 KB/s");
}

}  // namespace
