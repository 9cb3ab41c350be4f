#include "app/ui_thread.h"

#include <utility>

namespace app {

void UiThreadQueue::Post(std::function<void()> call, int slot) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bool replaced = false;
    if (slot != kNoSlot) {
      for (Entry& entry : pending_) {
        if (entry.slot == slot) {
          entry.call = std::move(call);
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) pending_.push_back({slot, std::move(call)});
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
