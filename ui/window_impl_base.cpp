/*
 * A base for captionless windows whose content is built from a skin. RouteMessage sends each
 * message first to a virtual handler, then to OnOtherMessage, then to the paint manager, and
 * finally to the previous window procedure. OnCreate strips the caption, registers this object
 * with the paint manager and opens the skin archive. It then builds the control tree, attaches it,
 * and only then calls OnSkinLoaded. The nonclient handlers make the whole window client area and
 * supply sizing borders, the caption drag area and rounded corners from the skin. The skin's
 * caption buttons and the Enter and Escape keys are served through the notify map and the
 * pre-filter; OnWindowDestroyed undoes the registrations.
 */
#include "ui/window_impl_base.h"

#include <windowsx.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/resource_bytes.h"
#include "ui/control.h"
#include "ui/skin_builder.h"
#include "ui/text_compare.h"

namespace ui {
namespace {

// OnCreate and WindowStyle apply the same mask, so the style WindowStyle reports never carries the
// caption bits the window was stripped of.
constexpr LONG kCaptionBitsMask = static_cast<LONG>(0xFF3FFFFF);  // clears WS_CAPTION

// A "click" notification from any sender goes to OnClick. The lambda casts the pump back to
// WindowImplBase, the class whose MessageMap lists this entry.
const NotifyMapEntry kWindowImplBaseEntries[] = {
    {L"click", L"", NotifyMapEntry::kRecord, nullptr,
     [](CNotifyPump& pump, NotifyMsg& msg) { static_cast<WindowImplBase&>(pump).OnClick(msg); }},
};

}  // namespace

const NotifyMap* WindowImplBase::MessageMap() const {
  // Built once, on the first call, from CNotifyPump's map and this file's entries.
  static const NotifyMap kMap = {CNotifyPump::MessageMap(), kWindowImplBaseEntries,
                                 std::size(kWindowImplBaseEntries)};
  return &kMap;
}

LRESULT WindowImplBase::RouteMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  using Handler = LRESULT (WindowImplBase::*)(UINT, WPARAM, LPARAM, BOOL&);
  Handler handler = nullptr;
  switch (msg) {
    case WM_CREATE:
      handler = &WindowImplBase::OnCreate;
      break;
    case WM_CLOSE:
      handler = &WindowImplBase::OnClose;
      break;
    case WM_DESTROY:
      handler = &WindowImplBase::OnDestroy;
      break;
    case WM_NCACTIVATE:
      handler = &WindowImplBase::OnNcActivate;
      break;
    case WM_NCCALCSIZE:
      handler = &WindowImplBase::OnNcCalcSize;
      break;
    case WM_NCPAINT:
      handler = &WindowImplBase::OnNcPaint;
      break;
    case WM_NCHITTEST:
      handler = &WindowImplBase::OnNcHitTest;
      break;
    case WM_GETMINMAXINFO:
      handler = &WindowImplBase::OnGetMinMaxInfo;
      break;
    case WM_MOUSEWHEEL:
      handler = &WindowImplBase::OnMouseWheel;
      break;
    case WM_MOUSEHOVER:
      handler = &WindowImplBase::OnMouseHover;
      break;
    case WM_SIZE:
      handler = &WindowImplBase::OnSize;
      break;
    case WM_CHAR:
      handler = &WindowImplBase::OnChar;
      break;
    case WM_SYSCOMMAND:
      handler = &WindowImplBase::OnSysCommand;
      break;
    case WM_KEYDOWN:
      handler = &WindowImplBase::OnKeyDown;
      break;
    case WM_KILLFOCUS:
      handler = &WindowImplBase::OnKillFocus;
      break;
    case WM_SETFOCUS:
      handler = &WindowImplBase::OnSetFocus;
      break;
    case WM_LBUTTONDOWN:
      handler = &WindowImplBase::OnLButtonDown;
      break;
    case WM_LBUTTONUP:
      handler = &WindowImplBase::OnLButtonUp;
      break;
    case WM_MOUSEMOVE:
      handler = &WindowImplBase::OnMouseMove;
      break;
    default:
      break;
  }
  // Starts TRUE, so a handler that never touches handled (OnCreate, OnNcCalcSize, OnNcPaint,
  // OnNcHitTest, OnSysCommand) ends routing with its own result.
  BOOL handled = TRUE;
  LRESULT result = 0;
  if (handler) {
    result = (this->*handler)(msg, wParam, lParam, handled);
    if (handled) return result;
  }
  // Reset so that an OnOtherMessage override claims a message only by setting TRUE itself.
  handled = FALSE;
  result = OnOtherMessage(msg, wParam, lParam, handled);
  if (handled) return result;
  if (paintManager_.MessageHandler(msg, wParam, lParam, result)) return result;
  return CallPreviousProc(msg, wParam, lParam);
}

