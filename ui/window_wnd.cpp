/*
 * Ties one object to one native window. Create passes the object as the creation parameter, and
 * WindowProc stores it in the window's user data at WM_NCCREATE and forwards each later message to
 * RouteMessage, which by default falls back to the system procedure. At WM_NCDESTROY the pointer
 * is removed and the object gets OnWindowDestroyed and then OnFinalMessage, after which nothing
 * here touches it; Create and RunModal are written so that a self-deleting object is not used past
 * that point. CenterOver hands measured rectangles to PlaceWindow, and Close posts the WM_CLOSE
 * whose wParam RunModal returns.
 */
#include "ui/window_wnd.h"

#include "ui/paint_manager.h"
#include "ui/window_placement.h"

namespace ui {

HWND CWindowWnd::Create(HWND parent, const wchar_t* title, DWORD style, DWORD exStyle, int x, int y,
                        int width, int height, HMENU menu) {
  HINSTANCE instance = CPaintManagerUI::GetModuleInstance();
  const std::wstring className = ClassName();
  WNDCLASSW wc = {};
  wc.style = ClassStyle();
  wc.lpfnWndProc = &CWindowWnd::WindowProc;
  wc.hInstance = instance;
  wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = className.c_str();
  if (!::RegisterClassW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    // No window was ever made, so no WM_NCDESTROY will come; the object's last call has to come
    // from here.
    OnFinalMessage(nullptr);
    return nullptr;
  }
  // WM_NCCREATE keeps the handle; a window that fails after it has had its final message
  // already, and the object may be gone: nothing of it is written here then.
  bool attached = false;
  // Points at a local, so the pointer must be cleared on every path before Create returns.
  attached_ = &attached;
  HWND hwnd = ::CreateWindowExW(exStyle, className.c_str(), title, style, x, y, width, height,
                                parent, menu, instance, this);
  if (hwnd) {
    attached_ = nullptr;
  } else if (!attached) {
    attached_ = nullptr;
    OnFinalMessage(nullptr);
  }
  return hwnd;
}

LRESULT CALLBACK CWindowWnd::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CWindowWnd* self = nullptr;
  if (msg == WM_NCCREATE) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the message hands its pointer as an LPARAM.
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    self = static_cast<CWindowWnd*>(create->lpCreateParams);
    // Set this early so messages sent during creation, such as WM_CREATE, already see Handle().
    self->hwnd_ = hwnd;
    if (self->attached_) *self->attached_ = true;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): window data: the pointer set at WM_NCCREATE.
    self = reinterpret_cast<CWindowWnd*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NCDESTROY && self) {
      // The default handling runs first; the user data is cleared afterwards, so any message
      // arriving later finds no object and goes to DefWindowProcW.
      LRESULT result = ::CallWindowProcW(self->previousProc_, hwnd, msg, wParam, lParam);
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      self->hwnd_ = nullptr;
      self->OnWindowDestroyed(hwnd);
      self->OnFinalMessage(hwnd);  // the object may be gone from here on
      return result;
    }
  }
  // Messages that arrive before WM_NCCREATE, or after teardown, have no object to route to.
  if (!self) return ::DefWindowProcW(hwnd, msg, wParam, lParam);
  return self->RouteMessage(msg, wParam, lParam);
}

LRESULT CWindowWnd::RouteMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return CallPreviousProc(msg, wParam, lParam);
}

LRESULT CWindowWnd::CallPreviousProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  return ::CallWindowProcW(previousProc_, hwnd_, msg, wParam, lParam);
}

void CWindowWnd::CenterOnOwner() { CenterOver(::GetWindow(hwnd_, GW_OWNER)); }

void CWindowWnd::CenterOver(HWND owner) {
  if (!hwnd_) return;
  // A stale owner handle is treated as no owner, so the work area becomes the reference.
  if (owner && !::IsWindow(owner)) owner = nullptr;
  RECT window = {};
  ::GetWindowRect(hwnd_, &window);
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(::MonitorFromWindow(owner ? owner : hwnd_, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT work = monitor.rcWork;
  // Example: a work area spanning 0 to 1920 across, with no owner and a window 400 wide, gives 960
  // - 200 = 760 as the left edge.
  RECT reference = work;
  if (owner && !::IsIconic(owner)) ::GetWindowRect(owner, &reference);
  const POINT place =
      PlaceWindow(reference, SIZE{window.right - window.left, window.bottom - window.top}, work);
  const LONG left = place.x;
  const LONG top = place.y;
  ::SetWindowPos(hwnd_, nullptr, left, top, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::Show(bool show, bool takeFocus) {
  if (!hwnd_) return;
  ::ShowWindow(hwnd_, show ? (takeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

UINT CWindowWnd::RunModal() {
  // Only the handle from here on: the window's final message may delete this object.
  const HWND hwnd = hwnd_;
  if (!hwnd) return 0;
  UINT result = 0;
  HWND owner = ::GetWindow(hwnd, GW_OWNER);
  ::ShowWindow(hwnd, SW_SHOWNORMAL);
  // The owner stays disabled until the window's WM_CLOSE is seen or the loop ends.
  if (owner) ::EnableWindow(owner, FALSE);
  MSG msg = {};
  bool quit = false;
  while (::IsWindow(hwnd) && ::GetMessageW(&msg, nullptr, 0, 0)) {
    // Close posts rather than sends, so its WM_CLOSE passes through this loop and its wParam
    // becomes the result. The owner is enabled again before the close is dispatched, so it can
    // take the focus when the window goes.
    if (msg.message == WM_CLOSE && msg.hwnd == hwnd) {
      result = static_cast<UINT>(msg.wParam);
      if (owner) {
        ::EnableWindow(owner, TRUE);
        ::SetFocus(owner);
      }
    }
    if (!CPaintManagerUI::TranslateQueuedMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  // GetMessageW returns 0 only for WM_QUIT, so msg then still holds that message and its exit
  // code.
  if (msg.message == WM_QUIT) quit = true;
  if (owner) {
    ::EnableWindow(owner, TRUE);
    ::SetFocus(owner);
  }
  // The loop swallowed the quit message; hand it on so the outer loop ends too.
  if (quit) ::PostQuitMessage(static_cast<int>(msg.wParam));
  return result;
}

void CWindowWnd::Close(UINT result) {
  // Posting to a handle that is gone would fail; the check makes Close a no-op then.
  if (!hwnd_ || !::IsWindow(hwnd_)) return;
  ::PostMessageW(hwnd_, WM_CLOSE, static_cast<WPARAM>(result), 0);
}

LRESULT CWindowWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageW(hwnd_, msg, wParam, lParam);
}

LRESULT CWindowWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageW(hwnd_, msg, wParam, lParam);
}

}  // namespace ui
