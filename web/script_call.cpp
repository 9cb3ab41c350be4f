#include "web/script_call.h"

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

}  // namespace web