void WindowImplBase::OnWindowDestroyed(HWND hwnd) {
  // Undoes OnCreate's registrations: the pre-filter, the notify target and the attached control
  // tree.
  paintManager_.RemovePreFilter(this);
  paintManager_.RemoveNotifyTarget(this);
  paintManager_.ReleaseRoot();
  // A destroyed window's manager has nothing left to translate for; leaving it listed
  // would let a later window that reuses the handle be matched to it.
  paintManager_.Detach();
}

WindowImplBase::SkinResource WindowImplBase::OpenSkinResource() {
  // An archive that is already open is reused as it is, without reading the resource again.
  if (CPaintManagerUI::IsSkinArchiveOpen()) return SkinResource::kOpen;
  const platform::ResourceBytes resource = platform::FindResourceBytes(
      CPaintManagerUI::GetResourceInstance(), MAKEINTRESOURCEW(SkinResourceId()), L"ZIPRES");
  if (!resource) return SkinResource::kMissing;
  // The resource bytes are copied into the vector the archive takes. kDamaged means the bytes were
  // found but did not open as an archive.
  return CPaintManagerUI::OpenSkinArchive(
             std::vector<unsigned char>(resource.data, resource.data + resource.size))
             ? SkinResource::kOpen
             : SkinResource::kDamaged;
}

// Shows an error box with no owner window and ends the process with exit code 1. ExitProcess does
// not return.
void WindowImplBase::FailSkinLoad() {
  ::MessageBoxW(nullptr, L"加载资源文件失败", L"Pevrin", MB_ICONERROR);
  ::ExitProcess(1);
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
  HWND hwnd = Handle();
  LONG style = static_cast<LONG>(::GetWindowLongPtrW(hwnd, GWL_STYLE));
  style &= kCaptionBitsMask;
  style |= WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  ::SetWindowLongPtrW(hwnd, GWL_STYLE, style);
  RECT client = {};
  ::GetClientRect(hwnd, &client);
  ::SetWindowPos(hwnd, nullptr, client.left, client.top, client.right - client.left,
                 client.bottom - client.top, SWP_FRAMECHANGED);

  paintManager_.Init(hwnd);
  // As a pre-filter, this object gets keys through FilterMessage before the controls do.
  paintManager_.AddPreFilter(this);

  if (CPaintManagerUI::GetResourcePath().empty()) {
    wchar_t module[MAX_PATH] = {};
    ::GetModuleFileNameW(CPaintManagerUI::GetModuleInstance(), module, MAX_PATH);
    std::wstring folder = module;
    // Keeps the folder including its backslash: "D:\app\x.exe" gives "D:\app\". Without a
    // backslash, npos + 1 wraps to 0 and the folder is empty.
    folder = folder.substr(0, folder.find_last_of(L'\\') + 1);
    CPaintManagerUI::SetResourcePath(folder + SkinFolder());
  }

  switch (SkinSource()) {
    case kSkinZipFile: {
      std::ifstream file(std::filesystem::path(CPaintManagerUI::GetResourcePath() + SkinZipName()),
                         std::ios::binary);
      std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                       std::istreambuf_iterator<char>());
      // An unreadable or empty file leaves no archive open. The build below then decides whether
      // the skin can be found.
      if (!bytes.empty()) CPaintManagerUI::OpenSkinArchive(std::move(bytes));
      break;
    }
    case kSkinZipResource:
      switch (OpenSkinResource()) {
        case SkinResource::kOpen:
          break;
        case SkinResource::kMissing:
          return 0;
        case SkinResource::kDamaged:
          // Bytes that are no archive hold no skin file either: the window could never be
          // built, so it ends like a skin file missing from the package. Going on without
          // a skin would leave a window-less process holding the launcher's single-instance
          // mutex for good.
          FailSkinLoad();
          return 0;
      }
      break;
    default:
      break;
  }

  CSkinBuilder builder;
  CControlUI* root = nullptr;
  if (SkinSource() == kSkinMarkupResource) {
    // Here SkinFile() holds a numeric resource id as text: "101" gives 101, and text that is not a
    // number gives 0.
    const int id = _wtoi(SkinFile().c_str());
    const platform::ResourceBytes resource = platform::FindResourceBytes(
        CPaintManagerUI::GetResourceInstance(), MAKEINTRESOURCEW(id), L"xml");
    if (resource) {
      root = builder.CreateFromMemory(resource.data, static_cast<DWORD>(resource.size), kMarkupUtf8,
                                      this, &paintManager_);
    }
  } else {
    root = builder.Create(SkinFile(), this, &paintManager_);
  }
  // FailSkinLoad does not return, so AttachRoot never receives a null root.
  if (!root) FailSkinLoad();
  paintManager_.AttachRoot(root);
  paintManager_.AddNotifyTarget(this);
  // Comes last so that overrides already see the attached controls and this object registered as
  // notify target.
  OnSkinLoaded();
  return 0;
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& handled) {
  // Left to OnOtherMessage, the paint manager and the previous procedure.
  handled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
  handled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM wParam, LPARAM, BOOL& handled) {
  // A minimised window gets the default nonclient activation handling.
  if (::IsIconic(Handle())) {
    handled = FALSE;
    return 0;
  }
  // Handled stays TRUE, so the system's caption is never painted. TRUE for a deactivation (wParam
  // 0) lets it proceed; for an activation the system ignores the value.
  return wParam == 0 ? TRUE : FALSE;
}

