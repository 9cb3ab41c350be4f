#include "web/script_call.h"

#include "platform/com_ptr.h"
#include "platform/text_encoding.h"
#include "web/web_browser.h"

namespace web {

HRESULT CallAsScript(IDispatch* external, const std::wstring& name, const std::wstring* argument) {
  if (!external) return E_POINTER;
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[1] = {const_cast<LPOLESTR>(name.c_str())};
  HRESULT hr = external->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  VARIANT arg;
  ::VariantInit(&arg);
  DISPPARAMS params = {nullptr, nullptr, 0, 0};
  if (argument) {
    arg.vt = VT_BSTR;
    arg.bstrVal = ::SysAllocStringLen(argument->data(), static_cast<UINT>(argument->size()));
    params.rgvarg = &arg;
    params.cArgs = 1;
  }
  VARIANT result;
  ::VariantInit(&result);
  EXCEPINFO exception = {};
  UINT argError = 0;
  hr = external->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                        &exception, &argError);
  ::VariantClear(&result);
  ::VariantClear(&arg);
  return hr;
}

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
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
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
  const std::wstring name = platform::Utf8ToWide(call.name);
  const std::wstring argument = platform::Utf8ToWide(call.argument);
  CallAsScript(external.Get(), name, call.hasArgument ? &argument : nullptr);
}

}  // namespace web
