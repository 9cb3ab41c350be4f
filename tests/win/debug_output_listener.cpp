/*
 * Collects this process's debug-output text by playing the system's debug-output reader. The
 * constructor opens the shared 4096-byte section and the two events that writers use under those
 * well-known names, then starts a thread that copies every message carrying this process's id into
 * a list. Tests read that list through Lines and Count, poll it with WaitFor and WaitForPrefix,
 * and empty it with Clear. Every access to the list holds linesMutex_. If the events or the view
 * can't be made, no thread starts and the list stays empty.
 */
#include "debug_output_listener.h"

#include <cstring>

#include "wait_limit.h"

namespace test_support {

DebugOutputListener::DebugOutputListener() {
  mutex_ = ::CreateMutexW(nullptr, FALSE, L"DBWinMutex");
  bufferReady_ = ::CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY");
  dataReady_ = ::CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY");
  mapping_ =
      ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, L"DBWIN_BUFFER");
  if (mapping_) {
    view_ = static_cast<const char*>(::MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 4096));
  }
  // mutex_ is not part of the check; only writers take it.
  ready_ = bufferReady_ && dataReady_ && view_;
  if (ready_) thread_ = std::thread(&DebugOutputListener::Run, this);
}

DebugOutputListener::~DebugOutputListener() {
  // Run checks stop_ after each wait of at most 50 ms, so the join returns soon after.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (view_) ::UnmapViewOfFile(view_);
  for (HANDLE h : {mapping_, dataReady_, bufferReady_, mutex_}) {
    if (h) ::CloseHandle(h);
  }
}

void DebugOutputListener::Run() {
  const DWORD self = ::GetCurrentProcessId();
  ::SetEvent(bufferReady_);
  while (!stop_) {
    if (::WaitForSingleObject(dataReady_, 50) != WAIT_OBJECT_0) continue;
    DWORD pid = 0;
    // The section holds the writer's process id, then NUL-terminated text; strnlen stops at the
    // section's 4092 remaining bytes.
    std::memcpy(&pid, view_, sizeof(pid));
    const char* text = view_ + sizeof(DWORD);
    std::string line(text, strnlen(text, 4096 - sizeof(DWORD)));
    // Other processes' messages are dropped but still acknowledged, so their writers are not held
    // up.
    if (pid == self) {
      std::lock_guard<std::mutex> lock(linesMutex_);
      lines_.push_back(line);
    }
    ::SetEvent(bufferReady_);
  }
}

// Returns a copy, so callers loop over it without holding the lock.
std::vector<std::string> DebugOutputListener::Lines() {
  std::lock_guard<std::mutex> lock(linesMutex_);
  return lines_;
}

int DebugOutputListener::Count(const std::string& text) {
  std::lock_guard<std::mutex> lock(linesMutex_);
  int n = 0;
  for (const auto& line : lines_) n += (line == text);
  return n;
}

// Counts exact whole-line matches every 10 ms and checks once more after the scaled limit, so a
// limit of 0 still looks once.
bool DebugOutputListener::WaitFor(const std::string& text, DWORD ms, int count) {
  ms = wait_limit::ScaledMs(ms);
  const DWORD start = ::GetTickCount();
  do {
    if (Count(text) >= count) return true;
    ::Sleep(10);
  } while (::GetTickCount() - start < ms);
  return Count(text) >= count;
}

// Matches lines that start with prefix; an empty prefix matches any line.
bool DebugOutputListener::WaitForPrefix(const std::string& prefix, DWORD ms) {
  ms = wait_limit::ScaledMs(ms);
  const DWORD start = ::GetTickCount();
  while (true) {
    for (const std::string& line : Lines()) {
      if (line.compare(0, prefix.size(), prefix) == 0) return true;
    }
    if (::GetTickCount() - start >= ms) return false;
    ::Sleep(10);
  }
}

void DebugOutputListener::Clear() {
  std::lock_guard<std::mutex> lock(linesMutex_);
  lines_.clear();
}

}  // namespace test_support
