#include "web/pay_window.h"

#include "platform/debug_output.h"
#include "platform/text_encoding.h"
#include "ui/control.h"
#include "web/web_event_handlers.h"

PayWindow::PayWindow(const std::string& payUrl) : mPayUrl(payUrl) {}

PayWindow::~PayWindow() = default;

ui::CControlUI* PayWindow::CreateCustomControl(const std::wstring& className) {
  return web::CreateWebBrowserEx(className);
}

void PayWindow::OnSkinLoaded() {
  const LONG style = static_cast<LONG>(::GetWindowLongPtrW(Handle(), GWL_STYLE));
  ::SetWindowLongPtrW(Handle(), GWL_STYLE, style & ~(WS_THICKFRAME | WS_MAXIMIZEBOX));

  mBrowser = dynamic_cast<CWebBrowserExUI*>(paintManager_.FindControlByName(L"browser"));
  if (!mBrowser) return;
  // The window is 1 x 1 pixel: a page that fails to load would leave the game disabled
  // behind a window nobody can see or close.
  auto* handler = new CustomPayWebEventHandler(mBrowser, [this] { ClosePage(); });
  mBrowser->mCloseCallback = [this] { ClosePage(); };
  mBrowser->SetEventHandler(handler);
  mBrowser->Navigate(L"about:blank");
  mBrowser->Navigate(platform::ToWide(mPayUrl, platform::kCodePageOem).c_str());
}

void PayWindow::ClosePage() {
  platform::DebugOutput("Close PayWindow");
  Close(1);
}

void PayWindow::Notify(ui::NotifyMsg& msg) {
  if (msg.sType == L"click" && msg.pSender && msg.pSender->GetName() == L"close_btn") Close(1);
}

LRESULT PayWindow::OnOtherMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
#ifdef LAUNCHER_BRIDGE_TEST_HOOK
  LRESULT result = 0;
  if (bridgeCalls_.HandleMessage(Handle(), msg, lParam, mBrowser, &result)) {
    handled = TRUE;
    return result;
  }
#endif
  return WindowImplBase::OnOtherMessage(msg, wParam, lParam, handled);
}

void PayWindow::OnWindowDestroyed(HWND hwnd) {
  mBrowser = nullptr;  // the control tree goes with the window
  WindowImplBase::OnWindowDestroyed(hwnd);
}
