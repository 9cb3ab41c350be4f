#include "ui/paint_manager.h"

#include <windowsx.h>

#include <algorithm>
#include <mutex>

#include "platform/resource_bytes.h"
#include "ui/control_popup.h"
#include "ui/window_dpi.h"

namespace ui {
namespace {

HINSTANCE g_moduleInstance = nullptr;
HINSTANCE g_resourceInstance = nullptr;

// Every live manager of the process, oldest first. The window threads (user interface,
// login worker, channel thread) each look through it in their message loops.
std::mutex g_managersMutex;
std::vector<CPaintManagerUI*> g_managers;

}  // namespace

CPaintManagerUI::CPaintManagerUI() { SetTextRasterizer(&text_); }

CPaintManagerUI::~CPaintManagerUI() {
  Detach();
  ReleaseLayeredSurface();
}

void CPaintManagerUI::SetModuleInstance(HINSTANCE instance) { g_moduleInstance = instance; }

HINSTANCE CPaintManagerUI::GetModuleInstance() { return g_moduleInstance; }

void CPaintManagerUI::SetResourceInstance(HINSTANCE instance) { g_resourceInstance = instance; }

HINSTANCE CPaintManagerUI::GetResourceInstance() {
  return g_resourceInstance ? g_resourceInstance : g_moduleInstance;
}

void CPaintManagerUI::Init(HWND hwnd) {
  hwnd_ = hwnd;
  // Before the skin is read: its sizes become pixels at this scale.
  SetDpi(WindowDpi(hwnd));
  if (!paintDc_) paintDc_ = platform::WindowDc(hwnd);
  std::lock_guard<std::mutex> lock(g_managersMutex);
  if (std::find(g_managers.begin(), g_managers.end(), this) == g_managers.end()) {
    g_managers.push_back(this);
  }
}

void CPaintManagerUI::Detach() {
  std::lock_guard<std::mutex> lock(g_managersMutex);
  g_managers.erase(std::remove(g_managers.begin(), g_managers.end(), this), g_managers.end());
}

bool CPaintManagerUI::AddTranslateAccelerator(ITranslateAccelerator* hook) {
  std::lock_guard<std::mutex> lock(hooksMutex_);
  if (!hook || std::find(accelerators_.begin(), accelerators_.end(), hook) != accelerators_.end())
    return false;
  accelerators_.push_back(hook);
  return true;
}

bool CPaintManagerUI::RemoveTranslateAccelerator(ITranslateAccelerator* hook) {
  std::lock_guard<std::mutex> lock(hooksMutex_);
  auto it = std::find(accelerators_.begin(), accelerators_.end(), hook);
  if (it == accelerators_.end()) return false;
  accelerators_.erase(it);
  return true;
}

void CPaintManagerUI::AddWindowFollower(IWindowFollower* follower) {
  if (!follower || std::find(followers_.begin(), followers_.end(), follower) != followers_.end())
    return;
  followers_.push_back(follower);
  // Joining a window already on screen: the window system may still restack it.
  if (layeredActive_ && hwnd_ && ::IsWindowVisible(hwnd_)) StartFollowCheck();
}

void CPaintManagerUI::StartFollowCheck() {
  followCheckUntil_ = ::GetTickCount() + kFollowCheckMs;
  ArmLayeredTimer();
}

void CPaintManagerUI::RemoveWindowFollower(IWindowFollower* follower) {
  followers_.erase(std::remove(followers_.begin(), followers_.end(), follower), followers_.end());
}

void CPaintManagerUI::NotifyFollowers() {
  // A copy: a follower may leave while it follows (its control released).
  const std::vector<IWindowFollower*> followers = followers_;
  for (IWindowFollower* follower : followers) follower->OnHostWindowChanged();
}

int CPaintManagerUI::RunMessageLoop() {
  MSG msg = {};
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (!TranslateQueuedMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  return static_cast<int>(msg.wParam);
}

bool CPaintManagerUI::TranslateQueuedMessage(MSG* msg) {
  std::vector<CPaintManagerUI*> managers;
  {
    std::lock_guard<std::mutex> lock(g_managersMutex);
    managers = g_managers;
  }
  // Newest first: of nested skinned windows, the innermost (opened last) hears first.
  const LONG_PTR style = ::GetWindowLongPtrW(msg->hwnd, GWL_STYLE);
  if ((style & WS_CHILD) || CControlPopupWnd::IsControlPopup(msg->hwnd)) {
    // A child window's message (the embedded browser's, say) goes to every manager whose
    // window is the child itself or one of its ancestors, wherever that manager's thread
    // is; it is consumed only by an accelerator hook. A control's popup over a layered
    // window counts as a part of its owner.
    for (auto it = managers.rbegin(); it != managers.rend(); ++it) {
      CPaintManagerUI* manager = *it;
      for (HWND w = msg->hwnd; w; w = CControlPopupWnd::HostChainNext(w)) {
        if (manager->hwnd_ != w) continue;
        if (manager->TranslateAccelerator(msg)) return true;
        LRESULT ignored = 0;
        manager->PreMessageHandler(msg->message, msg->wParam, msg->lParam, ignored);
        break;
      }
    }
    return false;
  }
  for (auto it = managers.rbegin(); it != managers.rend(); ++it) {
    CPaintManagerUI* manager = *it;
    if (manager->hwnd_ != msg->hwnd) continue;
    if (manager->TranslateAccelerator(msg)) return true;
    LRESULT result = 0;
    return manager->PreMessageHandler(msg->message, msg->wParam, msg->lParam, result);
  }
  return false;
}

bool CPaintManagerUI::TranslateAccelerator(MSG* msg) {
  std::vector<ITranslateAccelerator*> hooks;
  {
    std::lock_guard<std::mutex> lock(hooksMutex_);
    hooks = accelerators_;
  }
  for (ITranslateAccelerator* hook : hooks) {
    if (hook->TranslateAccelerator(msg) == S_OK) return true;
  }
  return false;
}

bool CPaintManagerUI::PreMessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  const std::vector<IMessageFilterUI*> filters = PreFilters();
  for (IMessageFilterUI* filter : filters) {
    bool handled = false;
    LRESULT r = filter->FilterMessage(msg, wParam, lParam, handled);
    if (handled) {
      result = r;
      return true;
    }
  }
  if (msg == WM_KEYDOWN && wParam == VK_TAB) {
    // The controls belong to their window's thread; a Tab seen by another thread's loop
    // (a child window of this one running elsewhere) leaves their focus alone.
    if (!hwnd_ || ::GetWindowThreadProcessId(hwnd_, nullptr) != ::GetCurrentThreadId()) {
      return false;
    }
    const bool backwards = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
    if (MoveFocus(!backwards)) {
      result = 0;
      return true;
    }
  }
  return false;
}

bool CPaintManagerUI::MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (!hwnd_) return false;
  switch (msg) {
    case kMsgAsyncNotify:
      DeliverQueuedNotifications();
      result = 0;
      return true;
    case WM_CLOSE: {
      // Give the focus back to the owner so it does not end up nowhere.
      HWND owner = ::GetWindow(hwnd_, GW_OWNER);
      if (owner && ::GetActiveWindow() == hwnd_) ::SetFocus(owner);
      return false;
    }
    case WM_GETMINMAXINFO: {
      // The skin's limits win over the defaults; a component of 0 is not applied.
      // NOLINTNEXTLINE(performance-no-int-to-ptr): the message hands its pointer as an LPARAM.
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      const SIZE minInfo = GetMinInfo();
      const SIZE maxInfo = GetMaxInfo();
      if (minInfo.cx > 0) info->ptMinTrackSize.x = minInfo.cx;
      if (minInfo.cy > 0) info->ptMinTrackSize.y = minInfo.cy;
      if (maxInfo.cx > 0) info->ptMaxTrackSize.x = maxInfo.cx;
      if (maxInfo.cy > 0) info->ptMaxTrackSize.y = maxInfo.cy;
      // A maximised window must not pass the limit either.
      if (maxInfo.cx > 0 && info->ptMaxSize.x > maxInfo.cx) info->ptMaxSize.x = maxInfo.cx;
      if (maxInfo.cy > 0 && info->ptMaxSize.y > maxInfo.cy) info->ptMaxSize.y = maxInfo.cy;
      return false;
    }
    case WM_WINDOWPOSCHANGED:
    case WM_ENABLE: {
      if (msg == WM_WINDOWPOSCHANGED &&
          // NOLINTNEXTLINE(performance-no-int-to-ptr): the message hands its pointer as an LPARAM.
          (reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_SHOWWINDOW)) {
        layeredShownFresh_ = true;
      }
      NotifyFollowers();
      return false;
    }
    case kMsgDpiChanged: {
      // Moved to a monitor of another scale, or its scale changed: lay out and draw at
      // the new one, on the rectangle the system suggests for it.
      SetDpi(LOWORD(wParam));
      layerValid_ = false;
      // NOLINTNEXTLINE(performance-no-int-to-ptr): the message hands its pointer as an LPARAM.
      if (const auto* suggested = reinterpret_cast<const RECT*>(lParam)) {
        ::SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                       suggested->right - suggested->left, suggested->bottom - suggested->top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
      }
      InvalidateWhole();
      result = 0;
      return true;
    }
    case WM_ERASEBKGND:
      result = 1;
      return true;
    case WM_PAINT:
      OnPaint();
      result = 0;
      return true;
    case WM_SHOWWINDOW:
      // A hidden layered window has nothing to present: its redraw ticks would only wake
      // the thread a hundred times a second (the launcher stays hidden for a whole game).
      if (layeredActive_) {
        if (wParam) {
          ArmLayeredTimer();
        } else {
          DisarmLayeredTimer();
        }
      }
      return false;
    case WM_TIMER:
      if (wParam != kLayeredTimerId || !layeredActive_) return false;
      if (followCheckUntil_ != 0) {
        if (static_cast<LONG>(::GetTickCount() - followCheckUntil_) < 0) {
          NotifyFollowers();
        } else {
          followCheckUntil_ = 0;
        }
      }
      if (!::IsIconic(hwnd_) && ::IsWindowVisible(hwnd_)) {
        RECT update = {};
        if (::GetUpdateRect(hwnd_, &update, FALSE)) {
          ::ValidateRect(hwnd_, &update);
          if (!::IsRectEmpty(&layeredPending_)) {
            ::UnionRect(&update, &update, &layeredPending_);
          }
        } else {
          update = layeredPending_;
        }
        layeredPending_ = RECT{0, 0, 0, 0};
        if (!::IsRectEmpty(&update)) {
          if (::GetTickCount() - lastPresentTick_ < kMinPresentGapMs) {
            layeredPending_ = update;  // for a later tick
          } else {
            PaintLayered(update);
          }
        }
      } else {
        // Hidden or minimized: what is pending waits for the show or the restore, which
        // sets the tick again.
        DisarmLayeredTimer();
      }
      // Nothing left to present and no followers to watch: the tick stops until the next
      // change.
      if (::IsRectEmpty(&layeredPending_) && followCheckUntil_ == 0) DisarmLayeredTimer();
      result = 0;
      return true;
    case WM_SIZE: {
      // Restored from the task bar: on screen again with the first present after it.
      if (wParam == SIZE_MINIMIZED) layeredShownFresh_ = true;
      RECT client = {};
      ::GetClientRect(hwnd_, &client);
      SetClientRect(client);
      layerValid_ = false;
      InvalidateWhole();
      return false;
    }
    case WM_MOUSEMOVE: {
      if (!trackingMouse_) {
        TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, hwnd_, 0};
        trackingMouse_ = ::TrackMouseEvent(&track) != FALSE;
      }
      MouseMove(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return false;
    }
    case WM_MOUSELEAVE:
      trackingMouse_ = false;
      MouseLeave();
      return false;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      ::SetFocus(hwnd_);
      MouseDown(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return false;
    case WM_LBUTTONUP:
      MouseUp(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return false;
    case WM_SETCURSOR: {
      if (LOWORD(lParam) != HTCLIENT) return false;
      POINT pt = {};
      ::GetCursorPos(&pt);
      ::ScreenToClient(hwnd_, &pt);
      CControlUI* control = FindControlAt(pt);
      if (!control || !control->WantsHandCursor()) return false;
      ::SetCursor(::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND)));
      result = TRUE;
      return true;
    }
    case WM_KEYDOWN:
      if (KeyDown(wParam)) {
        result = 0;
        return true;
      }
      return false;
    default:
      return false;
  }
}

