#include "web/web_browser_ex.h"

#include <shellapi.h>

#include "platform/debug_output.h"
#include "platform/text_encoding.h"
#include "web/client_data.h"

namespace {

struct BridgeName {
  const wchar_t* name;
  DISPID id;
  const char* line;
};

const BridgeName kBridgeNames[] = {
    {L"login_success", CWebBrowserExUI::kAppLogin, "login_success. "},
    {L"close_window", CWebBrowserExUI::kAppClose, "close_window. "},
    {L"pay_fail_close", CWebBrowserExUI::kAppClose, "pay_fail_close. "},
    {L"init_client", CWebBrowserExUI::kInitClient, "init_client. "},
    {L"open_url", CWebBrowserExUI::kOpenUrl, "open_url. "},
    {L"pay_success_close", CWebBrowserExUI::kOpenUrl, "pay_success_close. "},
};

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

// Page text in the system's ANSI code page, as the rest of the launcher handles text;
// characters the code page lacks become its default character.
std::string ToAnsi(const std::wstring& text) {
  return platform::FromWideLossy(text, platform::kCodePageAnsi);
}

SIZE ScreenSize() {
  RECT rc = {};
  ::GetClientRect(::GetDesktopWindow(), &rc);
  return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

}  // namespace

CWebBrowserExUI::~CWebBrowserExUI() = default;

void* CWebBrowserExUI::GetInterface(const std::wstring& name) {
  if (name == L"WebBrowserEx") return this;
  return CWebBrowserUI::GetInterface(name);
}

STDMETHODIMP CWebBrowserExUI::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) {
  platform::DebugOutput("GetIDsOfNames. ");
  if (!names || !ids || count == 0 || !names[0]) return S_OK;
  for (const BridgeName& entry : kBridgeNames) {
    if (wcscmp(names[0], entry.name) == 0) {
      platform::DebugOutput(entry.line);
      ids[0] = entry.id;
      return S_OK;
    }
  }
  // A script engine does not fill the slot before asking: answering "found" would have
  // it call whatever id its memory held (the browser's event ids among them). An unknown
  // name is reported, and the page gets the engine's "not supported" error.
  ids[0] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

STDMETHODIMP CWebBrowserExUI::Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags,
                                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                                     UINT* argError) {
  const bool bridgeId = id == kAppLogin || id == kAppClose || id == kInitClient || id == kOpenUrl;
  if (bridgeId && (flags & DISPATCH_PROPERTYGET) && !(flags & DISPATCH_METHOD)) {
    // A page that only looks whether the bridge is there ("if (window.external.close_window)")
    // reads the name: it is there, and nothing runs.
    if (result) {
      ::VariantInit(result);
      result->vt = VT_BOOL;
      result->boolVal = VARIANT_TRUE;
    }
    return S_OK;
  }
  switch (id) {
    case kAppLogin: {
      const std::string text = ToAnsi(StringArgument(params));
      platform::DebugOutput("AppLogin. " + text);
      if (mLoginCallback) mLoginCallback(text);
      return S_OK;
    }
    case kAppClose:
      platform::DebugOutput("AppClose. ");
      if (mCloseCallback) mCloseCallback();
      return S_OK;
    case kInitClient:
      InitClient();
      return S_OK;
    case kOpenUrl:
      OpenUrl(StringArgument(params));
      return S_OK;
    default:
      return CWebBrowserUI::Invoke(id, iid, lcid, flags, params, result, excepInfo, argError);
  }
}

void CWebBrowserExUI::CallPage(IDispatch* window, IDispatch* external, const wchar_t* name,
                               const std::string& json) {
  IDispatch* target = nullptr;
  if (window && FindDispatchId(window, name) != -1) {
    target = window;
  } else {
    target = external;
  }
  if (!target) return;
  VARIANT arg;
  ::VariantInit(&arg);
  arg.vt = VT_BSTR;
  arg.bstrVal = ::SysAllocString(platform::AnsiToWide(json).c_str());
  VARIANT ignored;
  ::VariantInit(&ignored);
  InvokeScriptMethod(target, name, &ignored, &arg, 1);
  ::VariantClear(&ignored);
  ::VariantClear(&arg);
}

void CWebBrowserExUI::InitClient() {
  platform::DebugOutput("init_client. ");
  const SIZE screen = ScreenSize();
  const platform::ComPtr<IDispatch> window = HtmlWindow();
  VARIANT external;
  ::VariantInit(&external);
  IDispatch* externalObject = nullptr;
  if (window && SUCCEEDED(GetScriptProperty(window.Get(), L"external", &external)) &&
      external.vt == VT_DISPATCH) {
    externalObject = external.pdispVal;
  }
  // Pages define the two replies as script functions of their window; the "external"
  // object only answers them when the page put them there.
  CallPage(window.Get(), externalObject, L"init_client_return", web::ClientInfoJson());
  CallPage(window.Get(), externalObject, L"init_device_return",
           web::DeviceInfoJson(screen.cx, screen.cy, mDeviceId));
  ::VariantClear(&external);
}

void CWebBrowserExUI::ShellOpen(const std::wstring& url) {
  // The shell's answer does not matter: the page's window closes either way.
  ::ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CWebBrowserExUI::OpenUrl(const std::wstring& url) {
  platform::DebugOutput("open_url. url: " + ToAnsi(url));
  if (web::IsBrowsableWebAddress(platform::WideToUtf8(url))) {
    ShellOpen(url);
  } else {
    platform::DebugOutput("open_url. refused, not an http or https address: " + ToAnsi(url));
  }
  if (mCloseCallback) mCloseCallback();
}

namespace web {

ui::CControlUI* CreateWebBrowserEx(const std::wstring& className) {
  if (_wcsicmp(className.c_str(), L"WebBrowserEx") != 0) return nullptr;
  return new CWebBrowserExUI;
}

}  // namespace web
