// The browser control with the launcher's script bridge: the page reaches the launcher
// through window.external (login result, close requests, client query, addresses to
// open) and the launcher answers the client query by calling back into the page.
#pragma once

#include <functional>
#include <string>

#include "web/web_browser.h"

class CWebBrowserExUI : public CWebBrowserUI {
 public:
  /// Dispatch ids of the bridge; they lie outside the browser's event ids.
  enum BridgeId : DISPID {
    kAppLogin = 200,
    kAppClose = 201,
    kInitClient = 202,
    kOpenUrl = 203,
  };

  CWebBrowserExUI() = default;
  ~CWebBrowserExUI() override;

  std::wstring ClassTag() const override { return L"WebBrowserExUI"; }
  void* GetInterface(const std::wstring& name) override;

  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                             DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* excepInfo, UINT* argError) override;

  std::function<void()> mCloseCallback;
  std::function<void(std::string)> mLoginCallback;
  std::string mDeviceId;

 protected:
  /// Opens an address the bridge accepted in the player's default browser.
  virtual void ShellOpen(const std::wstring& url);

 private:
  void InitClient();
  void OpenUrl(const std::wstring& url);
  /// Calls the page's `name` with one string: a function of the page's script window
  /// when it has one, else a method of the object the window gives as "external".
  void CallPage(IDispatch* window, IDispatch* external, const wchar_t* name,
                const std::string& json);
};

namespace web {
/// The skin element "WebBrowserEx" (any letter case) as a new bridged browser control;
/// null for every other element name.
ui::CControlUI* CreateWebBrowserEx(const std::wstring& className);
}  // namespace web