void CPaintManagerUI::OnLayeredChanged() { SetLayeredWindow(IsLayered()); }

void CPaintManagerUI::SetLayeredWindow(bool on) {
  if (!hwnd_ || (::GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_CHILD)) return;
  if (on && !updateLayeredWindow_) {
    HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    updateLayeredWindow_ = reinterpret_cast<UpdateLayeredWindowFn>(
        reinterpret_cast<void*>(::GetProcAddress(user32, "UpdateLayeredWindow")));
    if (!updateLayeredWindow_) return;
  }
  const LONG_PTR exStyle = ::GetWindowLongPtrW(hwnd_, GWL_EXSTYLE);
  if (on) {
    ::SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
  } else {
    DisarmLayeredTimer();
    ::SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, exStyle & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
    ReleaseLayeredSurface();
  }
  layeredActive_ = on;
  layerValid_ = false;
  InvalidateWhole();
}

void CPaintManagerUI::ArmLayeredTimer() {
  if (!layeredActive_ || layeredTimerArmed_ || !hwnd_) return;
  layeredTimerArmed_ = ::SetTimer(hwnd_, kLayeredTimerId, kLayeredTimerMs, nullptr) != 0;
}

void CPaintManagerUI::DisarmLayeredTimer() {
  if (!layeredTimerArmed_) return;
  ::KillTimer(hwnd_, kLayeredTimerId);
  layeredTimerArmed_ = false;
}

