#include "web/web_browser.h"

#include <downloadmgr.h>
#include <exdispid.h>
#include <mshtml.h>
#include <ocidl.h>

#include "platform/debug_output.h"

namespace {

// {8856F961-340A-11D0-A96B-00C04FD705A2}
const CLSID kClsidWebBrowser = {
    0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};
// {34A715A0-6587-11D0-924A-0020AFC7AC4D}
const IID kDiidWebBrowserEvents2 = {
    0x34A715A0, 0x6587, 0x11D0, {0x92, 0x4A, 0x00, 0x20, 0xAF, 0xC7, 0xAC, 0x4D}};
// {F38BC242-B950-11D1-8918-00C04FC2C836}
const GUID kCgidDocHostCommandHandler = {
    0xF38BC242, 0xB950, 0x11D1, {0x89, 0x18, 0x00, 0xC0, 0x4F, 0xC2, 0xC8, 0x36}};
// SID_SDownloadManager and IID_IDownloadManager share {988934A4-064B-11D3-BB80-00104B35E7F9}.
const GUID kDownloadManager = {
    0x988934A4, 0x064B, 0x11D3, {0xBB, 0x80, 0x00, 0x10, 0x4B, 0x35, 0xE7, 0xF9}};

// {3050F3F0-98B5-11CF-BB82-00AA00BDCE0B}; MinGW's uuid library lacks it.
const IID kIidCustomDoc = {
    0x3050F3F0, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};

constexpr LCID kLocaleSystemDefault = 2048;
constexpr DWORD kShowScriptError = 40;  // OLECMDID_SHOWSCRIPTERROR

// The VARIANT a by-reference event argument points to (or the argument itself).
VARIANT* RefVariant(VARIANT& arg) {
  return arg.vt == (VT_VARIANT | VT_BYREF) && arg.pvarVal ? arg.pvarVal : &arg;
}

IDispatch* DispatchArg(const VARIANT& arg) {
  if (arg.vt == VT_DISPATCH) return arg.pdispVal;
  if (arg.vt == (VT_DISPATCH | VT_BYREF) && arg.ppdispVal) return *arg.ppdispVal;
  return nullptr;
}

}  // namespace

// The download manager the browser asks its host for: every download goes to the
// window's event handler, which decides what happens to it.
class CWebBrowserUI::DownloadManager : public IDownloadManager {
 public:
  explicit DownloadManager(CWebBrowserUI* owner) : owner_(owner) {}
  void Detach() { owner_ = nullptr; }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != kDownloadManager) return E_NOINTERFACE;
    *out = static_cast<IDownloadManager*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG refs = --refs_;
    if (refs == 0) delete this;
    return refs;
  }
  STDMETHODIMP Download(IMoniker* moniker, IBindCtx* context, DWORD bindVerb, LONG grfBINDF,
                        BINDINFO* bindInfo, LPCOLESTR headers, LPCOLESTR redirect,
                        UINT codePage) override {
    CWebBrowserEventHandler* handler = owner_ ? owner_->GetEventHandler() : nullptr;
    if (!handler) return E_NOTIMPL;
    return handler->Download(moniker, context, bindVerb, grfBINDF, bindInfo, headers, redirect,
                             codePage);
  }

 private:
  virtual ~DownloadManager() = default;
  CWebBrowserUI* owner_;
  ULONG refs_ = 1;
};

CWebBrowserUI::CWebBrowserUI() { SetClassId(kClsidWebBrowser); }

CWebBrowserUI::~CWebBrowserUI() { CWebBrowserUI::ReleaseControl(); }

void* CWebBrowserUI::GetInterface(const std::wstring& name) {
  if (name == L"WebBrowser") return this;
  return CActiveXUI::GetInterface(name);
}

void CWebBrowserUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"homepage") {
    homePage_ = value;
  } else if (name == L"autonavi") {
    autoNavigate_ = value == L"true";
  } else {
    CActiveXUI::SetAttribute(name, value);
  }
}

