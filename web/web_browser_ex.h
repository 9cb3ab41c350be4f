// The browser control with the launcher's script bridge: the page reaches the launcher
// through window.external (login result, close requests, client query, addresses to
// open; read by web::BridgeDispatch) and the launcher answers the client query by calling
// back into the page.
#pragma once

#include <functional>
#include <string>

#include "platform/text_encoding.h"
#include "web/bridge_dispatch.h"
#include "web/web_browser.h"

class CWebBrowserExUI : public CWebBrowserUI, private web::PageBridge {
 public:
  /// Dispatch ids of the bridge (web/bridge_dispatch.h).
  enum BridgeId : DISPID {
    kAppLogin = web::kBridgeLogin,
    kAppClose = web::kBridgeClose,
    kInitClient = web::kBridgeInitClient,
    kOpenUrl = web::kBridgeOpenUrl,
  };

  CWebBrowserExUI();
  ~CWebBrowserExUI() override;

  std::wstring ClassTag() const override { return L"WebBrowserExUI"; }
  void* GetInterface(const std::wstring& name) override;
  /// The bridge's dispatcher (AddRef'ed).
  HRESULT GetExternal(IDispatch** dispatch) override;

  std::function<void()> mCloseCallback;
  std::function<void(platform::Utf8Text)> mLoginCallback;
  std::string mDeviceId;

 protected:
  /// Opens an address the bridge accepted in the player's default browser.
  virtual void ShellOpen(const std::wstring& url);

 private:
  // web::PageBridge
  void OnLogin(const std::wstring& text) override;
  void OnClose() override;
  void OnInitClient() override;
  void OnOpenUrl(const std::wstring& url) override;

  /// Calls the page's `name` with one string: a function of the page's script window
  /// when it has one, else a method of the object the window gives as "external".
  void CallPage(IDispatch* window, IDispatch* external, const wchar_t* name,
                const std::string& json);

  platform::ComPtr<web::BridgeDispatch> bridge_;
};

namespace web {
/// The skin element "WebBrowserEx" (any letter case) as a new bridged browser control;
/// null for every other element name.
ui::CControlUI* CreateWebBrowserEx(const std::wstring& className);
}  // namespace web