LRESULT WindowImplBase::OnNcCalcSize(UINT, WPARAM, LPARAM lParam, BOOL&) {
  // Returning 0 without the default processing leaves the proposed rectangle as it is, so the
  // whole window becomes client area.
  if (::IsZoomed(Handle())) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the message hands its pointer as an LPARAM.
    auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    ::GetMonitorInfoW(::MonitorFromWindow(Handle(), MONITOR_DEFAULTTONEAREST), &monitor);
    RECT work = monitor.rcWork;
    ::OffsetRect(&work, -monitor.rcMonitor.left, -monitor.rcMonitor.top);
    // A maximised window's client area fits the work area, but never exceeds the window
    // itself: a skin with a size limit keeps its size when maximised.
    RECT& proposed = params->rgrc[0];
    // Only widths and heights are compared. With a 1920 x 1040 work area, a proposed rectangle
    // 1936 wide becomes 1920 wide, while one 800 wide stays 800.
    proposed.right = std::min(proposed.right, proposed.left + (work.right - work.left));
    proposed.bottom = std::min(proposed.bottom, proposed.top + (work.bottom - work.top));
    return WVR_REDRAW;
  }
  return 0;
}

// Claiming the message keeps the system from drawing any frame.
LRESULT WindowImplBase::OnNcPaint(UINT, WPARAM, LPARAM, BOOL&) { return 0; }

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL&) {
  POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ::ScreenToClient(Handle(), &pt);
  RECT rc = {};
  ::GetClientRect(Handle(), &rc);
  if (!::IsZoomed(Handle())) {
    const RECT box = paintManager_.GetSizeBox();
    // Corners are tested before edges. With a size box of 4 on every side, a point at (2, 2) gives
    // HTTOPLEFT and one at (100, 2) gives HTTOP.
    if (pt.y < rc.top + box.top) {
      if (pt.x < rc.left + box.left) return HTTOPLEFT;
      if (pt.x > rc.right - box.right) return HTTOPRIGHT;
      return HTTOP;
    }
    if (pt.y > rc.bottom - box.bottom) {
      if (pt.x < rc.left + box.left) return HTBOTTOMLEFT;
      if (pt.x > rc.right - box.right) return HTBOTTOMRIGHT;
      return HTBOTTOM;
    }
    if (pt.x < rc.left + box.left) return HTLEFT;
    if (pt.x > rc.right - box.right) return HTRIGHT;
  }
  // The caption's left and right are insets from the client edges, while its top and bottom are
  // measured from the client top.
  const RECT caption = paintManager_.GetCaptionRect();
  if (pt.x >= rc.left + caption.left && pt.x < rc.right - caption.right && pt.y >= caption.top &&
      pt.y < caption.bottom) {
    CControlUI* control = paintManager_.FindControlAt(pt);
    if (control) {
      const std::wstring tag = ToLower(control->ClassTag());
      // Tags compare in lower case. Buttons, options and text stay clickable, and any other
      // control drags the window. A point over no control is client area.
      if (tag != L"button" && tag != L"option" && tag != L"text") return HTCAPTION;
    }
  }
  return HTCLIENT;
}

LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL& handled) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the message hands its pointer as an LPARAM.
  auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(::MonitorFromWindow(Handle(), MONITOR_DEFAULTTONEAREST), &monitor);
  RECT work = monitor.rcWork;
  ::OffsetRect(&work, -monitor.rcMonitor.left, -monitor.rcMonitor.top);
  // These values are relative to the monitor's origin, which is why the work area was shifted by
  // rcMonitor above.
  info->ptMaxPosition.x = work.left;
  info->ptMaxPosition.y = work.top;
  // The skin's own size is always allowed, even where a scaled window is larger than the
  // work area (1280 x 720 at 150 % on a 1366 x 768 screen): the system would otherwise
  // cut it to the work area before the skin's limits are known, and the skin would be
  // laid out on a window smaller than itself.
  const SIZE own = paintManager_.GetInitSize();
  info->ptMaxTrackSize.x = std::max<LONG>(work.right - work.left, own.cx);
  info->ptMaxTrackSize.y = std::max<LONG>(work.bottom - work.top, own.cy);
  // Read from the paint manager, which holds the skin's minimum size.
  info->ptMinTrackSize.x = paintManager_.GetMinInfo().cx;
  info->ptMinTrackSize.y = paintManager_.GetMinInfo().cy;
  handled = FALSE;  // the paint manager applies the skin's limits next
  return 0;
}

LRESULT WindowImplBase::OnMouseWheel(UINT, WPARAM, LPARAM, BOOL& handled) {
  handled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnMouseHover(UINT, WPARAM, LPARAM, BOOL& handled) {
  handled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, BOOL& handled) {
  const SIZE corner = paintManager_.GetRoundCorner();
  // Skipped while minimised, and when the skin asks for no rounding.
  if (!::IsIconic(Handle()) && (corner.cx != 0 || corner.cy != 0)) {
    RECT window = {};
    ::GetWindowRect(Handle(), &window);
    ::OffsetRect(&window, -window.left, -window.top);
    // The region is in window coordinates, hence the shift to (0, 0). The +1 keeps the last column
    // and row, which the rounded region would leave out.
    HRGN region = ::CreateRoundRectRgn(window.left, window.top, window.right + 1, window.bottom + 1,
                                       corner.cx, corner.cy);
    ::SetWindowRgn(Handle(), region, TRUE);  // the system owns the region afterwards
  }
  handled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnChar(UINT, WPARAM, LPARAM, BOOL& handled) {
  handled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&) {
  // The low four bits of the command are used by the system itself.
  if ((wParam & 0xFFF0) == SC_CLOSE) {
    SendMessage(WM_CLOSE);
    return 0;
  }
  const BOOL wasZoomed = ::IsZoomed(Handle());
  LRESULT result = CallPreviousProc(msg, wParam, lParam);
  const BOOL zoomed = ::IsZoomed(Handle());
  // The buttons are swapped only when the command actually changed the maximised state, and only
  // when the skin has both.
  if (wasZoomed != zoomed) {
    CControlUI* maxButton = paintManager_.FindControlByName(L"maxbtn");
    CControlUI* restoreButton = paintManager_.FindControlByName(L"restorebtn");
    if (maxButton && restoreButton) {
      maxButton->SetVisible(!zoomed);
      restoreButton->SetVisible(zoomed != FALSE);
    }
  }
  return result;
}

LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM, LPARAM, BOOL& handled) {
  handled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& handled) {
  handled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, BOOL& handled) {
  handled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& handled) {
  handled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& handled) {
  handled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& handled) {
  handled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnOtherMessage(UINT, WPARAM, LPARAM, BOOL& handled) {
  handled = FALSE;
  return 0;
}

LONG WindowImplBase::WindowStyle() const {
  // The current style with the caption bits cleared.
  return static_cast<LONG>(::GetWindowLongPtrW(Handle(), GWL_STYLE)) & kCaptionBitsMask;
}

void WindowImplBase::OnClick(NotifyMsg& msg) {
  // A null sender gives an empty name, which matches no button.
  const std::wstring name = msg.pSender ? msg.pSender->GetName() : std::wstring();
  if (name == L"closebtn") {
    // Close is called with 1, as OnDefaultKey does for Escape.
    Close(1);
  } else if (name == L"minbtn") {
    // These go through OnSysCommand, which also swaps the visibility of the maximise and restore
    // buttons.
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (name == L"maxbtn") {
    SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  } else if (name == L"restorebtn") {
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  }
}

LRESULT WindowImplBase::OnDefaultKey(WPARAM key) {
  // Escape closes the window and counts as handled. Enter returns FALSE here.
  if (key == VK_ESCAPE) {
    Close(1);
    return TRUE;
  }
  return FALSE;
}

LRESULT WindowImplBase::FilterMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  // Only Enter and Escape key-downs reach OnDefaultKey; every other message gives 0 and leaves
  // handled untouched.
  if (msg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
    return OnDefaultKey(wParam);
  }
  return 0;
}

}  // namespace ui