void CWebBrowserUI::SetEventHandler(CWebBrowserEventHandler* handler) {
  if (handler && handler != eventHandler_) eventHandler_ = handler;
}

void CWebBrowserUI::Navigate(const wchar_t* url) {
  if (!url || !webBrowser_) return;
  VARIANT address;
  ::VariantInit(&address);
  address.vt = VT_BSTR;
  address.bstrVal = ::SysAllocString(url);
  VARIANT empty;
  ::VariantInit(&empty);
  webBrowser_->Navigate2(&address, &empty, &empty, &empty, &empty);
  ::VariantClear(&address);
}

void CWebBrowserUI::SetPageZoom(int percent) {
  pageZoom_ = percent;
  ApplyPageZoom();
}

void CWebBrowserUI::ApplyPageZoom() {
  if (pageZoom_ <= 0 || !webBrowser_) return;
  // OLECMDID_OPTICAL_ZOOM: the page's text, images and layout together, as the browser's
  // own zoom does.
  constexpr OLECMDID kOpticalZoom = static_cast<OLECMDID>(63);
  VARIANT zoom;
  ::VariantInit(&zoom);
  zoom.vt = VT_I4;
  zoom.lVal = pageZoom_;
  const HRESULT hr =
      webBrowser_->ExecWB(kOpticalZoom, OLECMDEXECOPT_DONTPROMPTUSER, &zoom, nullptr);
  platform::DebugOutputF("Page zoom %d%%", pageZoom_);
  if (FAILED(hr)) {
    platform::DebugOutputF("Page zoom not applied: 0x%08lX", static_cast<unsigned long>(hr));
  }
}

bool CWebBrowserUI::IsTopLevelBrowser(IDispatch* pDisp) const {
  if (!pDisp || !webBrowser_) return false;
  // COM identity: compare the IUnknown of both.
  platform::ComPtr<IUnknown> event, top;
  return SUCCEEDED(pDisp->QueryInterface(IID_IUnknown, event.ReceiveVoid())) &&
         SUCCEEDED(webBrowser_->QueryInterface(IID_IUnknown, top.ReceiveVoid())) &&
         event.Get() == top.Get();
}

void CWebBrowserUI::OnObjectCreated(ui::CPaintManagerUI* manager) {
  manager->AddTranslateAccelerator(this);
  acceleratorManager_ = manager;
  GetControl(IID_IWebBrowser2, webBrowser_.ReceiveVoid());
  if (autoNavigate_ && !homePage_.empty()) Navigate(homePage_.c_str());

  platform::ComPtr<IConnectionPointContainer> container;
  if (SUCCEEDED(GetControl(IID_IConnectionPointContainer, container.ReceiveVoid()))) {
    platform::ComPtr<IConnectionPoint> point;
    if (SUCCEEDED(container->FindConnectionPoint(kDiidWebBrowserEvents2, point.Receive()))) {
      if (FAILED(point->Advise(static_cast<IDispatch*>(this), &eventCookie_))) eventCookie_ = 0;
    }
  }
}

void CWebBrowserUI::ReleaseControl() {
  if (acceleratorManager_) {
    acceleratorManager_->RemoveTranslateAccelerator(this);
    acceleratorManager_ = nullptr;
  }
  if (eventCookie_) {
    platform::ComPtr<IConnectionPointContainer> container;
    if (SUCCEEDED(GetControl(IID_IConnectionPointContainer, container.ReceiveVoid()))) {
      platform::ComPtr<IConnectionPoint> point;
      if (SUCCEEDED(container->FindConnectionPoint(kDiidWebBrowserEvents2, point.Receive()))) {
        point->Unadvise(eventCookie_);
      }
    }
    eventCookie_ = 0;
  }
  webBrowser_.Reset();
  CActiveXUI::ReleaseControl();
}

