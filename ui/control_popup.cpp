#include "ui/control_popup.h"

#include <cwchar>

#include "ui/window_dpi.h"

namespace ui {

bool CControlPopupWnd::IsControlPopup(HWND hwnd) {
  wchar_t name[64] = {};
  return hwnd && ::GetClassNameW(hwnd, name, 64) > 0 && std::wcscmp(name, kClassName) == 0;
}

HWND CControlPopupWnd::HostChainNext(HWND hwnd) {
  if (!hwnd) return nullptr;
  if (::GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) return ::GetAncestor(hwnd, GA_PARENT);
  // A popup's parent is its owner by the system's rules too, but only the toolkit's own
  // popups stand in for a part of their owner; any other top-level window ends the chain.
  if (IsControlPopup(hwnd)) return ::GetWindow(hwnd, GW_OWNER);
  return nullptr;
}

CControlPopupWnd::~CControlPopupWnd() {
  if (Handle()) ::DestroyWindow(Handle());
}

bool CControlPopupWnd::CreateFor(HWND owner) {
  if (Handle() || !owner) return Handle() != nullptr;
  owner_ = owner;
  // Owned: never a task bar button of its own. Tool window: never in Alt+Tab. Not
  // topmost: above its owner only, as the owner's part.
  return Create(owner, L"", WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_TOOLWINDOW, 0, 0, 0,
                0) != nullptr;
}

void CControlPopupWnd::Follow(const RECT& rc, bool visible) {
  HWND hwnd = Handle();
  if (!hwnd || !::IsWindow(owner_) || following_) return;
  following_ = true;
  POINT origin = {0, 0};
  ::ClientToScreen(owner_, &origin);
  const bool show = visible && ::IsWindowVisible(owner_) && !::IsIconic(owner_) &&
                    rc.right > rc.left && rc.bottom > rc.top;
  // Directly above the owner: after whatever window is right above it. The system keeps
  // owned windows above their owner when the owner comes up, but a popup shown again
  // after being hidden keeps its old place unless it is put back.
  // The place is always given, never left out: a window system may restack the owner
  // while the popup is hidden and only put a popup back where it is told to.
  HWND above = ::GetWindow(owner_, GW_HWNDPREV);
  if (above == hwnd) above = ::GetWindow(hwnd, GW_HWNDPREV);
  const UINT flags = SWP_NOACTIVATE | SWP_NOOWNERZORDER | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
  HWND insertAfter = above ? above : HWND_TOP;
  ::SetWindowPos(hwnd, insertAfter, origin.x + rc.left, origin.y + rc.top, rc.right - rc.left,
                 rc.bottom - rc.top, flags);
  const bool enabled = ::IsWindowEnabled(owner_) != FALSE;
  if ((::IsWindowEnabled(hwnd) != FALSE) != enabled) ::EnableWindow(hwnd, enabled);
  following_ = false;
}

LRESULT CControlPopupWnd::RouteMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SETFOCUS:
      // The keyboard belongs to the control's own window inside.
      if (HWND child = ::GetWindow(Handle(), GW_CHILD)) ::SetFocus(child);
      return 0;
    case WM_NCACTIVATE:
      // The popup is a part of its owner: while the page has the focus the owner keeps
      // its active look, and loses it with the popup.
      if (::IsWindow(owner_)) ::SendMessageW(owner_, WM_NCACTIVATE, wParam, 0);
      return CallPreviousProc(msg, wParam, lParam);
    case WM_SYSCOMMAND:
      // Keys typed in the page (Alt+F4, Alt) make system commands for the top-level window
      // of the focus, which is this popup: they are meant for the owner.
      if (::IsWindow(owner_)) ::PostMessageW(owner_, WM_SYSCOMMAND, wParam, lParam);
      return 0;
    case WM_CLOSE:
      // Closing the popup alone would take the control's window with it; a request to
      // close it is the player's request to close the window it belongs to.
      if (::IsWindow(owner_)) ::PostMessageW(owner_, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_ERASEBKGND: {
      RECT rc = {};
      ::GetClientRect(Handle(), &rc);
      // NOLINTNEXTLINE(performance-no-int-to-ptr): WM_ERASEBKGND hands the DC as its WPARAM.
      ::FillRect(reinterpret_cast<HDC>(wParam), &rc,
                 static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
      return 1;
    }
    case kMsgDpiChanged:
      // The owner lays the control out at its new scale and moves the popup itself.
      return 0;
    default:
      return CallPreviousProc(msg, wParam, lParam);
  }
}

}  // namespace ui