void CPaintManagerUI::InvalidateWhole() {
  ::InvalidateRect(hwnd_, nullptr, FALSE);
  ArmLayeredTimer();
}

bool CPaintManagerUI::EnsureLayeredSurface(int width, int height) {
  if (surface_ && surfaceSize_.cx == width && surfaceSize_.cy == height) return true;
  ReleaseLayeredSurface();
  surfaceDc_.Reset(::CreateCompatibleDC(platform::WindowDc(nullptr).Get()));
  BITMAPINFO info = TopDownDibInfo(width, height);
  surface_.Reset(
      ::CreateDIBSection(surfaceDc_.Get(), &info, DIB_RGB_COLORS, &surfaceBits_, nullptr, 0));
  if (!surfaceDc_ || !surface_ || !surfaceBits_) {
    ReleaseLayeredSurface();
    return false;
  }
  surfaceSelected_.emplace(surfaceDc_.Get(), surface_.Get());
  surfaceSize_ = SIZE{width, height};
  return true;
}

void CPaintManagerUI::ReleaseLayeredSurface() {
  surfaceSelected_.reset();
  surfaceDc_.Reset();
  surface_.Reset();
  surfaceBits_ = nullptr;
  surfaceSize_ = SIZE{0, 0};
}

void CPaintManagerUI::PaintLayered(const RECT& update) {
  RECT client = {};
  ::GetClientRect(hwnd_, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  if (width <= 0 || height <= 0 || !EnsureLayeredSurface(width, height)) return;
  if (buffer_.Width() != width || buffer_.Height() != height) {
    buffer_.Resize(width, height);
    layerValid_ = false;
  }
  RECT area = IntersectRects(update, client);
  if (!layerValid_) {
    // A new layer changes every pixel's alpha: present the whole window again.
    RenderLayer(layer_, client);
    layerValid_ = true;
    area = client;
  }
  if (IsRectEmpty(area)) return;
  buffer_.Clear(area);
  Paint(buffer_, client, area);
  ApplyLayerAlpha(buffer_, layer_, area);
  std::copy(buffer_.Data(), buffer_.Data() + static_cast<size_t>(width) * height,
            static_cast<std::uint32_t*>(surfaceBits_));
  ::GdiFlush();

  RECT window = {};
  ::GetWindowRect(hwnd_, &window);
  POINT dest = {window.left, window.top};
  POINT source = {0, 0};
  SIZE size = {width, height};
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, GetOpacity(), AC_SRC_ALPHA};
  updateLayeredWindow_(hwnd_, nullptr, &dest, &size, surfaceDc_.Get(), &source, 0, &blend,
                       ULW_ALPHA);
  lastPresentTick_ = ::GetTickCount();
  if (layeredShownFresh_) {
    // Some window systems (Wine's X11 driver) put a layered window on screen only with
    // its first present after it is shown, restack it above the windows it owns a moment
    // later and tell no one: for a short while after that present its followers check
    // their places at every redraw tick. A window without followers has nothing to check
    // and stops ticking.
    layeredShownFresh_ = false;
    if (!followers_.empty()) StartFollowCheck();
    NotifyFollowers();
  }
}

