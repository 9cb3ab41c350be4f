#include "web/pay_window.h"

#include "platform/debug_output.h"
#include "platform/system_error.h"
#include "ui/control.h"
#include "web/client_data.h"

namespace {

// Whether the pay window opens `address`. Test builds also take "about:blank" addresses:
// no HTML engine runs under Wine, so a blank page is the only one that stays open there
// and lets the tests see a pay window over the game.
bool OpensAddress(const std::wstring& address) {
#ifdef LAUNCHER_BRIDGE_TEST_HOOK
  if (address == L"about:blank" || address.compare(0, 12, L"about:blank#") == 0) return true;
#endif
  return web::IsPayPageAddress(address);
}

}  // namespace

namespace {

const wchar_t kPayWindowTitle[] = L"\u652f\u4ed8\u7a97\u53e3";  // 支付窗口
constexpr DWORD kPayWindowStyle = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN |
                                  WS_BORDER | WS_DLGFRAME | WS_SYSMENU;

}  // namespace

PayWindow* CreatePayWindowOver(HWND game, const std::function<PayWindow*()>& make, bool* owned) {
  *owned = false;
  // A window whose Create fails deletes itself: each try makes a new one.
  PayWindow* pay = make();
  if (pay->Create(game, kPayWindowTitle, kPayWindowStyle, WS_EX_WINDOWEDGE, CW_USEDEFAULT,
                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT)) {
    pay->CenterOnOwner();
    *owned = game != nullptr;
    return pay;
  }
  const unsigned long refused = platform::LastSystemError();
  if (!game) return nullptr;
  platform::DebugOutput("The pay window cannot be owned by the game's window (" +
                        platform::SystemErrorWithCode(refused) +
                        "): it opens unowned and topmost over it");
  pay = make();
  if (!pay->Create(nullptr, kPayWindowTitle, kPayWindowStyle, WS_EX_WINDOWEDGE | WS_EX_TOPMOST,
                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT)) {
    return nullptr;
  }
  pay->CenterOver(game);
  return pay;
}

PayWindow::PayWindow(const platform::Gbk936Text& payUrl)
    : mPayUrl(payUrl), payPolicy_([this] { ClosePage(); }) {}

PayWindow::~PayWindow() = default;

void PayWindow::OnSkinLoaded() {
  if (!AttachBrowser()) return;
  // The window is 1 x 1 pixel: a page that fails to load would leave the game disabled
  // behind a window nobody can see or close.
  payPolicy_.SetBrowser(mBrowser);
  mBrowser->mCloseCallback = [this] { ClosePage(); };
  mBrowser->SetEventHandler(&payPolicy_);
  // Read in the code page the channel wrote it in, whatever the system's code pages are:
  // every character the game sent reaches the page.
  const std::wstring address = platform::GbkToWide(mPayUrl);
#ifdef LAUNCHER_BRIDGE_TEST_HOOK
  // Test builds only: the address exactly as the page gets it, for the tests to compare.
  // The bytes exactly, whatever the system's code page: the test reads them as UTF-8.
  platform::DebugOutput("PayWindow, address (UTF-8): " +
                        platform::AnsiText(platform::WideToUtf8(address).Bytes()));
#endif
  if (!OpensAddress(address)) {
    // An invisible window with nothing to show would keep the game disabled.
    platform::DebugOutput("PayWindow, not a payment page address, closed at once: \"" +
                          platform::DisplayText(address) + "\"");
    ClosePage();
    return;
  }
  OpenPage(address);
}

void PayWindow::ClosePage() {
  platform::DebugOutput("Close PayWindow");
  Close(1);
}

void PayWindow::Notify(ui::NotifyMsg& msg) {
  if (msg.sType == L"click" && msg.pSender && msg.pSender->GetName() == L"close_btn") Close(1);
}
