// window.external of the launcher's pages: a dispatcher of its own that reads the page's
// calls (names, dispatch ids, the one string argument) and hands them to the bridge that
// acts on them. It answers nothing but the bridge's names; the browser's events go to
// another object.
#pragma once

#include <oaidl.h>

#include <string>

#include "web/dispatch_object.h"

namespace web {

/// Dispatch ids of the bridge; they lie outside the browser's event ids.
enum BridgeId : DISPID {
  kBridgeLogin = 200,       // login_success
  kBridgeClose = 201,       // close_window, pay_fail_close
  kBridgeInitClient = 202,  // init_client
  kBridgeOpenUrl = 203,     // open_url, pay_success_close
};

/// What the page's calls do. Each gets the call's first argument when it was a string
/// (anything else reads as the empty string).
class PageBridge {
 public:
  virtual void OnLogin(const std::wstring& text) = 0;
  virtual void OnClose() = 0;
  virtual void OnInitClient() = 0;
  virtual void OnOpenUrl(const std::wstring& url) = 0;

 protected:
  ~PageBridge() = default;
};

/// The page keeps window.external as long as it likes: Detach() (when the bridge goes)
/// leaves the names known and the calls without effect.
class BridgeDispatch : public DispatchObject {
 public:
  explicit BridgeDispatch(PageBridge* bridge) : bridge_(bridge) {}
  void Detach() { bridge_ = nullptr; }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  /// The bridge's names (a debugger line for each question and each name found); any
  /// other is DISP_E_UNKNOWNNAME with its slot set to DISPID_UNKNOWN.
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                             DISPID* ids) override;
  /// A bridge id called as a method runs its call; only read (feature detection) it is
  /// there and runs nothing. Other ids: DISP_E_MEMBERNOTFOUND.
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* excepInfo, UINT* argError) override;

 private:
  ~BridgeDispatch() override = default;

  PageBridge* bridge_;
};

}  // namespace web
