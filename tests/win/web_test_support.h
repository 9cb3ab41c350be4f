// Test parts for the browser windows: the thread's message pump, a stand-in for the
// page's script objects (the system's browser here has no HTML engine to provide real
// ones), and login and pay windows whose browser records what it hands to the shell.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "web/login_window.h"
#include "web/pay_window.h"
#include "web/web_browser_ex.h"

namespace web_test {

/// The test windows below alive now, on any thread: each counts itself from its making
/// until it is deleted (by its final message, as every page window is).
int LiveWindows();

/// One count in LiveWindows for as long as it lives (a member of a test window).
class LiveWindowCount {
 public:
  LiveWindowCount();
  ~LiveWindowCount();
  LiveWindowCount(const LiveWindowCount&) = delete;
  LiveWindowCount& operator=(const LiveWindowCount&) = delete;
};

/// Runs the thread's queue the way the launcher's loops do, until `done` or `ms` pass.
bool PumpUntil(const std::function<bool()>& done, DWORD ms = 5000);
void Pump(DWORD ms = 50);

/// A script object of the page: named members with ids, methods that record their
/// string argument, and properties that answer with another object.
class ScriptObject : public IDispatch {
 public:
  struct Call {
    std::wstring name;
    std::wstring argument;
  };

  ScriptObject() = default;
  void AddMethod(const std::wstring& name);
  void AddProperty(const std::wstring& name, IDispatch* value);
  const std::vector<Call>& Calls() const { return calls_; }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override { return --refs_; }  // lives on the test's stack
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO*, UINT*) override;

 private:
  std::map<std::wstring, DISPID> ids_;
  std::map<DISPID, std::wstring> names_;
  std::map<DISPID, IDispatch*> properties_;
  std::vector<Call> calls_;
  ULONG refs_ = 1;
};

/// The bridged browser with the shell and the page's window replaced by recorders.
class RecordingBrowser : public CWebBrowserExUI {
 public:
  std::vector<std::wstring> opened;
  IDispatch* pageWindow = nullptr;

  platform::ComPtr<IDispatch> HtmlWindow() override {
    if (pageWindow) pageWindow->AddRef();
    return platform::ComPtr<IDispatch>::Adopt(pageWindow);
  }

 protected:
  void ShellOpen(const std::wstring& url) override { opened.push_back(url); }
};

ui::CControlUI* CreateRecordingBrowser(const std::wstring& className);

/// The launcher's login window, counted in LiveWindows.
class WatchedLoginWindow : public LoginWindow {
 public:
  using LoginWindow::LoginWindow;

 private:
  LiveWindowCount live_;
};

class RecordingLoginWindow : public LoginWindow {
 public:
  using LoginWindow::LoginWindow;
  ui::CControlUI* CreateCustomControl(const std::wstring& className) override {
    return CreateRecordingBrowser(className);
  }
  RecordingBrowser* Recorder() const { return static_cast<RecordingBrowser*>(Browser()); }

 private:
  LiveWindowCount live_;
};

/// A pay window whose thread can be asked to make a page call (`window.external.name(arg)`)
/// by another thread: the page's calls always arrive on the window's own thread.
class RecordingPayWindow : public PayWindow {
 public:
  static constexpr UINT kPageCallMessage = WM_APP + 0x60;
  /// Sent with wParam 1 (the page) or 0 (a frame): the browser's NavigateError event for
  /// the window's own address, status INET_E_RESOURCE_NOT_FOUND.
  static constexpr UINT kNavigateErrorMessage = WM_APP + 0x61;

  explicit RecordingPayWindow(const std::string& payUrl)
      : PayWindow(platform::Gbk936Text(payUrl)), url_(payUrl) {}
  ui::CControlUI* CreateCustomControl(const std::wstring& className) override {
    return CreateRecordingBrowser(className);
  }
  RecordingBrowser* Recorder() const { return static_cast<RecordingBrowser*>(Browser()); }

  /// Posts a page call to the window's thread (argument: none when null).
  void PostPageCall(const std::wstring& name, const std::wstring* argument);

 protected:
  LRESULT OnOtherMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;

 private:
  void RaiseNavigateError(bool topLevel);
  std::string url_;
  LiveWindowCount live_;
};

/// The page's script engine calling `external.name(argument)`.
HRESULT PageCall(CWebBrowserUI* browser, const std::wstring& name,
                 const std::wstring* argument = nullptr);

}  // namespace web_test
