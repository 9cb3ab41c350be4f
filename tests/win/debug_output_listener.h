// Reads this process's debugger output the way a debugger-output viewer does: through
// the system's DBWIN shared buffer. Lets Windows tests assert on the exact bytes the
// launcher writes with OutputDebugStringA.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

class DebugOutputListener {
 public:
  DebugOutputListener();
  ~DebugOutputListener();
  DebugOutputListener(const DebugOutputListener&) = delete;
  DebugOutputListener& operator=(const DebugOutputListener&) = delete;

  /// Whether the shared buffer and events could be set up.
  bool IsListening() const { return ready_; }
  /// Every text received so far from this process, in order.
  std::vector<std::string> Lines();
  /// Waits up to `ms` (written for a quiet machine, at the run's pace: wait_limit.h) until
  /// `text` has been received (exact match) `count` times.
  bool WaitFor(const std::string& text, DWORD ms, int count = 1);
  /// Waits up to `ms` (at the run's pace) until a text starting with `prefix` has been
  /// received.
  bool WaitForPrefix(const std::string& prefix, DWORD ms);
  /// How often `text` has been received.
  int Count(const std::string& text);
  void Clear();

 private:
  void Run();

  HANDLE mutex_ = nullptr;
  HANDLE bufferReady_ = nullptr;
  HANDLE dataReady_ = nullptr;
  HANDLE mapping_ = nullptr;
  const char* view_ = nullptr;
  bool ready_ = false;
  std::atomic<bool> stop_{false};
  std::mutex linesMutex_;
  std::vector<std::string> lines_;
  std::thread thread_;
};

}  // namespace test_support
