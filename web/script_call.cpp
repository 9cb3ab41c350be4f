#include "web/script_call.h"

#include "platform/win32_owners.h"

namespace web {
namespace {

// What a call's exception says, its three strings freed when it goes.
class ExceptionInfo {
 public:
  ExceptionInfo() = default;
  ExceptionInfo(const ExceptionInfo&) = delete;
  ExceptionInfo& operator=(const ExceptionInfo&) = delete;
  ~ExceptionInfo() {
    ::SysFreeString(info_.bstrSource);
    ::SysFreeString(info_.bstrDescription);
    ::SysFreeString(info_.bstrHelpFile);
  }
  EXCEPINFO* Out() { return &info_; }

 private:
  EXCEPINFO info_ = {};
};

// The locale a page's own script engine passes (JScript runs in the user's): the launcher
// calls page script in the same one, so a page cannot tell its calls from the launcher's.
constexpr LCID kScriptLocale = LOCALE_USER_DEFAULT;

HRESULT FindMember(IDispatch* object, const std::wstring& name, DISPID* id) {
  *id = DISPID_UNKNOWN;
  LPOLESTR names[1] = {const_cast<LPOLESTR>(name.c_str())};
  return object->GetIDsOfNames(IID_NULL, names, 1, kScriptLocale, id);
}

}  // namespace

HRESULT CallAsScript(IDispatch* object, const std::wstring& name, const std::wstring* argument,
                     WORD access, VARIANT* result) {
  if (!object) return E_POINTER;
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = FindMember(object, name, &id);
  if (FAILED(hr)) return hr;
  platform::Variant arg;
  DISPPARAMS params = {nullptr, nullptr, 0, 0};
  if (argument) {
    arg.Get().vt = VT_BSTR;
    arg.Get().bstrVal = ::SysAllocStringLen(argument->data(), static_cast<UINT>(argument->size()));
    params.rgvarg = &arg.Get();
    params.cArgs = 1;
  }
  platform::Variant ignored;
  ExceptionInfo exception;
  UINT argError = 0;
  hr = object->Invoke(id, IID_NULL, kScriptLocale, access, &params, result ? result : ignored.Out(),
                      exception.Out(), &argError);
  return hr;
}

bool HasScriptMember(IDispatch* object, const std::wstring& name) {
  DISPID id = DISPID_UNKNOWN;
  return object && SUCCEEDED(FindMember(object, name, &id)) && id != DISPID_UNKNOWN;
}

}  // namespace web
