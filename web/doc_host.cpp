#include "web/doc_host.h"

#include <downloadmgr.h>
#include <mshtml.h>

#include "platform/com_ptr.h"
#include "platform/win32_owners.h"
#include "web/script_call.h"
#include "web/web_browser.h"

namespace web {
namespace {

// {F38BC242-B950-11D1-8918-00C04FC2C836}
const GUID kCgidDocHostCommandHandler = {
    0xF38BC242, 0xB950, 0x11D1, {0x89, 0x18, 0x00, 0xC0, 0x4F, 0xC2, 0xC8, 0x36}};
// SID_SDownloadManager and IID_IDownloadManager share {988934A4-064B-11D3-BB80-00104B35E7F9}.
const GUID kDownloadManager = {
    0x988934A4, 0x064B, 0x11D3, {0xBB, 0x80, 0x00, 0x10, 0x4B, 0x35, 0xE7, 0xF9}};

constexpr DWORD kShowScriptError = 40;  // OLECMDID_SHOWSCRIPTERROR

// The download manager of a window that takes no downloads: each one is dropped.
class DroppingDownloadManager : public platform::RefCounted, public IDownloadManager {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != kDownloadManager) return E_NOINTERFACE;
    *out = static_cast<IDownloadManager*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddReference(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseReference(); }
  STDMETHODIMP Download(IMoniker*, IBindCtx*, DWORD, LONG, BINDINFO*, LPCOLESTR, LPCOLESTR,
                        UINT) override {
    return S_OK;  // handled: nothing is fetched
  }

 private:
  ~DroppingDownloadManager() override = default;
};

}  // namespace

STDMETHODIMP DocumentHost::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IDocHostUIHandler) {
    *out = static_cast<IDocHostUIHandler*>(this);
  } else if (iid == IID_IOleCommandTarget) {
    *out = static_cast<IOleCommandTarget*>(this);
  } else if (iid == IID_IServiceProvider) {
    *out = static_cast<IServiceProvider*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

// --- IDocHostUIHandler -------------------------------------------------------------------

STDMETHODIMP DocumentHost::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) {
  CWebBrowserEventHandler* policy = owner_ ? owner_->GetEventHandler() : nullptr;
  if (policy && !policy->ShowsContextMenu()) return S_OK;  // handled: no menu shows
  return S_FALSE;
}

STDMETHODIMP DocumentHost::GetHostInfo(DOCHOSTUIINFO* info) {
  if (!info) return E_POINTER;
  // The page fills its area edge to edge: no sunken frame around it and no scroll bar it
  // does not need, themed form fields, and the page scaled with the window's DPI.
  info->dwFlags |= DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_NO3DOUTERBORDER | DOCHOSTUIFLAG_THEME |
                   DOCHOSTUIFLAG_DPI_AWARE;
  return S_OK;
}

STDMETHODIMP DocumentHost::ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*,
                                  IOleInPlaceFrame*, IOleInPlaceUIWindow*) {
  return S_FALSE;  // the host has no menus or toolbars of its own to show
}

STDMETHODIMP DocumentHost::TranslateAccelerator(LPMSG, const GUID*, DWORD) {
  return S_FALSE;  // the browser's own keys
}

STDMETHODIMP DocumentHost::GetOptionKeyPath(LPOLESTR* key, DWORD) {
  if (key) *key = nullptr;
  return S_OK;  // the browser's own settings
}

STDMETHODIMP DocumentHost::GetDropTarget(IDropTarget*, IDropTarget** dropOut) {
  if (dropOut) *dropOut = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP DocumentHost::GetExternal(IDispatch** dispatch) {
  if (!dispatch) return E_POINTER;
  *dispatch = nullptr;
  return owner_ ? owner_->GetExternal(dispatch) : E_NOTIMPL;
}

STDMETHODIMP DocumentHost::TranslateUrl(DWORD, OLECHAR*, OLECHAR** urlOut) {
  if (urlOut) *urlOut = nullptr;
  return S_OK;
}

STDMETHODIMP DocumentHost::FilterDataObject(IDataObject*, IDataObject** objectOut) {
  if (objectOut) *objectOut = nullptr;
  return S_OK;
}

// --- IOleCommandTarget -------------------------------------------------------------------

STDMETHODIMP DocumentHost::QueryStatus(const GUID*, ULONG, OLECMD*, OLECMDTEXT*) {
  return OLECMDERR_E_NOTSUPPORTED;
}

STDMETHODIMP DocumentHost::Exec(const GUID* group, DWORD command, DWORD, VARIANT* in,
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
        platform::Variant value;
        CallAsScript(eventDispatch.Get(), name, nullptr, DISPATCH_PROPERTYGET, value.Out());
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

// --- IServiceProvider --------------------------------------------------------------------

STDMETHODIMP DocumentHost::QueryService(REFGUID service, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CWebBrowserEventHandler* policy = owner_ ? owner_->GetEventHandler() : nullptr;
  if (service == kDownloadManager && iid == kDownloadManager && policy &&
      !policy->TakesDownloads()) {
    *out = static_cast<IDownloadManager*>(new DroppingDownloadManager);
    return S_OK;
  }
  return E_NOINTERFACE;
}

}  // namespace web
