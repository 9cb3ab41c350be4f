// The bridge test hook's queue. Built into test builds only: the shipped launcher has no
// code that takes page calls from other programs.
#include "platform/com_ptr.h"
#include "platform/text_encoding.h"
#include "web/script_call.h"
#include "web/web_browser.h"

namespace web {

bool BridgeCallQueue::HandleMessage(HWND hwnd, UINT msg, LPARAM lParam, CWebBrowserUI* browser,
                                    LRESULT* result) {
  if (Accept(hwnd, msg, lParam)) {
    *result = TRUE;
    return true;
  }
  if (msg == kRunMessage) {
    RunNext(browser);
    *result = 0;
    return true;
  }
  return false;
}

bool BridgeCallQueue::Accept(HWND hwnd, UINT msg, LPARAM lParam) {
  if (msg != WM_COPYDATA) return false;
  // WM_COPYDATA carries its data block's address in lParam.
  const auto* data =
      reinterpret_cast<const COPYDATASTRUCT*>(lParam);  // NOLINT(performance-no-int-to-ptr)
  if (!data || data->dwData != kBridgeCallTag) return false;
  pending_.push_back(ParseBridgeCallText(static_cast<const char*>(data->lpData), data->cbData));
  ::PostMessageW(hwnd, kRunMessage, 0, 0);
  return true;
}

void BridgeCallQueue::RunNext(CWebBrowserUI* browser) {
  if (pending_.empty()) return;
  BridgeCallText call = pending_.front();
  pending_.pop_front();
  if (!browser) return;
  platform::ComPtr<IDispatch> external;
  if (FAILED(browser->GetExternal(external.Receive())) || !external) return;
  const std::wstring name = platform::Utf8ToWide(platform::Utf8Text(call.name));
  const std::wstring argument = platform::Utf8ToWide(platform::Utf8Text(call.argument));
  CallAsScript(external.Get(), name, call.hasArgument ? &argument : nullptr);
}

}  // namespace web
