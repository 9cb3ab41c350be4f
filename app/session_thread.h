// The launcher's session thread: it owns the login window and, once the player is signed
// in, every pay window, so that no worker of the flow and not the channel's thread is held
// by a window. Work reaches it posted, in order; it never ends before the process.
#pragma once

#include <functional>
#include <mutex>

#include "app/ui_thread.h"
#include "platform/win_types.h"

namespace app {

class SessionThread {
 public:
  SessionThread();
  SessionThread(const SessionThread&) = delete;
  SessionThread& operator=(const SessionThread&) = delete;

  /// Runs `task` on the session thread (started, with its OLE apartment, by the first
  /// call) after the tasks posted before it. From any thread. A task may run a modal
  /// window: the thread goes on serving its windows meanwhile, and the next task starts
  /// when that one returns. False when the thread cannot be started (the task is
  /// dropped).
  bool Post(std::function<void()> task);
  /// Starts the thread now, ahead of its first task, so that the first window posted to
  /// it does not wait for the thread and its apartment; waits until the thread serves.
  /// From any thread; false when the thread cannot be started.
  bool Prepare();

 private:
  static constexpr UINT kMsgRunTasks = WM_APP + 21;
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  /// The thread's body: its message window and its message loop.
  void Run();
  bool Start();
  /// Runs the queued tasks unless a task is running already (a modal loop inside it
  /// delivered the wake-up): that task's caller runs them once it returns.
  void RunTasks();

  std::once_flag startOnce_;
  bool started_ = false;
  HWND window_ = nullptr;  // written before Start returns, then only read
  UiThreadQueue queue_;
  bool running_ = false;  // on the session thread only
  bool missed_ = false;   // on the session thread only
};

}  // namespace app
