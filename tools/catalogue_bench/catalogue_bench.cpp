// Times the package catalogue's steps with the launcher's own code, for
// tools/bench/launcher_bench.sh catalogue; not part of the launcher.
//
//   catalogue_bench.exe catalogue <7zxa.dll> <url> <catalogue file>
//       reads the package's catalogue at its link and keeps it in the file
//   catalogue_bench.exe quick|full <catalogue file> <game folder>
//       the quick check (sizes) or the full check (CRC-32 of every byte)
//   catalogue_bench.exe repair <7zxa.dll> <url> <game folder> <catalogue file>
//       the quick check, then the repair of what it found, from the package at its link
//
// Prints "seconds=<s> items=<n> damaged=<n>" on success and exits 0.
#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "app/install_check.h"
#include "app/remote_package_win32.h"
#include "platform/text_encoding.h"
#include "state/local_system.h"
#include "unpack/catalogue.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

bool Load(const std::wstring& file, unpack::Catalogue* catalogue) {
  std::string text;
  return state::MachineSystem().ReadFile(file, &text) && unpack::ParseCatalogue(text, catalogue);
}

int Usage() {
  std::fprintf(stderr,
               "usage: catalogue_bench catalogue <dll> <url> <file> | quick|full <file> <folder> "
               "| repair <dll> <url> <folder> <file>\n");
  return 2;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (!argv || argc < 4) return Usage();
  const std::wstring verb = argv[1];
  std::vector<std::wstring> args(argv + 2, argv + argc);
  ::LocalFree(argv);
  state::LocalSystem& files = state::MachineSystem();

  if (verb == L"catalogue" && args.size() == 3) {
    app::RemotePackageReader reader({});
    unpack::Catalogue catalogue;
    platform::Utf8Text failure;
    const auto start = Clock::now();
    const auto answer =
        reader.ReadCatalogue(platform::WideToUtf8(args[1]).Bytes(), args[0], &catalogue, &failure);
    const double seconds = Since(start);
    if (answer != app::PackageReader::Answer::kRead) {
      std::fprintf(stderr, "catalogue not read: %s\n", failure.CStr());
      return 1;
    }
    files.WriteFileFlushed(args[2], unpack::FormatCatalogue(catalogue));
    std::printf("seconds=%.3f items=%zu damaged=0\n", seconds, catalogue.items.size());
    return 0;
  }
  if ((verb == L"quick" || verb == L"full") && args.size() == 2) {
    unpack::Catalogue catalogue;
    if (!Load(args[0], &catalogue)) return 1;
    const auto start = Clock::now();
    const std::vector<app::DamagedFile> damaged =
        verb == L"quick" ? app::FindMissingFiles(catalogue, args[1], files)
                         : app::FindChangedFiles(catalogue, args[1], files, nullptr);
    std::printf("seconds=%.3f items=%zu damaged=%zu\n", Since(start), catalogue.items.size(),
                damaged.size());
    return 0;
  }
  if (verb == L"repair" && args.size() == 4) {
    unpack::Catalogue catalogue;
    if (!Load(args[3], &catalogue)) return 1;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false, ok = false;
    app::RemotePackageReader reader({
        nullptr,
        [&](const app::ExtractionResult& result) {
          if (result.outcome != app::ExtractionOutcome::kDone) {
            std::fprintf(stderr, "repair failed: %s\n", result.message.CStr());
          }
          std::lock_guard<std::mutex> lock(mutex);
          done = true;
          ok = result.outcome == app::ExtractionOutcome::kDone;
          ended.notify_all();
        },
    });
    const auto start = Clock::now();
    const std::vector<app::DamagedFile> damaged = app::FindMissingFiles(catalogue, args[2], files);
    reader.Repair(platform::WideToUtf8(args[1]).Bytes(), app::PathsOf(damaged), args[2], args[0]);
    std::unique_lock<std::mutex> lock(mutex);
    ended.wait(lock, [&] { return done; });
    std::printf("seconds=%.3f items=%zu damaged=%zu\n", Since(start), catalogue.items.size(),
                damaged.size());
    return ok ? 0 : 1;
  }
  return Usage();
}
