#include "web/web_browser_ex.h"

#include <shellapi.h>

#include "platform/debug_output.h"
#include "platform/text_encoding.h"
#include "platform/win32_owners.h"
#include "web/client_data.h"
#include "web/script_call.h"

namespace {

SIZE ScreenSize() {
  RECT rc = {};
  ::GetClientRect(::GetDesktopWindow(), &rc);
  return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

}  // namespace

CWebBrowserExUI::CWebBrowserExUI()
    : bridge_(platform::ComPtr<web::BridgeDispatch>::Adopt(new web::BridgeDispatch(this))) {}

CWebBrowserExUI::~CWebBrowserExUI() {
  // A page may keep window.external after the control is gone.
  bridge_->Detach();
}

void* CWebBrowserExUI::GetInterface(const std::wstring& name) {
  if (name == L"WebBrowserEx") return this;
  return CWebBrowserUI::GetInterface(name);
}

HRESULT CWebBrowserExUI::GetExternal(IDispatch** dispatch) {
  if (!dispatch) return E_POINTER;
  *dispatch = static_cast<IDispatch*>(bridge_.AddRefed());
  return S_OK;
}

void CWebBrowserExUI::OnLogin(const std::wstring& text) {
  // The page's JSON as UTF-8: every character the page sent arrives, whatever the
  // system's code page.
  const platform::Utf8Text param = platform::WideToUtf8(text);
  platform::DebugOutput("AppLogin. " + platform::DisplayText(text));
  if (mLoginCallback) mLoginCallback(param);
}

void CWebBrowserExUI::OnClose() {
  platform::DebugOutput("AppClose. ");
  if (mCloseCallback) mCloseCallback();
}

void CWebBrowserExUI::CallPage(IDispatch* window, IDispatch* external, const wchar_t* name,
                               const std::string& json) {
  IDispatch* target = window && web::HasScriptMember(window, name) ? window : external;
  if (!target) return;
  const std::wstring argument = platform::AnsiToWide(platform::AnsiText(json));
  web::CallAsScript(target, name, &argument);
}

void CWebBrowserExUI::OnInitClient() {
  platform::DebugOutput("init_client. ");
  const SIZE screen = ScreenSize();
  const platform::ComPtr<IDispatch> window = HtmlWindow();
  platform::Variant external;
  IDispatch* externalObject = nullptr;
  if (window &&
      SUCCEEDED(web::CallAsScript(window.Get(), L"external", nullptr, DISPATCH_PROPERTYGET,
                                  external.Out())) &&
      external.Get().vt == VT_DISPATCH) {
    externalObject = external.Get().pdispVal;
  }
  // Pages define the two replies as script functions of their window; the "external"
  // object only answers them when the page put them there.
  CallPage(window.Get(), externalObject, L"init_client_return", web::ClientInfoJson());
  CallPage(window.Get(), externalObject, L"init_device_return",
           web::DeviceInfoJson(screen.cx, screen.cy, mDeviceId));
}

void CWebBrowserExUI::ShellOpen(const std::wstring& url) {
  // The shell's answer does not matter: the page's window closes either way.
  ::ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CWebBrowserExUI::OnOpenUrl(const std::wstring& url) {
  platform::DebugOutput("open_url. url: " + platform::DisplayText(url));
  if (web::IsBrowsableWebAddress(platform::WideToUtf8(url).Bytes())) {
    ShellOpen(url);
  } else {
    platform::DebugOutput("open_url. refused, not an http or https address: " +
                          platform::DisplayText(url));
  }
  if (mCloseCallback) mCloseCallback();
}

namespace web {

ui::CControlUI* CreateWebBrowserEx(const std::wstring& className) {
  if (_wcsicmp(className.c_str(), L"WebBrowserEx") != 0) return nullptr;
  return new CWebBrowserExUI;
}

}  // namespace web
