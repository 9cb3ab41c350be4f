// Progress traces of the download screen's steps, made the same way for every run (a
// seeded generator), and what an estimator's shown time left makes of them: the tests
// hold the estimator to its promises on them, the benchmark prints them beside simpler
// estimators (tools/bench/time_left_bench.cpp).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace time_left_test {

struct Sample {
  double seconds;
  std::uint64_t done;
  std::uint64_t total;
};

struct Trace {
  std::string name;
  std::vector<Sample> samples;
  /// Where the speed changed (the halving), or a negative value.
  double changeSeconds = -1;
  double EndSeconds() const { return samples.back().seconds; }
};

constexpr std::uint64_t kMiB = 1 << 20;

/// `total` bytes from `start` on, at `rate(t)` bytes per second, a report every ~0.5 s
/// (the downloader's pace, give or take 20 %), and stalls (no byte) where `stalled(t)`.
template <typename Rate, typename Stalled>
Trace Make(std::string name, std::uint64_t total, std::uint64_t start, Rate rate, Stalled stalled,
           unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> jitter(0.4, 0.6);
  Trace trace{std::move(name), {}};
  double t = 0;
  double done = static_cast<double>(start);
  trace.samples.push_back({t, start, total});
  while (done < static_cast<double>(total)) {
    const double dt = jitter(random);
    if (!stalled(t)) done = std::min<double>(static_cast<double>(total), done + rate(t) * dt);
    t += dt;
    trace.samples.push_back({t, static_cast<std::uint64_t>(done), total});
  }
  return trace;
}

inline std::vector<Trace> Traces() {
  std::vector<Trace> traces;
  const auto never = [](double) { return false; };
  traces.push_back(Make(
      "steady 2 MiB/s", 200 * kMiB, 0, [](double) { return 2.0 * kMiB; }, never, 1));
  // A home line: the rate moves by half its value from report to report, and every 15 s
  // or so the connection stalls for 1 to 4 s.
  {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> spread(0.5, 1.5);
    std::vector<std::pair<double, double>> stalls;
    std::uniform_real_distribution<double> gap(10, 20), length(1, 4);
    for (double t = gap(random); t < 3600; t += gap(random)) {
      const double l = length(random);
      stalls.emplace_back(t, t + l);
      t += l;
    }
    traces.push_back(Make(
        "noisy with stalls of 1-4 s", 300 * kMiB, 0,
        [random, spread](double) mutable { return 2.0 * kMiB * spread(random); },
        [stalls](double t) {
          for (const auto& stall : stalls) {
            if (t >= stall.first && t < stall.second) return true;
          }
          return false;
        },
        2));
  }
  {
    Trace halving = Make(
        "speed halves midway", 240 * kMiB, 0, [](double t) { return (t < 60 ? 2.0 : 1.0) * kMiB; },
        never, 3);
    halving.changeSeconds = 60;
    traces.push_back(std::move(halving));
  }
  traces.push_back(Make(
      "resume from 60 %", 250 * kMiB, 150 * kMiB, [](double) { return 2.0 * kMiB; }, never, 4));
  return traces;
}

/// What an estimator showed over a trace, against the truth.
struct Figures {
  /// Median over the reports of how far the shown value moved beyond counting down, as a
  /// share of itself per second.
  double medianChangePerSecond = 0;
  /// Reports after which the shown value rose by more than 10 %.
  int upwardRevisions = 0;
  /// Mean of |shown - truth| / truth over the reports where something is shown.
  double meanError = 0;
  /// |shown - truth| / truth 20 s after the trace's speed change (0 without one).
  double errorAfterChange = 0;
  /// When the first estimate was shown, seconds into the trace.
  double firstShown = -1;
};

/// Replays `trace` into `estimator` (anything with Report(seconds, done, total) and
/// SecondsLeft(), negative for none) and measures what it showed.
template <typename Estimator>
Figures Measure(const Trace& trace, Estimator& estimator) {
  Figures figures;
  std::vector<double> changes;
  double errorSum = 0;
  int shownCount = 0;
  double lastShown = -1, lastSeconds = 0;
  bool changeMeasured = false;
  const double end = trace.EndSeconds();
  for (const Sample& sample : trace.samples) {
    estimator.Report(sample.seconds, sample.done, sample.total);
    const double shown = estimator.SecondsLeft();
    const double truth = end - sample.seconds;
    if (shown >= 0 && truth > 5) {
      if (figures.firstShown < 0) figures.firstShown = sample.seconds;
      errorSum += std::fabs(shown - truth) / truth;
      ++shownCount;
      if (lastShown > 0) {
        const double dt = sample.seconds - lastSeconds;
        changes.push_back(std::fabs(shown + dt - lastShown) / lastShown / dt);
        if (shown > lastShown * 1.10) ++figures.upwardRevisions;
      }
      if (trace.changeSeconds >= 0 && !changeMeasured &&
          sample.seconds >= trace.changeSeconds + 20) {
        figures.errorAfterChange = std::fabs(shown - truth) / truth;
        changeMeasured = true;
      }
      lastShown = shown;
      lastSeconds = sample.seconds;
    }
  }
  if (!changes.empty()) {
    std::nth_element(changes.begin(), changes.begin() + changes.size() / 2, changes.end());
    figures.medianChangePerSecond = changes[changes.size() / 2];
  }
  figures.meanError = shownCount ? errorSum / shownCount : 0;
  return figures;
}

}  // namespace time_left_test
