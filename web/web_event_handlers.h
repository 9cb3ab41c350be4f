// The launcher's policies for its two browser windows: no context menu, no script
// popups, downloads dropped, the browser's own UI and defaults otherwise. The pay
// window's handler also reports a payment page that cannot be loaded, since that window
// is invisible and would otherwise keep the game disabled behind it.
#pragma once

#include <functional>

#include "web/web_browser.h"

class CCustomWebEventHandler : public CWebBrowserEventHandler {
 public:
  void BeforeNavigate2(IDispatch* pDisp, VARIANT*& url, VARIANT*& flags, VARIANT*& targetFrameName,
                       VARIANT*& postData, VARIANT*& headers, VARIANT_BOOL*& cancel) override;
  void NewWindow3(IDispatch** pDisp, VARIANT_BOOL*& cancel, DWORD flags, BSTR urlContext,
                  BSTR url) override;

  HRESULT ShowContextMenu(DWORD id, POINT* pt, IUnknown* target, IDispatch* object) override;
  HRESULT GetHostInfo(DOCHOSTUIINFO* info) override;
  HRESULT ShowUI(DWORD id, IOleInPlaceActiveObject* active, IOleCommandTarget* target,
                 IOleInPlaceFrame* frame, IOleInPlaceUIWindow* doc) override;
  HRESULT HideUI() override;
  HRESULT UpdateUI() override;
  HRESULT EnableModeless(BOOL enable) override;
  HRESULT OnDocWindowActivate(BOOL activate) override;
  HRESULT OnFrameWindowActivate(BOOL activate) override;
  HRESULT ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frameWindow) override;
  HRESULT TranslateAccelerator(LPMSG msg, const GUID* group, DWORD command) override;
  HRESULT GetOptionKeyPath(LPOLESTR* key, DWORD reserved) override;
  HRESULT GetDropTarget(IDropTarget* drop, IDropTarget** dropOut) override;
  HRESULT GetExternal(IDispatch** dispatch) override;
  HRESULT TranslateUrl(DWORD translate, OLECHAR* url, OLECHAR** urlOut) override;
  HRESULT FilterDataObject(IDataObject* object, IDataObject** objectOut) override;
  HRESULT Download(IMoniker* moniker, IBindCtx* context, DWORD bindVerb, LONG grfBINDF,
                   BINDINFO* bindInfo, LPCOLESTR headers, LPCOLESTR redirect,
                   UINT codePage) override;
};

class CustomPayWebEventHandler : public CCustomWebEventHandler {
 public:
  /// `browser` tells the top-level page from its frames; `onPageFailed` runs when the
  /// top-level page fails to load.
  CustomPayWebEventHandler(CWebBrowserUI* browser, std::function<void()> onPageFailed);

  void NavigateError(IDispatch* pDisp, VARIANT*& url, VARIANT*& targetFrameName,
                     VARIANT*& statusCode, VARIANT_BOOL*& cancel) override;

 private:
  CWebBrowserUI* browser_;
  std::function<void()> onPageFailed_;
};
