#include "web/pay_window.h"

#include "platform/debug_output.h"
#include "ui/control.h"
#include "web/web_event_handlers.h"

PayWindow::PayWindow(const std::string& payUrl) : mPayUrl(payUrl) {}

PayWindow::~PayWindow() = default;

void PayWindow::OnSkinLoaded() {
  if (!AttachBrowser()) return;
  // The window is 1 x 1 pixel: a page that fails to load would leave the game disabled
  // behind a window nobody can see or close.
  auto* handler = new CustomPayWebEventHandler(mBrowser, [this] { ClosePage(); });
  mBrowser->mCloseCallback = [this] { ClosePage(); };
  mBrowser->SetEventHandler(handler);
  OpenPage(mPayUrl);
}

void PayWindow::ClosePage() {
  platform::DebugOutput("Close PayWindow");
  Close(1);
}

void PayWindow::Notify(ui::NotifyMsg& msg) {
  if (msg.sType == L"click" && msg.pSender && msg.pSender->GetName() == L"close_btn") Close(1);
}
