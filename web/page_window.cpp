#include "web/page_window.h"

#include "platform/text_encoding.h"

ui::CControlUI* PageWindow::CreateCustomControl(const std::wstring& className) {
  return web::CreateWebBrowserEx(className);
}

bool PageWindow::AttachBrowser() {
  const LONG style = static_cast<LONG>(::GetWindowLongPtrW(Handle(), GWL_STYLE));
  ::SetWindowLongPtrW(Handle(), GWL_STYLE, style & ~(WS_THICKFRAME | WS_MAXIMIZEBOX));
  mBrowser = dynamic_cast<CWebBrowserExUI*>(paintManager_.FindControlByName(L"browser"));
  return mBrowser != nullptr;
}

void PageWindow::OpenPage(const std::string& url) {
  if (!mBrowser) return;
  mBrowser->Navigate(L"about:blank");
  mBrowser->Navigate(platform::ToWide(url, platform::kCodePageOem).c_str());
}

LRESULT PageWindow::OnOtherMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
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
