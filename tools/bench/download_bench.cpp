// Drives the launcher's downloader for tools/bench/download_bench.sh: downloads one URL
// into one file exactly as the launcher does, then prints its wall time and the
// process's peak resident memory.
//
//   download_bench <url> <path>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/debug_output.h"
#include "sdk/file_downloader.h"

namespace {

long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <url> <path>\n", argv[0]);
    return 2;
  }
  // The debugger lines are written as in the launcher, into a sink that drops them
  // (on Windows nobody listens to them either while the player downloads).
  long lines = 0;
  platform::DebugOutputCapture sink([&lines](const std::string&) { ++lines; });
  const long rssBefore = PeakRssKiB();
  bool done = false;
  const auto start = std::chrono::steady_clock::now();
  TamsuSdk::FileDownloader downloader(
      {}, [](double, double, double, double) {}, [&done](std::string) { done = true; });
  downloader.downloadWorker(argv[1], argv[2]);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("seconds %.3f\nrss_before_kib %ld\nrss_peak_kib %ld\ndebug_lines %ld\n", seconds,
              rssBefore, PeakRssKiB(), lines);
  return done ? 0 : 1;
}