void CPaintManagerUI::OnPaint() {
  if (layeredActive_) {
    PAINTSTRUCT ps = {};
    ::BeginPaint(hwnd_, &ps);
    ::EndPaint(hwnd_, &ps);
    PaintLayered(ps.rcPaint);
    return;
  }
  PAINTSTRUCT ps = {};
  HDC dc = ::BeginPaint(hwnd_, &ps);
  RECT client = {};
  ::GetClientRect(hwnd_, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  if (buffer_.Width() != width || buffer_.Height() != height) buffer_.Resize(width, height);
  RECT paint = IntersectRects(ps.rcPaint, client);
  if (!IsRectEmpty(paint)) {
    buffer_.Clear(paint);
    Paint(buffer_, client, paint);
    BITMAPINFO info = TopDownDibInfo(width, height);
    ::SetDIBitsToDevice(dc, 0, 0, width, height, 0, 0, 0, height, buffer_.Data(), &info,
                        DIB_RGB_COLORS);
  }
  ::EndPaint(hwnd_, &ps);
}

void CPaintManagerUI::OnInvalidate(const RECT& rc) {
  if (!hwnd_) return;
  if (layeredActive_) {
    // A presented layered window keeps no update region on every system (Wine drops
    // it), so the area waits here for the next redraw tick.
    if (::IsRectEmpty(&layeredPending_)) {
      layeredPending_ = rc;
    } else {
      ::UnionRect(&layeredPending_, &layeredPending_, &rc);
    }
    ArmLayeredTimer();
    return;
  }
  ::InvalidateRect(hwnd_, &rc, FALSE);
}

void CPaintManagerUI::OnInitSize(SIZE size) {
  if (hwnd_) {
    ::SetWindowPos(hwnd_, nullptr, 0, 0, size.cx, size.cy,
                   SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  }
}

void CPaintManagerUI::OnAsyncNotifyQueued() {
  if (hwnd_) ::PostMessageW(hwnd_, kMsgAsyncNotify, 0, 0);
}

bool CPaintManagerUI::LoadResourceBytes(const std::wstring& name, const std::wstring& type,
                                        std::vector<unsigned char>& out) {
  // A name or type of digits only is a numeric id, as resource scripts write them.
  auto resourceName = [](const std::wstring& text) -> LPCWSTR {
    if (text.empty() || text.find_first_not_of(L"0123456789") != std::wstring::npos) {
      return text.c_str();
    }
    return MAKEINTRESOURCEW(_wtoi(text.c_str()));
  };
  if (name.empty()) return false;
  // Without a type the image is taken from the raw data resources.
  LPCWSTR typeName = type.empty() ? MAKEINTRESOURCEW(10) /* RT_RCDATA */ : resourceName(type);
  const platform::ResourceBytes resource =
      platform::FindResourceBytes(GetResourceInstance(), resourceName(name), typeName);
  if (!resource) return false;
  out.assign(resource.data, resource.data + resource.size);
  return true;
}

DWORD CPaintManagerUI::TickCount() const { return ::GetTickCount(); }

void CPaintManagerUI::CaptureMouse(bool capture) {
  if (capture) {
    ::SetCapture(hwnd_);
  } else if (::GetCapture() == hwnd_) {
    ::ReleaseCapture();
  }
}

}  // namespace ui
