#include "web/bridge_dispatch.h"

#include <cwchar>

#include "platform/debug_output.h"

namespace web {
namespace {

struct BridgeName {
  const wchar_t* name;
  DISPID id;
  const char* line;
};

const BridgeName kBridgeNames[] = {
    {L"login_success", kBridgeLogin, "login_success. "},
    {L"close_window", kBridgeClose, "close_window. "},
    {L"pay_fail_close", kBridgeClose, "pay_fail_close. "},
    {L"init_client", kBridgeInitClient, "init_client. "},
    {L"open_url", kBridgeOpenUrl, "open_url. "},
    {L"pay_success_close", kBridgeOpenUrl, "pay_success_close. "},
};

bool IsBridgeId(DISPID id) {
  return id == kBridgeLogin || id == kBridgeClose || id == kBridgeInitClient ||
         id == kBridgeOpenUrl;
}

// The call's first argument as JScript passes a string (a BSTR, possibly by reference);
// anything else (no argument, a number, null) reads as the empty string.
std::wstring StringArgument(const DISPPARAMS* params) {
  if (!params || !params->rgvarg || params->cArgs == 0) return std::wstring();
  // The first argument is the last one in DISPPARAMS.
  const VARIANT& arg = params->rgvarg[params->cArgs - 1];
  const VARIANT* value = arg.vt == (VT_VARIANT | VT_BYREF) && arg.pvarVal ? arg.pvarVal : &arg;
  BSTR text = nullptr;
  if (value->vt == VT_BSTR) {
    text = value->bstrVal;
  } else if (value->vt == (VT_BSTR | VT_BYREF) && value->pbstrVal) {
    text = *value->pbstrVal;
  }
  return text ? std::wstring(text, ::SysStringLen(text)) : std::wstring();
}

}  // namespace

STDMETHODIMP BridgeDispatch::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid != IID_IUnknown && iid != IID_IDispatch) return E_NOINTERFACE;
  *out = static_cast<IDispatch*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP BridgeDispatch::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  platform::DebugOutput("GetIDsOfNames. ");
  if (!names || !ids || count == 0 || !names[0]) return S_OK;
  for (const BridgeName& entry : kBridgeNames) {
    if (wcscmp(names[0], entry.name) == 0) {
      platform::DebugOutput(platform::AnsiText(entry.line));
      ids[0] = entry.id;
      return S_OK;
    }
  }
  // A script engine does not fill the slot before asking: answering "found" would have
  // it call whatever id its memory held. An unknown name is reported, and the page gets
  // the engine's "not supported" error.
  ids[0] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

STDMETHODIMP BridgeDispatch::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params,
                                    VARIANT* result, EXCEPINFO*, UINT*) {
  if (!IsBridgeId(id)) return iid != IID_NULL ? E_INVALIDARG : DISP_E_MEMBERNOTFOUND;
  if ((flags & DISPATCH_PROPERTYGET) && !(flags & DISPATCH_METHOD)) {
    // A page that only looks whether the bridge is there ("if (window.external.close_window)")
    // reads the name: it is there, and nothing runs.
    if (result) {
      ::VariantInit(result);
      result->vt = VT_BOOL;
      result->boolVal = VARIANT_TRUE;
    }
    return S_OK;
  }
  if (!bridge_) return S_OK;
  switch (id) {
    case kBridgeLogin:
      bridge_->OnLogin(StringArgument(params));
      break;
    case kBridgeClose:
      bridge_->OnClose();
      break;
    case kBridgeInitClient:
      bridge_->OnInitClient();
      break;
    case kBridgeOpenUrl:
      bridge_->OnOpenUrl(StringArgument(params));
      break;
    default:
      break;
  }
  return S_OK;
}

}  // namespace web