HRESULT CWebBrowserUI::QuerySiteInterface(REFIID iid, void** out) {
  // The browser looks for its document host's policies on the client site.
  if (iid == IID_IDocHostUIHandler || iid == IID_IOleCommandTarget || iid == IID_IServiceProvider) {
    return QueryInterface(iid, out);
  }
  return E_NOINTERFACE;
}

void CWebBrowserUI::InstallUiHandler() {
  if (!webBrowser_) return;
  platform::ComPtr<IDispatch> document;
  if (FAILED(webBrowser_->get_Document(document.Receive())) || !document) return;
  platform::ComPtr<ICustomDoc> custom;
  if (SUCCEEDED(document->QueryInterface(kIidCustomDoc, custom.ReceiveVoid()))) {
    custom->SetUIHandler(static_cast<IDocHostUIHandler*>(this));
  }
}

platform::ComPtr<IDispatch> CWebBrowserUI::HtmlWindow() {
  platform::ComPtr<IDispatch> result;
  if (!webBrowser_) return result;
  platform::ComPtr<IDispatch> documentDispatch;
  if (FAILED(webBrowser_->get_Document(documentDispatch.Receive())) || !documentDispatch) {
    return result;
  }
  platform::ComPtr<IHTMLDocument2> document;
  if (SUCCEEDED(documentDispatch->QueryInterface(IID_IHTMLDocument2, document.ReceiveVoid()))) {
    platform::ComPtr<IHTMLWindow2> window;
    if (SUCCEEDED(document->get_parentWindow(window.Receive())) && window) {
      window->QueryInterface(IID_IDispatch, result.ReceiveVoid());
    }
  }
  return result;
}

void CWebBrowserUI::LoadEngine() {
  platform::ComPtr<IUnknown> browser;
  ::CoCreateInstance(kClsidWebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                     browser.ReceiveVoid());
}

DISPID CWebBrowserUI::FindDispatchId(IDispatch* object, const wchar_t* name) {
  if (!object || !name) return -1;
  DISPID id = 0;
  LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, kLocaleSystemDefault, &id))) return -1;
  return id;
}

HRESULT CWebBrowserUI::GetScriptProperty(IDispatch* object, const wchar_t* name, VARIANT* value) {
  const DISPID id = FindDispatchId(object, name);
  if (id == -1) return E_FAIL;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  return object->Invoke(id, IID_NULL, kLocaleSystemDefault, DISPATCH_PROPERTYGET, &none, value,
                        nullptr, nullptr);
}

HRESULT CWebBrowserUI::InvokeScriptMethod(IDispatch* object, const wchar_t* name, VARIANT* result,
                                          VARIANT* args, UINT count) {
  const DISPID id = FindDispatchId(object, name);
  if (id == -1) return E_FAIL;
  DISPPARAMS params = {args, nullptr, count, 0};
  return object->Invoke(id, IID_NULL, kLocaleSystemDefault, DISPATCH_METHOD, &params, result,
                        nullptr, nullptr);
}

// --- IUnknown ------------------------------------------------------------------------------

STDMETHODIMP CWebBrowserUI::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IDocHostUIHandler) {
    *out = static_cast<IDocHostUIHandler*>(this);
  } else if (iid == IID_IServiceProvider) {
    *out = static_cast<IServiceProvider*>(this);
  } else if (iid == IID_IOleCommandTarget) {
    *out = static_cast<IOleCommandTarget*>(this);
  } else if (iid == IID_IDispatch || iid == kDiidWebBrowserEvents2) {
    *out = static_cast<IDispatch*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) CWebBrowserUI::AddRef() {
  return static_cast<ULONG>(::InterlockedIncrement(&refs_));
}

STDMETHODIMP_(ULONG) CWebBrowserUI::Release() {
  return static_cast<ULONG>(::InterlockedDecrement(&refs_));
}

// --- IDocHostUIHandler -------------------------------------------------------------------

STDMETHODIMP CWebBrowserUI::ShowContextMenu(DWORD id, POINT* pt, IUnknown* target,
                                            IDispatch* object) {
  return eventHandler_ ? eventHandler_->ShowContextMenu(id, pt, target, object) : S_FALSE;
}

