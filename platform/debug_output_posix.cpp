/*
 * Native debugger output: while a capture object lives, each text goes to that test's sink;
 * otherwise it goes to standard error as "[debug] " plus the text and a line end. One mutex
 * serialises both the writes and the swapping of sinks.
 */
#include <cstdio>
#include <mutex>

#include "platform/debug_output.h"

namespace platform {
namespace {
std::mutex g_mutex;
std::function<void(const std::string&)> g_sink;
}  // namespace

void DebugOutput(const AnsiText& text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_sink) {
    g_sink(text.Bytes());
    return;
  }
  std::fprintf(stderr, "[debug] %s\n", text.CStr());
}

DebugOutputCapture::DebugOutputCapture(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Keeping the previous sink lets nested captures hand it back as each one ends.
  previous_ = std::move(g_sink);
  g_sink = std::move(sink);
}

DebugOutputCapture::~DebugOutputCapture() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_sink = std::move(previous_);
}

}  // namespace platform
