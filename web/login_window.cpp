#include "web/login_window.h"

#include "platform/debug_output.h"
#include "platform/text_encoding.h"
#include "ui/control.h"
#include "ui/paint_manager.h"
#include "web/client_data.h"

LoginWindow::LoginWindow(const std::string& webSdkBaseUrl, const std::string& deviceId)
    : mDeviceId(deviceId) {
  RECT screen = {};
  ::GetClientRect(::GetDesktopWindow(), &screen);
  mLoadUrl = web::LoginPageUrl(webSdkBaseUrl, screen.right - screen.left,
                               screen.bottom - screen.top, mDeviceId);
  platform::DebugOutput("LoginWindow, mLoadUrl=" +
                        platform::Utf8DisplayText(platform::Utf8Text(mLoadUrl)));
}

LoginWindow::~LoginWindow() = default;

void LoginWindow::PrepareAhead() {
  ui::CPaintManagerUI::PreloadSkinImages(kSkinFile);
  CWebBrowserUI::LoadEngine();
}

void LoginWindow::OnSkinLoaded() {
  if (!AttachBrowser()) return;
  mBrowser->mDeviceId = mDeviceId;
  mBrowser->mCloseCallback = [this] { AppClose(); };
  mBrowser->mLoginCallback = [this](const platform::Utf8Text& param) { AppLogin(param); };
  mBrowser->SetEventHandler(&pagePolicy_);
  // Built from the fixed addresses and the device id: ASCII, the same in every code page.
  OpenPage(platform::Utf8ToWide(platform::Utf8Text(mLoadUrl)));
}

void LoginWindow::AppClose() { CloseForPlayer(); }

void LoginWindow::AppLogin(const platform::Utf8Text& param) {
  platform::DebugOutput("LoginWindow, AppLogin, param: " + platform::Utf8DisplayText(param));
  loggedIn_ = true;
  if (mLoginCallback) mLoginCallback(param);
}

bool LoginWindow::ReportClose() {
  // The main window stays hidden while this one shows; it must hear of every way the
  // player leaves, but only once.
  if (closeReported_) return false;
  closeReported_ = true;
  platform::DebugOutput("LoginWindow, AppClose");
  return true;
}

void LoginWindow::CloseForPlayer() {
  if (!ReportClose()) return;
  Close(1);
  if (mCloseCallback) mCloseCallback();
}

LRESULT LoginWindow::OnClose(UINT, WPARAM, LPARAM, BOOL& handled) {
  // A close this window did not ask for (Task Manager's End task, another program's
  // WM_CLOSE) is the player leaving as well: unreported, the hidden main window would
  // outlive its last visible window.
  if (!loggedIn_ && ReportClose() && mCloseCallback) mCloseCallback();
  handled = FALSE;  // the window is destroyed as usual
  return 0;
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
