/*
 * Implements the toolkit's browser control around the system WebBrowser object. The constructor
 * builds the document host and event sink, each holding a pointer back to this control.
 * OnObjectCreated fetches the IWebBrowser2, registers the control for keyboard accelerators,
 * navigates to the home page when asked, and connects the event sink. ReleaseControl undoes those
 * steps, and site queries for the document host's interfaces are routed to that one object. The
 * event sink later calls InstallUiHandler and ApplyPageZoom through friendship.
 */
#include "web/web_browser.h"

#include <mshtml.h>
#include <ocidl.h>

#include "platform/debug_output.h"
#include "platform/win32_owners.h"
#include "web/browser_event_sink.h"
#include "web/doc_host.h"

namespace {

// {8856F961-340A-11D0-A96B-00C04FD705A2}
const CLSID kClsidWebBrowser = {
    0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};

// {3050F3F0-98B5-11CF-BB82-00AA00BDCE0B}; MinGW's uuid library lacks it.
const IID kIidCustomDoc = {
    0x3050F3F0, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};

}  // namespace

CWebBrowserUI::CWebBrowserUI()
    : docHost_(platform::ComPtr<web::DocumentHost>::Adopt(new web::DocumentHost(this))),
      eventSink_(platform::ComPtr<web::BrowserEventSink>::Adopt(new web::BrowserEventSink(this))) {
  SetClassId(kClsidWebBrowser);
}

CWebBrowserUI::~CWebBrowserUI() {
  // Named explicitly because a destructor reaches this class's version anyway. It unhooks the
  // accelerator and the event connection while docHost_ and eventSink_ still exist.
  CWebBrowserUI::ReleaseControl();
  // The browser and its documents may hold the roles a moment longer.
  docHost_->Detach();
  eventSink_->Detach();
}

void* CWebBrowserUI::GetInterface(const std::wstring& name) {
  if (name == L"WebBrowser") return this;
  return CActiveXUI::GetInterface(name);
}

void CWebBrowserUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"homepage") {
    homePage_ = value;
  } else if (name == L"autonavi") {
    // Only the exact text "true" turns it on; "True" or "1" leave it off.
    autoNavigate_ = value == L"true";
  } else {
    CActiveXUI::SetAttribute(name, value);
  }
}

void CWebBrowserUI::SetEventHandler(CWebBrowserEventHandler* handler) {
  // A null handler, or the one already set, is ignored, so a handler once set cannot be cleared
  // this way.
  if (handler && handler != eventHandler_) eventHandler_ = handler;
}

IDocHostUIHandler* CWebBrowserUI::DocHostUiHandler() const {
  return static_cast<IDocHostUIHandler*>(docHost_.Get());
}

IDispatch* CWebBrowserUI::EventSink() const { return static_cast<IDispatch*>(eventSink_.Get()); }

HRESULT CWebBrowserUI::GetExternal(IDispatch** dispatch) {
  if (!dispatch) return E_POINTER;
  *dispatch = nullptr;
  // The plain control gives pages no window.external; the bridged control overrides this.
  return E_NOTIMPL;
}

void CWebBrowserUI::Navigate(const wchar_t* url) {
  if (!url || !webBrowser_) return;
  platform::Variant address;
  address.Get().vt = VT_BSTR;
  address.Get().bstrVal = ::SysAllocString(url);
  platform::Variant empty;
  // Flags, target frame, post data and headers are all passed empty, so the browser uses its
  // defaults.
  webBrowser_->Navigate2(&address.Get(), &empty.Get(), &empty.Get(), &empty.Get(), &empty.Get());
}

void CWebBrowserUI::SetPageZoom(int percent) {
  pageZoom_ = percent;
  ApplyPageZoom();
}

void CWebBrowserUI::ApplyPageZoom() {
  // Zero or less means no zoom was set. Before the browser exists, SetPageZoom only stores the
  // value, and it is applied when a top-level document completes.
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
  // This line is written even when ExecWB failed; the failure follows as an 8-digit hex HRESULT.
  platform::DebugOutput("Page zoom " + platform::Decimal(pageZoom_) + "%");
  if (FAILED(hr)) {
    platform::DebugOutput("Page zoom not applied: " +
                          platform::Hex(static_cast<unsigned long>(hr), 8));
  }
}

