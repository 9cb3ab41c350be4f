#include "web/web_event_handlers.h"

#include <cstring>
#include <string>
#include <utility>

#include "platform/debug_output.h"
#include "platform/text_encoding.h"

void CCustomWebEventHandler::BeforeNavigate2(IDispatch*, VARIANT*&, VARIANT*&, VARIANT*&, VARIANT*&,
                                             VARIANT*&, VARIANT_BOOL*&) {
  platform::DebugOutput("BeforeNavigate2");
}

bool CCustomWebEventHandler::OpensNewWindow(const std::wstring& url) const {
  return url.compare(0, 10, L"javascript") != 0;  // as written: the check is case-sensitive
}

CustomPayWebEventHandler::CustomPayWebEventHandler(std::function<void()> onPageFailed)
    : onPageFailed_(std::move(onPageFailed)) {}

void CustomPayWebEventHandler::NavigateError(IDispatch* pDisp, VARIANT*& url, VARIANT*&,
                                             VARIANT*& statusCode, VARIANT_BOOL*&) {
  // A frame of the page failing is the page's business; the page itself failing leaves
  // nothing that could ever close the window.
  if (!browser_ || !browser_->IsTopLevelBrowser(pDisp)) return;
  const long status = statusCode && statusCode->vt == VT_I4 ? statusCode->lVal : 0;
  const std::wstring address =
      url && url->vt == VT_BSTR && url->bstrVal ? url->bstrVal : std::wstring();
  // The blank page the window shows before the payment page is not the payment page (a
  // browser without its HTML engine even fails to show that one).
  if (address.compare(0, 6, L"about:") == 0) return;
  platform::DebugOutput("PayWindow, page failed to load, status: " + platform::Decimal(status) +
                        ", url: " + platform::DisplayText(address));
  if (onPageFailed_) onPageFailed_();
}
