// The browser control's DWebBrowserEvents2 sink: the events the browser raises, read from
// their DISPPARAMS and handed to the control and its window's policy. It takes events
// only; window.external is another object.
#pragma once

#include <oaidl.h>

#include "web/dispatch_object.h"

class CWebBrowserUI;

namespace web {

/// Delivers the browser's events to `owner`. The browser may keep the sink a moment
/// after the control is gone: Detach() makes it take events without acting on them.
class BrowserEventSink : public DispatchObject {
 public:
  explicit BrowserEventSink(CWebBrowserUI* owner) : owner_(owner) {}
  void Detach() { owner_ = nullptr; }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  /// Events come by id: no names.
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                             DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* excepInfo, UINT* argError) override;

 private:
  ~BrowserEventSink() override = default;

  CWebBrowserUI* owner_;
};

/// DIID_DWebBrowserEvents2, the interface the sink connects as.
extern const IID kDiidWebBrowserEvents2;

}  // namespace web
