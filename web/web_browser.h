// The toolkit's browser control: hosts the system's WebBrowser object and gives it the
// launcher's host, made of small COM objects, one per role, each its own identity:
// - the document host (web/doc_host.h): UI handler, command target and service provider
//   of every page, one object;
// - the event sink (web/browser_event_sink.h): DWebBrowserEvents2, nothing else;
// - window.external: a dispatcher of its own, given by a bridged control
//   (web/web_browser_ex.h); this control gives none.
// Above them a window's policy (CWebBrowserEventHandler) hears the page's events and
// makes the few decisions a launcher window has about its page. The control itself hands
// keyboard accelerators to the browser and applies the page's zoom.
#pragma once

#include <exdisp.h>
#include <mshtmhst.h>
#include <ole2.h>

#include <string>

#include "platform/com_ptr.h"
#include "ui/activex.h"
#include "ui/paint_manager.h"

namespace web {
class BrowserEventSink;
class DocumentHost;
}  // namespace web

/// What a window decides about its page: the browser's events it wants to hear (their
/// arguments as the browser passes them, by reference) and three decisions. The defaults
/// are those of a browser without any policy.
class CWebBrowserEventHandler {
 public:
  virtual ~CWebBrowserEventHandler() = default;

  virtual void BeforeNavigate2(IDispatch* pDisp, VARIANT*& url, VARIANT*& flags,
                               VARIANT*& targetFrameName, VARIANT*& postData, VARIANT*& headers,
                               VARIANT_BOOL*& cancel) {}
  virtual void NavigateError(IDispatch* pDisp, VARIANT*& url, VARIANT*& targetFrameName,
                             VARIANT*& statusCode, VARIANT_BOOL*& cancel) {}
  virtual void NavigateComplete2(IDispatch* pDisp, VARIANT*& url) {}
  virtual void DocumentComplete(IDispatch* pDisp, VARIANT*& url) {}
  virtual void CommandStateChange(long command, VARIANT_BOOL enable) {}

  /// Whether the browser shows its context menu on the page.
  virtual bool ShowsContextMenu() const { return true; }
  /// Whether a download the page starts goes ahead (false: it is dropped).
  virtual bool TakesDownloads() const { return true; }
  /// Whether the page may open a window of its own for `url` (NewWindow3).
  virtual bool OpensNewWindow(const std::wstring& url) const { return true; }
};

class CWebBrowserUI : public ui::CActiveXUI, public ui::ITranslateAccelerator {
 public:
  CWebBrowserUI();
  ~CWebBrowserUI() override;

  std::wstring ClassTag() const override { return L"WebBrowser"; }
  void* GetInterface(const std::wstring& name) override;
  /// "homepage" and "autonavi" besides the host's attributes.
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

  /// The window's policy; it outlives the control (a member of the window).
  void SetEventHandler(CWebBrowserEventHandler* handler);
  CWebBrowserEventHandler* GetEventHandler() const { return eventHandler_; }
  /// Navigates the hosted browser to `url` (nothing without one, or without a browser).
  void Navigate(const wchar_t* url);
  /// Draws the page at `percent` of its size (the browser's optical zoom), now and after
  /// every top-level document completes; a debugger line names it each time.
  void SetPageZoom(int percent);
  /// The hosted browser (not AddRef'ed), or null before it exists.
  IWebBrowser2* GetWebBrowser2() const { return webBrowser_.Get(); }
  /// The cookie of the event connection (0 when not connected).
  DWORD GetEventCookie() const { return eventCookie_; }
  /// Whether `pDisp` (an event's browser argument) is the top-level browser.
  bool IsTopLevelBrowser(IDispatch* pDisp) const;

  /// The document host the browser finds on its client site and every document gets as
  /// its UI handler (not AddRef'ed).
  IDocHostUIHandler* DocHostUiHandler() const;
  /// The DWebBrowserEvents2 sink connected to the browser (not AddRef'ed).
  IDispatch* EventSink() const;
  /// What pages get as window.external (AddRef'ed); E_NOTIMPL and null for a control
  /// without a bridge.
  virtual HRESULT GetExternal(IDispatch** dispatch);

  /// Makes a browser object and lets it go: the libraries behind it are loaded by the
  /// first one a process makes and stay loaded, so a browser made later on (in a window
  /// being shown) does not wait for them. Needs COM on the calling thread.
  static void LoadEngine();

  /// The page's script window (AddRef'ed), or null without a document.
  virtual platform::ComPtr<IDispatch> HtmlWindow();

  // ui::ITranslateAccelerator: keys for the page (Tab, Enter, Backspace in fields).
  LRESULT TranslateAccelerator(MSG* msg) override;

 protected:
  void OnObjectCreated(ui::CPaintManagerUI* manager) override;
  HRESULT QuerySiteInterface(REFIID iid, void** out) override;
  void ReleaseControl() override;

 private:
  friend class web::BrowserEventSink;

  // From the event sink.
  /// A document was navigated to: it gets the host's UI policies and window.external.
  void InstallUiHandler();
  /// A top-level document completed: it starts at the browser's own zoom.
  void ApplyPageZoom();

  platform::ComPtr<web::DocumentHost> docHost_;
  platform::ComPtr<web::BrowserEventSink> eventSink_;
  platform::ComPtr<IWebBrowser2> webBrowser_;
  CWebBrowserEventHandler* eventHandler_ = nullptr;
  std::wstring homePage_;
  bool autoNavigate_ = false;
  DWORD eventCookie_ = 0;
  int pageZoom_ = 0;  // percent; 0 until SetPageZoom
  ui::CPaintManagerUI* acceleratorManager_ = nullptr;
};
