#include "web/web_event_handlers.h"

#include <cstring>
#include <string>

#include "platform/debug_output.h"
#include "platform/text_encoding.h"

namespace {

// The page's addresses in the system's ANSI code page, characters it lacks as its
// default character.
std::string ToAnsi(const wchar_t* text) {
  return text ? platform::FromWideLossy(text, platform::kCodePageAnsi) : std::string();
}

}  // namespace

void CCustomWebEventHandler::BeforeNavigate2(IDispatch*, VARIANT*&, VARIANT*&, VARIANT*&, VARIANT*&,
                                             VARIANT*&, VARIANT_BOOL*&) {
  platform::DebugOutput("BeforeNavigate2");
}

void CCustomWebEventHandler::NewWindow3(IDispatch**, VARIANT_BOOL*& cancel, DWORD, BSTR, BSTR url) {
  // A script address would run in a window of its own, outside the page's control.
  const std::string address = ToAnsi(url);
  if (address.compare(0, 10, "javascript") == 0 && cancel) *cancel = VARIANT_TRUE;
}

HRESULT CCustomWebEventHandler::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) {
  return S_OK;  // handled: the page's context menu never shows
}

HRESULT CCustomWebEventHandler::GetHostInfo(DOCHOSTUIINFO*) { return S_OK; }

HRESULT CCustomWebEventHandler::ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*,
                                       IOleInPlaceFrame*, IOleInPlaceUIWindow*) {
  return S_FALSE;
}

HRESULT CCustomWebEventHandler::HideUI() { return S_OK; }
HRESULT CCustomWebEventHandler::UpdateUI() { return S_OK; }
HRESULT CCustomWebEventHandler::EnableModeless(BOOL) { return S_OK; }
HRESULT CCustomWebEventHandler::OnDocWindowActivate(BOOL) { return S_OK; }
HRESULT CCustomWebEventHandler::OnFrameWindowActivate(BOOL) { return S_OK; }
HRESULT CCustomWebEventHandler::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return S_OK; }

HRESULT CCustomWebEventHandler::TranslateAccelerator(LPMSG, const GUID*, DWORD) { return S_FALSE; }

HRESULT CCustomWebEventHandler::GetOptionKeyPath(LPOLESTR* key, DWORD) {
  if (key) *key = nullptr;
  return S_OK;
}

HRESULT CCustomWebEventHandler::GetDropTarget(IDropTarget*, IDropTarget** dropOut) {
  if (dropOut) *dropOut = nullptr;
  return E_NOTIMPL;
}

HRESULT CCustomWebEventHandler::GetExternal(IDispatch** dispatch) {
  if (dispatch) *dispatch = nullptr;
  return E_NOTIMPL;
}

HRESULT CCustomWebEventHandler::TranslateUrl(DWORD, OLECHAR*, OLECHAR** urlOut) {
  if (urlOut) *urlOut = nullptr;
  return S_OK;
}

HRESULT CCustomWebEventHandler::FilterDataObject(IDataObject*, IDataObject** objectOut) {
  if (objectOut) *objectOut = nullptr;
  return S_OK;
}

HRESULT CCustomWebEventHandler::Download(IMoniker*, IBindCtx*, DWORD, LONG, BINDINFO*, LPCOLESTR,
                                         LPCOLESTR, UINT) {
  return S_OK;  // the download is dropped
}

CustomPayWebEventHandler::CustomPayWebEventHandler(CWebBrowserUI* browser,
                                                   std::function<void()> onPageFailed)
    : browser_(browser), onPageFailed_(std::move(onPageFailed)) {}

void CustomPayWebEventHandler::NavigateError(IDispatch* pDisp, VARIANT*& url, VARIANT*&,
                                             VARIANT*& statusCode, VARIANT_BOOL*&) {
  // A frame of the page failing is the page's business; the page itself failing leaves
  // nothing that could ever close the window.
  if (!browser_ || !browser_->IsTopLevelBrowser(pDisp)) return;
  const long status = statusCode && statusCode->vt == VT_I4 ? statusCode->lVal : 0;
  const std::string address = url && url->vt == VT_BSTR ? ToAnsi(url->bstrVal) : std::string();
  // The blank page the window shows before the payment page is not the payment page (a
  // browser without its HTML engine even fails to show that one).
  if (address.compare(0, 6, "about:") == 0) return;
  platform::DebugOutputF("PayWindow, page failed to load, status: %ld, url: %s", status,
                         address.c_str());
  if (onPageFailed_) onPageFailed_();
}
