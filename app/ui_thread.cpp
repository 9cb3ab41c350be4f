/*
 * Queues calls from any thread for one consumer thread and wakes that thread once per batch.
 * wakePending_ stays set until RunPending takes the batch, so later posts add calls without waking
 * again.
 */
#include "app/ui_thread.h"

#include <algorithm>
#include <utility>

namespace app {

void UiThreadQueue::Post(std::function<void()> call, int slot) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto queued = pending_.end();
    if (slot != kNoSlot) {
      queued = std::find_if(pending_.begin(), pending_.end(),
                            [slot](const Entry& entry) { return entry.slot == slot; });
    }
    // A slotted call replaces the pending call of its slot and keeps that call's place, so only
    // the latest one runs.
    if (queued != pending_.end()) {
      queued->call = std::move(call);
    } else {
      pending_.push_back({slot, std::move(call)});
    }
    if (!wakePending_) wakePending_ = wake = true;
  }
  // Woken outside the lock: the wake-up may run RunPending synchronously.
  if (wake && !wake_()) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.clear();
    wakePending_ = false;
  }
}

void UiThreadQueue::RunPending() {
  std::vector<Entry> batch;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    batch.swap(pending_);
    wakePending_ = false;
  }
  for (Entry& entry : batch) entry.call();
}

}  // namespace app
