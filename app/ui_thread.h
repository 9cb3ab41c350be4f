// The one way the launch flow's worker threads (package query, download, unpacking) hand
// work to the user-interface thread, which owns the window's controls. Workers queue
// calls; the queue wakes the user-interface thread once per batch and the window runs
// everything queued there, in order. Portable: the wake-up is the owner's (a posted
// window message on Windows).
#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace app {

class UiThreadQueue {
 public:
  /// Asks the user-interface thread to call RunPending soon; false when it cannot.
  using Wake = std::function<bool()>;
  /// Calls queued without a slot never replace one another.
  static constexpr int kNoSlot = -1;

  explicit UiThreadQueue(Wake wake) : wake_(std::move(wake)) {}

  /// Queues `call` from any thread. A call queued for a `slot` replaces the one of the
  /// same slot that has not run yet: for progress only the latest value is worth
  /// drawing. Calls that cannot be delivered (no wake-up possible) are dropped.
  void Post(std::function<void()> call, int slot = kNoSlot);

  /// Runs every queued call, oldest first; on the user-interface thread. Calls queued
  /// while it runs wait for the next wake-up.
  void RunPending();

 private:
  struct Entry {
    int slot;
    std::function<void()> call;
  };

  Wake wake_;
  std::mutex mutex_;
  std::vector<Entry> pending_;
  bool wakePending_ = false;
};

}  // namespace app
