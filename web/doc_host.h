// The document host of the browser control's pages: what the browser asks its host
// about a page's UI (IDocHostUIHandler), the commands it hands the host
// (IOleCommandTarget: script errors) and the services it looks for (IServiceProvider:
// the download manager). One COM object, one identity for the three.
#pragma once

#include <docobj.h>
#include <mshtmhst.h>
#include <servprov.h>

#include "platform/ref_counted.h"

class CWebBrowserUI;

namespace web {

/// Answers for the control `owner`, consulting its window's policy. The browser may keep
/// the object after the control is gone: Detach() leaves the host's fixed answers only.
class DocumentHost : public platform::RefCounted,
                     public IDocHostUIHandler,
                     public IOleCommandTarget,
                     public IServiceProvider {
 public:
  explicit DocumentHost(CWebBrowserUI* owner) : owner_(owner) {}
  void Detach() { owner_ = nullptr; }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return AddReference(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseReference(); }

  // IDocHostUIHandler: the page fills its area, shows no context menu when the policy
  // says so; window.external is the control's.
  STDMETHODIMP ShowContextMenu(DWORD id, POINT* pt, IUnknown* target, IDispatch* object) override;
  STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override;
  STDMETHODIMP ShowUI(DWORD id, IOleInPlaceActiveObject* active, IOleCommandTarget* target,
                      IOleInPlaceFrame* frame, IOleInPlaceUIWindow* doc) override;
  STDMETHODIMP HideUI() override { return S_OK; }
  STDMETHODIMP UpdateUI() override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
  STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  STDMETHODIMP TranslateAccelerator(LPMSG msg, const GUID* group, DWORD command) override;
  STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD reserved) override;
  STDMETHODIMP GetDropTarget(IDropTarget* drop, IDropTarget** dropOut) override;
  STDMETHODIMP GetExternal(IDispatch** dispatch) override;
  STDMETHODIMP TranslateUrl(DWORD translate, OLECHAR* url, OLECHAR** urlOut) override;
  STDMETHODIMP FilterDataObject(IDataObject* object, IDataObject** objectOut) override;

  // IOleCommandTarget: swallows script errors.
  STDMETHODIMP QueryStatus(const GUID* group, ULONG count, OLECMD* commands,
                           OLECMDTEXT* text) override;
  STDMETHODIMP Exec(const GUID* group, DWORD command, DWORD options, VARIANT* in,
                    VARIANT* out) override;

  // IServiceProvider: a download manager that drops downloads, for a window whose policy
  // takes none; nothing else.
  STDMETHODIMP QueryService(REFGUID service, REFIID iid, void** out) override;

 private:
  ~DocumentHost() override = default;

  CWebBrowserUI* owner_;
};

}  // namespace web
