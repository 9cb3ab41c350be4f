#include "web/login_window.h"

#include "platform/debug_output.h"
#include "platform/text_encoding.h"
#include "ui/control.h"
#include "web/client_data.h"
#include "web/web_event_handlers.h"

LoginWindow::LoginWindow(const std::string& webSdkBaseUrl, const std::string& deviceId)
    : mDeviceId(deviceId) {
  RECT screen = {};
  ::GetClientRect(::GetDesktopWindow(), &screen);
  mLoadUrl = web::LoginPageUrl(webSdkBaseUrl, screen.right - screen.left,
                               screen.bottom - screen.top, mDeviceId);
  platform::DebugOutput("LoginWindow, mLoadUrl=" + mLoadUrl);
}

LoginWindow::~LoginWindow() = default;

void LoginWindow::OnSkinLoaded() {
  if (!AttachBrowser()) return;
  auto* handler = new CCustomWebEventHandler;  // lives as long as the process
  mBrowser->mDeviceId = mDeviceId;
  mBrowser->mCloseCallback = [this] { AppClose(); };
  mBrowser->mLoginCallback = [this](std::string param) { AppLogin(std::move(param)); };
  mBrowser->SetEventHandler(handler);
  OpenPage(mLoadUrl);
}

void LoginWindow::AppClose() { CloseForPlayer(); }

void LoginWindow::AppLogin(std::string param) {
  platform::DebugOutput("LoginWindow, AppLogin, param: " + param);
  if (mLoginCallback) mLoginCallback(param);
}

void LoginWindow::CloseForPlayer() {
  // The main window stays hidden while this one shows; it must hear of every way the
  // player leaves, but only once.
  if (closeReported_) return;
  closeReported_ = true;
  platform::DebugOutput("LoginWindow, AppClose");
  Close(1);
  if (mCloseCallback) mCloseCallback();
}

void LoginWindow::Notify(ui::NotifyMsg& msg) {
  platform::DebugOutput("LoginWindow Notify...");
  if (msg.sType != L"click") return;
  if (msg.pSender && msg.pSender->GetName() == L"closebtn") {
    CloseForPlayer();
    return;
  }
  OnClick(msg);
}

LRESULT LoginWindow::OnDefaultKey(WPARAM key) {
  if (key == VK_ESCAPE) {
    CloseForPlayer();
    return TRUE;
  }
  return WindowImplBase::OnDefaultKey(key);
}

LRESULT LoginWindow::OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  if ((wParam & 0xFFF0) == SC_CLOSE) {  // Alt+F4, the system menu, the task bar
    CloseForPlayer();
    return 0;
  }
  return WindowImplBase::OnSysCommand(msg, wParam, lParam, handled);
}
