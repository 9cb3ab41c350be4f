#include "web/page_window.h"

#include "ui/window_dpi.h"

ui::CControlUI* PageWindow::CreateCustomControl(const std::wstring& className) {
  return web::CreateWebBrowserEx(className);
}

bool PageWindow::AttachBrowser() {
  const LONG style = static_cast<LONG>(::GetWindowLongPtrW(Handle(), GWL_STYLE));
  ::SetWindowLongPtrW(Handle(), GWL_STYLE, style & ~(WS_THICKFRAME | WS_MAXIMIZEBOX));
  mBrowser = dynamic_cast<CWebBrowserExUI*>(paintManager_.FindControlByName(L"browser"));
  if (!mBrowser) return false;
  ZoomToDpi(ui::WindowDpi(Handle()));
  return true;
}

void PageWindow::ZoomToDpi(int windowDpi) {
  // The browser draws a page at the system's scale; the window is drawn at its monitor's.
  // On a monitor of another scale the page is zoomed by the ratio of the two, so it
  // fills the window as it does on the primary one.
  if (!mBrowser || windowDpi <= 0) return;
  const int systemDpi = ui::SystemDpi();
  if (systemDpi <= 0) return;
  mBrowser->SetPageZoom((windowDpi * 100 + systemDpi / 2) / systemDpi);
}

void PageWindow::OpenPage(const std::wstring& url) {
  if (!mBrowser) return;
  mBrowser->Navigate(L"about:blank");
  mBrowser->Navigate(url.c_str());
}

LRESULT PageWindow::OnOtherMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  // The toolkit lays the window out at the new scale too: the message stays unhandled.
  if (msg == ui::kMsgDpiChanged) ZoomToDpi(LOWORD(wParam));
#ifdef LAUNCHER_BRIDGE_TEST_HOOK
  LRESULT result = 0;
  if (bridgeCalls_.HandleMessage(Handle(), msg, lParam, mBrowser, &result)) {
    handled = TRUE;
    return result;
  }
#endif
  return WindowImplBase::OnOtherMessage(msg, wParam, lParam, handled);
}

void PageWindow::OnWindowDestroyed(HWND hwnd) {
  mBrowser = nullptr;  // the control tree goes with the window
  WindowImplBase::OnWindowDestroyed(hwnd);
}

void PageWindow::OnFinalMessage(HWND) { delete this; }
