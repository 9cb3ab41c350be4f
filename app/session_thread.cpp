#include "app/session_thread.h"

#include <future>

#include "platform/debug_output.h"
#include "platform/detached_thread.h"
#include "platform/win32_owners.h"
#include "ui/paint_manager.h"

namespace app {
namespace {

const wchar_t kWindowClass[] = L"QuavLauncherSession";

}  // namespace

SessionThread::SessionThread()
    : queue_([this] { return window_ && ::PostMessageW(window_, kMsgRunTasks, 0, 0) != FALSE; }) {}

bool SessionThread::Prepare() {
  std::call_once(startOnce_, [this] { started_ = Start(); });
  return started_;
}

bool SessionThread::Post(std::function<void()> task) {
  if (!Prepare()) {
    platform::DebugOutput("The session thread cannot be started");
    return false;
  }
  queue_.Post(std::move(task));
  return true;
}

bool SessionThread::Start() {
  auto ready = std::make_shared<std::promise<HWND>>();
  std::future<HWND> window = ready->get_future();
  const bool started = platform::StartDetachedThread("The session thread", [this, ready] {
    // The login and pay windows host the browser control: an OLE apartment for the life
    // of the thread.
    const platform::ComScope ole(platform::ComScope::Kind::kOle);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &SessionThread::WindowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    ::RegisterClassW(&wc);
    HWND hwnd = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  wc.hInstance, this);
    ready->set_value(hwnd);
    if (!hwnd) return;
    // Never left: nothing posts a quit message to this thread.
    ui::CPaintManagerUI::RunMessageLoop();
  });
  if (!started) return false;
  window_ = window.get();
  return window_ != nullptr;
}

LRESULT CALLBACK SessionThread::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the message hands its pointer as an LPARAM.
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  } else if (msg == kMsgRunTasks) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): window data: the pointer set at WM_NCCREATE.
    auto* self = reinterpret_cast<SessionThread*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self) self->RunTasks();
    return 0;
  }
  return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

void SessionThread::RunTasks() {
  if (running_) {
    missed_ = true;
    return;
  }
  running_ = true;
  do {
    missed_ = false;
    queue_.RunPending();
  } while (missed_);
  running_ = false;
}

}  // namespace app
