// The toolkit's browser control: hosts the system's WebBrowser object, listens to its
// DWebBrowserEvents2, acts as the document host of every page it loads (UI handler,
// command target, services) and hands keyboard accelerators to the browser. What the
// launcher's windows decide about the browser's events and UI lives in an event handler.
#pragma once

#include <docobj.h>
#include <exdisp.h>
#include <mshtmhst.h>
#include <ole2.h>
#include <servprov.h>
#include <urlmon.h>

#include <string>

#include "platform/com_ptr.h"
#include "ui/activex.h"
#include "ui/paint_manager.h"

/// What a window decides about its browser's events and document-host questions. The
/// event operations get the event's arguments as the browser passes them (by reference);
/// the rest answer like the IDocHostUIHandler and IDownloadManager methods of the same
/// names. The defaults are those of a browser without any policy.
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
  /// Download progress; the control does not forward this event.
  virtual void ProgressChange(LONG progress, LONG progressMax) {}
  virtual void NewWindow3(IDispatch** pDisp, VARIANT_BOOL*& cancel, DWORD flags, BSTR urlContext,
                          BSTR url) {}
  virtual void CommandStateChange(long command, VARIANT_BOOL enable) {}

  virtual HRESULT ShowContextMenu(DWORD id, POINT* pt, IUnknown* target, IDispatch* object) {
    return S_FALSE;
  }
  virtual HRESULT GetHostInfo(DOCHOSTUIINFO* info) { return E_NOTIMPL; }
  virtual HRESULT ShowUI(DWORD id, IOleInPlaceActiveObject* active, IOleCommandTarget* target,
                         IOleInPlaceFrame* frame, IOleInPlaceUIWindow* doc) {
    return S_OK;
  }
  virtual HRESULT HideUI() { return S_OK; }
  virtual HRESULT UpdateUI() { return S_OK; }
  virtual HRESULT EnableModeless(BOOL enable) { return E_NOTIMPL; }
  virtual HRESULT OnDocWindowActivate(BOOL activate) { return E_NOTIMPL; }
  virtual HRESULT OnFrameWindowActivate(BOOL activate) { return E_NOTIMPL; }
  virtual HRESULT ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frameWindow) {
    return E_NOTIMPL;
  }
  virtual HRESULT TranslateAccelerator(LPMSG msg, const GUID* group, DWORD command) {
    return S_FALSE;
  }
  virtual HRESULT GetOptionKeyPath(LPOLESTR* key, DWORD reserved) { return E_NOTIMPL; }
  virtual HRESULT GetDropTarget(IDropTarget* drop, IDropTarget** dropOut) { return S_FALSE; }
  virtual HRESULT GetExternal(IDispatch** dispatch) { return E_NOTIMPL; }
  virtual HRESULT TranslateUrl(DWORD translate, OLECHAR* url, OLECHAR** urlOut) {
    if (urlOut) *urlOut = nullptr;
    return E_NOTIMPL;
  }
  virtual HRESULT FilterDataObject(IDataObject* object, IDataObject** objectOut) {
    if (objectOut) *objectOut = nullptr;
    return E_NOTIMPL;
  }
  virtual HRESULT Download(IMoniker* moniker, IBindCtx* context, DWORD bindVerb, LONG grfBINDF,
                           BINDINFO* bindInfo, LPCOLESTR headers, LPCOLESTR redirect,
                           UINT codePage) {
    return E_NOTIMPL;
  }
};

class CWebBrowserUI : public ui::CActiveXUI,
                      public IDocHostUIHandler,
                      public IServiceProvider,
                      public IOleCommandTarget,
                      public IDispatch,
                      public ui::ITranslateAccelerator {
 public:
  CWebBrowserUI();
  ~CWebBrowserUI() override;

  std::wstring ClassTag() const override { return L"WebBrowser"; }
  void* GetInterface(const std::wstring& name) override;
  /// "homepage" and "autonavi" besides the host's attributes.
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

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

  /// Makes a browser object and lets it go: the libraries behind it are loaded by the
  /// first one a process makes and stay loaded, so a browser made later on (in a window
  /// being shown) does not wait for them. Needs COM on the calling thread.
  static void LoadEngine();

  /// The page's script window (AddRef'ed), or null without a document.
  virtual platform::ComPtr<IDispatch> HtmlWindow();
  static DISPID FindDispatchId(IDispatch* object, const wchar_t* name);
  static HRESULT GetScriptProperty(IDispatch* object, const wchar_t* name, VARIANT* value);
  static HRESULT InvokeScriptMethod(IDispatch* object, const wchar_t* name, VARIANT* result,
                                    VARIANT* args, UINT count);

  // IUnknown: one count for the five interfaces. It only counts: the control lives as
  // long as its window's control tree.
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  ULONG RefCount() const { return refs_; }

  // IDocHostUIHandler: forwarded to the event handler, except GetExternal.
  STDMETHODIMP ShowContextMenu(DWORD id, POINT* pt, IUnknown* target, IDispatch* object) override;
  STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override;
  STDMETHODIMP ShowUI(DWORD id, IOleInPlaceActiveObject* active, IOleCommandTarget* target,
                      IOleInPlaceFrame* frame, IOleInPlaceUIWindow* doc) override;
  STDMETHODIMP HideUI() override;
  STDMETHODIMP UpdateUI() override;
  STDMETHODIMP EnableModeless(BOOL enable) override;
  STDMETHODIMP OnDocWindowActivate(BOOL activate) override;
  STDMETHODIMP OnFrameWindowActivate(BOOL activate) override;
  STDMETHODIMP ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frameWindow) override;
  STDMETHODIMP TranslateAccelerator(LPMSG msg, const GUID* group, DWORD command) override;
  STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD reserved) override;
  STDMETHODIMP GetDropTarget(IDropTarget* drop, IDropTarget** dropOut) override;
  STDMETHODIMP GetExternal(IDispatch** dispatch) override;
  STDMETHODIMP TranslateUrl(DWORD translate, OLECHAR* url, OLECHAR** urlOut) override;
  STDMETHODIMP FilterDataObject(IDataObject* object, IDataObject** objectOut) override;

  // IServiceProvider: the download manager, nothing else.
  STDMETHODIMP QueryService(REFGUID service, REFIID iid, void** out) override;

  // IOleCommandTarget: swallows script errors.
  STDMETHODIMP QueryStatus(const GUID* group, ULONG count, OLECMD* commands,
                           OLECMDTEXT* text) override;
  STDMETHODIMP Exec(const GUID* group, DWORD command, DWORD options, VARIANT* in,
                    VARIANT* out) override;

  // IDispatch: the DWebBrowserEvents2 sink.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                             DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* excepInfo, UINT* argError) override;

  // ui::ITranslateAccelerator: keys for the page (Tab, Enter, Backspace in fields).
  LRESULT TranslateAccelerator(MSG* msg) override;

 protected:
  void OnObjectCreated(ui::CPaintManagerUI* manager) override;
  HRESULT QuerySiteInterface(REFIID iid, void** out) override;
  void ReleaseControl() override;

 private:
  class DownloadManager;

  void InstallUiHandler();
  void ApplyPageZoom();

  platform::ComPtr<IWebBrowser2> webBrowser_;
  CWebBrowserEventHandler* eventHandler_ = nullptr;
  std::wstring homePage_;
  bool autoNavigate_ = false;
  DWORD eventCookie_ = 0;
  int pageZoom_ = 0;  // percent; 0 until SetPageZoom
  ui::CPaintManagerUI* acceleratorManager_ = nullptr;
  LONG refs_ = 0;
};