STDMETHODIMP CWebBrowserUI::GetHostInfo(DOCHOSTUIINFO* info) {
  if (!info) return E_POINTER;
  // The page fills its area edge to edge: no sunken frame around it and no scroll bar it
  // does not need, themed form fields, and the page scaled with the window's DPI.
  info->dwFlags |= DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_NO3DOUTERBORDER | DOCHOSTUIFLAG_THEME |
                   DOCHOSTUIFLAG_DPI_AWARE;
  // A handler may adjust the information; one that has nothing to say keeps the host's.
  const HRESULT hr = eventHandler_ ? eventHandler_->GetHostInfo(info) : E_NOTIMPL;
  return hr == E_NOTIMPL ? S_OK : hr;
}

STDMETHODIMP CWebBrowserUI::ShowUI(DWORD id, IOleInPlaceActiveObject* active,
                                   IOleCommandTarget* target, IOleInPlaceFrame* frame,
                                   IOleInPlaceUIWindow* doc) {
  return eventHandler_ ? eventHandler_->ShowUI(id, active, target, frame, doc) : S_OK;
}

STDMETHODIMP CWebBrowserUI::HideUI() { return eventHandler_ ? eventHandler_->HideUI() : S_OK; }

STDMETHODIMP CWebBrowserUI::UpdateUI() { return eventHandler_ ? eventHandler_->UpdateUI() : S_OK; }

STDMETHODIMP CWebBrowserUI::EnableModeless(BOOL enable) {
  return eventHandler_ ? eventHandler_->EnableModeless(enable) : E_NOTIMPL;
}

STDMETHODIMP CWebBrowserUI::OnDocWindowActivate(BOOL activate) {
  return eventHandler_ ? eventHandler_->OnDocWindowActivate(activate) : E_NOTIMPL;
}

STDMETHODIMP CWebBrowserUI::OnFrameWindowActivate(BOOL activate) {
  return eventHandler_ ? eventHandler_->OnFrameWindowActivate(activate) : E_NOTIMPL;
}

STDMETHODIMP CWebBrowserUI::ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window,
                                         BOOL frameWindow) {
  return eventHandler_ ? eventHandler_->ResizeBorder(border, window, frameWindow) : E_NOTIMPL;
}

STDMETHODIMP CWebBrowserUI::TranslateAccelerator(LPMSG msg, const GUID* group, DWORD command) {
  return eventHandler_ ? eventHandler_->TranslateAccelerator(msg, group, command) : S_FALSE;
}

STDMETHODIMP CWebBrowserUI::GetOptionKeyPath(LPOLESTR* key, DWORD reserved) {
  return eventHandler_ ? eventHandler_->GetOptionKeyPath(key, reserved) : E_NOTIMPL;
}

STDMETHODIMP CWebBrowserUI::GetDropTarget(IDropTarget* drop, IDropTarget** dropOut) {
  return eventHandler_ ? eventHandler_->GetDropTarget(drop, dropOut) : S_FALSE;
}