bool CWebBrowserUI::IsTopLevelBrowser(IDispatch* pDisp) const {
  if (!pDisp || !webBrowser_) return false;
  // COM identity: compare the IUnknown of both.
  platform::ComPtr<IUnknown> event, top;
  // Any failed QueryInterface short-circuits to false.
  return SUCCEEDED(pDisp->QueryInterface(IID_IUnknown, event.ReceiveVoid())) &&
         SUCCEEDED(webBrowser_->QueryInterface(IID_IUnknown, top.ReceiveVoid())) &&
         event.Get() == top.Get();
}

void CWebBrowserUI::OnObjectCreated(ui::CPaintManagerUI* manager) {
  // Registered before webBrowser_ is fetched, so TranslateAccelerator answers E_NOTIMPL until it
  // exists.
  manager->AddTranslateAccelerator(this);
  acceleratorManager_ = manager;
  GetControl(IID_IWebBrowser2, webBrowser_.ReceiveVoid());
  // Needs both autonavi="true" and a non-empty homepage.
  if (autoNavigate_ && !homePage_.empty()) Navigate(homePage_.c_str());

  platform::ComPtr<IConnectionPointContainer> container;
  if (SUCCEEDED(GetControl(IID_IConnectionPointContainer, container.ReceiveVoid()))) {
    platform::ComPtr<IConnectionPoint> point;
    if (SUCCEEDED(container->FindConnectionPoint(web::kDiidWebBrowserEvents2, point.Receive()))) {
      // A zero cookie marks "not connected", which ReleaseControl relies on.
      if (FAILED(point->Advise(EventSink(), &eventCookie_))) eventCookie_ = 0;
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
      if (SUCCEEDED(container->FindConnectionPoint(web::kDiidWebBrowserEvents2, point.Receive()))) {
        point->Unadvise(eventCookie_);
      }
    }
    // Cleared even when the connection point could not be reached, so a second ReleaseControl
    // (from the destructor) skips this block.
    eventCookie_ = 0;
  }
  webBrowser_.Reset();
  CActiveXUI::ReleaseControl();
}

HRESULT CWebBrowserUI::QuerySiteInterface(REFIID iid, void** out) {
  // The browser looks for its document host's policies on the client site.
  if (iid == IID_IDocHostUIHandler || iid == IID_IOleCommandTarget || iid == IID_IServiceProvider) {
    // All three interfaces come from the one document host; every other interface is refused here.
    return docHost_->QueryInterface(iid, out);
  }
  return E_NOINTERFACE;
}

void CWebBrowserUI::InstallUiHandler() {
  if (!webBrowser_) return;
  platform::ComPtr<IDispatch> document;
  // Without a document yet, the handler stays uninstalled.
  if (FAILED(webBrowser_->get_Document(document.Receive())) || !document) return;
  platform::ComPtr<ICustomDoc> custom;
  if (SUCCEEDED(document->QueryInterface(kIidCustomDoc, custom.ReceiveVoid()))) {
    custom->SetUIHandler(DocHostUiHandler());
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
      // On any failure above, the returned pointer stays null.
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

LRESULT CWebBrowserUI::TranslateAccelerator(MSG* msg) {
  // S_FALSE below means "not handled", so the window goes on processing the message itself.
  if (!webBrowser_) return E_NOTIMPL;
  if (!msg || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return S_FALSE;
  HWND browserWindow = GetObjectWindow();
  HWND focus = ::GetFocus();
  // Keys are handed on only while focus is the browser's window or one of its descendants, so
  // other controls keep their keys.
  if (!browserWindow || !focus || (focus != browserWindow && !::IsChild(browserWindow, focus)))
    return S_FALSE;
  platform::ComPtr<IOleInPlaceActiveObject> active;
  if (FAILED(webBrowser_->QueryInterface(IID_IOleInPlaceActiveObject, active.ReceiveVoid()))) {
    return S_FALSE;
  }
  return active->TranslateAccelerator(msg);
}
