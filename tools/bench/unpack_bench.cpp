// Unpacks one archive with the launcher's extraction worker (TamsuSdk::UnpackTool over the
// 7-Zip extraction library) and prints how long it took and the process's peak memory.
// Driven by unpack_bench.sh under Wine; not part of the launcher.
//
//   unpack_bench.exe <7zxa.dll> <archive.7z> <output folder>
#include <windows.h>
// After windows.h:
#include <psapi.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/text_encoding.h"
#include "unpack/unpack_tool.h"

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argc != 4) {
    std::fprintf(stderr, "usage: unpack_bench <7zxa.dll> <archive.7z> <output folder>\n");
    return 2;
  }
  HANDLE finished = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> succeeded{false};
  std::atomic<int> reports{0};
  std::atomic<double> lastShare{0.0};

  LARGE_INTEGER frequency, start, end;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&start);
  {
    TamsuSdk::UnpackTool tool(argv[1]);
    tool.progressCallback = [&](double share) {
      ++reports;
      lastShare = share;
    };
    tool.successCallback = [&](std::wstring) {
      succeeded = true;
      ::SetEvent(finished);
    };
    tool.failureCallback = [&](std::wstring, const platform::Utf8Text& text) {
      std::fprintf(stderr, "unpacking failed: %s\n", text.CStr());
      ::SetEvent(finished);
    };
    tool.extract(argv[2], argv[3]);
  }
  ::WaitForSingleObject(finished, INFINITE);
  ::QueryPerformanceCounter(&end);

  PROCESS_MEMORY_COUNTERS memory = {};
  memory.cb = sizeof(memory);
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof(memory));
  const double seconds =
      static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
  std::printf("seconds=%.3f peak_working_set_mib=%.1f peak_private_mib=%.1f reports=%d last=%.6f\n",
              seconds, memory.PeakWorkingSetSize / 1048576.0, memory.PeakPagefileUsage / 1048576.0,
              reports.load(), lastShare.load());
  return succeeded ? 0 : 1;
}