STDMETHODIMP CWebBrowserUI::GetExternal(IDispatch** dispatch) {
  if (!dispatch) return E_POINTER;
  *dispatch = static_cast<IDispatch*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP CWebBrowserUI::TranslateUrl(DWORD translate, OLECHAR* url, OLECHAR** urlOut) {
  if (eventHandler_) return eventHandler_->TranslateUrl(translate, url, urlOut);
  if (urlOut) *urlOut = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CWebBrowserUI::FilterDataObject(IDataObject* object, IDataObject** objectOut) {
  if (eventHandler_) return eventHandler_->FilterDataObject(object, objectOut);
  if (objectOut) *objectOut = nullptr;
  return E_NOTIMPL;
}

// --- IServiceProvider --------------------------------------------------------------------

STDMETHODIMP CWebBrowserUI::QueryService(REFGUID service, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (service == kDownloadManager && iid == kDownloadManager) {
    *out = static_cast<IDownloadManager*>(new DownloadManager(this));
    return S_OK;
  }
  return E_NOINTERFACE;
}

// --- IOleCommandTarget -------------------------------------------------------------------

STDMETHODIMP CWebBrowserUI::QueryStatus(const GUID*, ULONG, OLECMD*, OLECMDTEXT*) {
  return OLECMDERR_E_NOTSUPPORTED;
}

STDMETHODIMP CWebBrowserUI::Exec(const GUID* group, DWORD command, DWORD, VARIANT* in,
                                 VARIANT* out) {
  if (!group || *group != kCgidDocHostCommandHandler) return OLECMDERR_E_UNKNOWNGROUP;
  if (command != kShowScriptError) return OLECMDERR_E_NOTSUPPORTED;
  // The error's details are read from the failing document's event object, so a script
  // error is consumed like a handled one: no dialog, and the page's scripts keep running.
  platform::ComPtr<IHTMLDocument2> document;
  if (in && in->vt == VT_UNKNOWN && in->punkVal &&
      SUCCEEDED(in->punkVal->QueryInterface(IID_IHTMLDocument2, document.ReceiveVoid()))) {
    platform::ComPtr<IHTMLWindow2> window;
    platform::ComPtr<IHTMLEventObj> event;
    platform::ComPtr<IDispatch> eventDispatch;
    if (SUCCEEDED(document->get_parentWindow(window.Receive())) && window &&
        SUCCEEDED(window->get_event(event.Receive())) && event &&
        SUCCEEDED(event->QueryInterface(IID_IDispatch, eventDispatch.ReceiveVoid()))) {
      for (const wchar_t* name :
           {L"errorLine", L"errorCharacter", L"errorCode", L"errorMessage", L"errorUrl"}) {
        VARIANT value;
        ::VariantInit(&value);
        GetScriptProperty(eventDispatch.Get(), name, &value);
        ::VariantClear(&value);
      }
    }
  }
  if (out) {
    ::VariantClear(out);
    out->vt = VT_BOOL;
    out->boolVal = VARIANT_TRUE;
  }
  return S_OK;
}

// --- IDispatch: the event sink -----------------------------------------------------------

STDMETHODIMP CWebBrowserUI::GetTypeInfoCount(UINT* count) {
  if (count) *count = 0;
  return S_OK;
}

STDMETHODIMP CWebBrowserUI::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CWebBrowserUI::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return E_NOTIMPL;
}

STDMETHODIMP CWebBrowserUI::Invoke(DISPID id, REFIID iid, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                   EXCEPINFO*, UINT*) {
  if (iid != IID_NULL) return E_INVALIDARG;
  // Each event's arguments, last first as DISPPARAMS holds them.
  auto argCount = [params](UINT needed) {
    return params && params->rgvarg && params->cArgs >= needed;
  };
  VARIANT_BOOL ignoredCancel = VARIANT_FALSE;
  auto cancelArg = [&ignoredCancel](VARIANT& arg) -> VARIANT_BOOL* {
    return arg.vt == (VT_BOOL | VT_BYREF) && arg.pboolVal ? arg.pboolVal : &ignoredCancel;
  };
  switch (id) {
    case DISPID_STATUSTEXTCHANGE:
      return S_OK;
    case DISPID_COMMANDSTATECHANGE: {
      if (!argCount(2)) return DISP_E_BADPARAMCOUNT;
      if (eventHandler_) {
        VARIANT* command = RefVariant(params->rgvarg[1]);
        VARIANT* enable = RefVariant(params->rgvarg[0]);
        eventHandler_->CommandStateChange(command->vt == VT_I4 ? command->lVal : 0,
                                          enable->vt == VT_BOOL ? enable->boolVal : VARIANT_FALSE);
      }
      return S_OK;
    }
    case DISPID_BEFORENAVIGATE2: {
      if (!argCount(7)) return DISP_E_BADPARAMCOUNT;
      if (eventHandler_) {
        VARIANT* args = params->rgvarg;
        VARIANT* url = RefVariant(args[5]);
        VARIANT* flags = RefVariant(args[4]);
        VARIANT* frame = RefVariant(args[3]);
        VARIANT* postData = RefVariant(args[2]);
        VARIANT* headers = RefVariant(args[1]);
        VARIANT_BOOL* cancel = cancelArg(args[0]);
        eventHandler_->BeforeNavigate2(DispatchArg(args[6]), url, flags, frame, postData, headers,
                                       cancel);
      }
      return S_OK;
    }
    case DISPID_NAVIGATECOMPLETE2: {
      if (!argCount(2)) return DISP_E_BADPARAMCOUNT;
      // Every document gets the host's UI policies and window.external.
      InstallUiHandler();
      if (eventHandler_) {
        VARIANT* url = RefVariant(params->rgvarg[0]);
        eventHandler_->NavigateComplete2(DispatchArg(params->rgvarg[1]), url);
      }
      return S_OK;
    }
    case DISPID_DOCUMENTCOMPLETE: {
      if (!argCount(2)) return DISP_E_BADPARAMCOUNT;
      IDispatch* browser = DispatchArg(params->rgvarg[1]);
      if (!IsTopLevelBrowser(browser)) return S_OK;
      // A new document starts at the browser's own zoom: the window's is set again.
      ApplyPageZoom();
      if (eventHandler_) {
        VARIANT* url = RefVariant(params->rgvarg[0]);
        eventHandler_->DocumentComplete(browser, url);
      }
      return S_OK;
    }
    case DISPID_NAVIGATEERROR: {
      if (!argCount(5)) return DISP_E_BADPARAMCOUNT;
      if (eventHandler_) {
        VARIANT* args = params->rgvarg;
        VARIANT* url = RefVariant(args[3]);
        VARIANT* frame = RefVariant(args[2]);
        VARIANT* status = RefVariant(args[1]);
        VARIANT_BOOL* cancel = cancelArg(args[0]);
        eventHandler_->NavigateError(DispatchArg(args[4]), url, frame, status, cancel);
      }
      return S_OK;
    }
    case DISPID_NEWWINDOW3: {
      if (!argCount(5)) return DISP_E_BADPARAMCOUNT;
      if (eventHandler_) {
        VARIANT* args = params->rgvarg;
        IDispatch** newWindow =
            args[4].vt == (VT_DISPATCH | VT_BYREF) ? args[4].ppdispVal : nullptr;
        VARIANT_BOOL* cancel = cancelArg(args[3]);
        VARIANT* flags = RefVariant(args[2]);
        const DWORD flagBits = flags->vt == VT_I4 || flags->vt == VT_UI4 ? flags->ulVal : 0;
        VARIANT* context = RefVariant(args[1]);
        VARIANT* url = RefVariant(args[0]);
        eventHandler_->NewWindow3(newWindow, cancel, flagBits,
                                  context->vt == VT_BSTR ? context->bstrVal : nullptr,
                                  url->vt == VT_BSTR ? url->bstrVal : nullptr);
      }
      return S_OK;
    }
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

// --- keyboard ----------------------------------------------------------------------------

LRESULT CWebBrowserUI::TranslateAccelerator(MSG* msg) {
  if (!webBrowser_) return E_NOTIMPL;
  if (!msg || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return S_FALSE;
  HWND browserWindow = GetObjectWindow();
  HWND focus = ::GetFocus();
  if (!browserWindow || !focus || (focus != browserWindow && !::IsChild(browserWindow, focus)))
    return S_FALSE;
  platform::ComPtr<IOleInPlaceActiveObject> active;
  if (FAILED(webBrowser_->QueryInterface(IID_IOleInPlaceActiveObject, active.ReceiveVoid()))) {
    return S_FALSE;
  }
  return active->TranslateAccelerator(msg);
}
