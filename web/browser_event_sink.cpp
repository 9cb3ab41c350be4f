/*
 * Receives the web browser control's DWebBrowserEvents2 calls by dispatch id and turns each into a
 * call on the owning control or on the event handler it returns. Invoke() checks each event's
 * argument count, unwraps by-reference VARIANTs, and passes the arguments in the handler's order.
 * The owner is read on every call, so after Detach() each handled event still returns S_OK without
 * acting. Some events also act on the control itself: a completed navigation reinstalls its UI
 * handler, and a top-level document completion applies the page zoom.
 */
#include "web/browser_event_sink.h"

#include <exdispid.h>

#include <string>

#include "web/web_browser.h"

namespace web {

// {34A715A0-6587-11D0-924A-0020AFC7AC4D}
const IID kDiidWebBrowserEvents2 = {
    0x34A715A0, 0x6587, 0x11D0, {0x92, 0x4A, 0x00, 0x20, 0xAF, 0xC7, 0xAC, 0x4D}};

namespace {

// The VARIANT a by-reference event argument points to (or the argument itself).
VARIANT* RefVariant(VARIANT& arg) {
  // Only a non-null VT_VARIANT|VT_BYREF is followed; any other argument, including a by-reference
  // one with a null pointer, is used as it is.
  return arg.vt == (VT_VARIANT | VT_BYREF) && arg.pvarVal ? arg.pvarVal : &arg;
}

// The browser object that raised the event, passed by value or by reference; any other type gives
// null.
IDispatch* DispatchArg(const VARIANT& arg) {
  if (arg.vt == VT_DISPATCH) return arg.pdispVal;
  if (arg.vt == (VT_DISPATCH | VT_BYREF) && arg.ppdispVal) return *arg.ppdispVal;
  return nullptr;
}

}  // namespace

STDMETHODIMP BrowserEventSink::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Answering the event interface's IID as well lets a connection point that asks the sink for
  // DWebBrowserEvents2 accept it.
  if (iid != IID_IUnknown && iid != IID_IDispatch && iid != kDiidWebBrowserEvents2) {
    return E_NOINTERFACE;
  }
  *out = static_cast<IDispatch*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP BrowserEventSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return E_NOTIMPL;
}

STDMETHODIMP BrowserEventSink::Invoke(DISPID id, REFIID iid, LCID, WORD, DISPPARAMS* params,
                                      VARIANT*, EXCEPINFO*, UINT*) {
  // Dispatch calls must carry IID_NULL; anything else is refused before any event is read.
  if (iid != IID_NULL) return E_INVALIDARG;
  // Each event's arguments, last first as DISPPARAMS holds them.
  auto argCount = [params](UINT needed) {
    return params && params->rgvarg && params->cArgs >= needed;
  };
  // When the cancel argument is not a non-null by-reference bool, the handler gets this local flag
  // instead. The handler can always write a cancel value, and such a write is simply dropped.
  VARIANT_BOOL ignoredCancel = VARIANT_FALSE;
  auto cancelArg = [&ignoredCancel](VARIANT& arg) -> VARIANT_BOOL* {
    return arg.vt == (VT_BOOL | VT_BYREF) && arg.pboolVal ? arg.pboolVal : &ignoredCancel;
  };
  CWebBrowserEventHandler* policy = owner_ ? owner_->GetEventHandler() : nullptr;
  switch (id) {
    case DISPID_STATUSTEXTCHANGE:
      return S_OK;
    case DISPID_COMMANDSTATECHANGE: {
      if (!argCount(2)) return DISP_E_BADPARAMCOUNT;
      if (policy) {
        // With two arguments, rgvarg[1] is the command id and rgvarg[0] the enable flag; a wrong
        // type reads as 0 or VARIANT_FALSE.
        VARIANT* command = RefVariant(params->rgvarg[1]);
        VARIANT* enable = RefVariant(params->rgvarg[0]);
        policy->CommandStateChange(command->vt == VT_I4 ? command->lVal : 0,
                                   enable->vt == VT_BOOL ? enable->boolVal : VARIANT_FALSE);
      }
      return S_OK;
    }
    case DISPID_BEFORENAVIGATE2: {
      if (!argCount(7)) return DISP_E_BADPARAMCOUNT;
      if (policy) {
        // Seven arguments in reverse order: args[6] is the browser object and args[0] the cancel
        // flag.
        VARIANT* args = params->rgvarg;
        VARIANT* url = RefVariant(args[5]);
        VARIANT* flags = RefVariant(args[4]);
        VARIANT* frame = RefVariant(args[3]);
        VARIANT* postData = RefVariant(args[2]);
        VARIANT* headers = RefVariant(args[1]);
        VARIANT_BOOL* cancel = cancelArg(args[0]);
        policy->BeforeNavigate2(DispatchArg(args[6]), url, flags, frame, postData, headers, cancel);
      }
      return S_OK;
    }
    case DISPID_NAVIGATECOMPLETE2: {
      if (!argCount(2)) return DISP_E_BADPARAMCOUNT;
      // The UI handler is reinstalled on each completed navigation, even when there is no handler
      // policy.
      if (owner_) owner_->InstallUiHandler();
      if (policy) {
        VARIANT* url = RefVariant(params->rgvarg[0]);
        policy->NavigateComplete2(DispatchArg(params->rgvarg[1]), url);
      }
      return S_OK;
    }
    case DISPID_DOCUMENTCOMPLETE: {
      if (!argCount(2)) return DISP_E_BADPARAMCOUNT;
      IDispatch* browser = DispatchArg(params->rgvarg[1]);
      // Frames raise DocumentComplete too; only the top-level browser's completion applies the
      // zoom and reaches the handler.
      if (!owner_ || !owner_->IsTopLevelBrowser(browser)) return S_OK;
      owner_->ApplyPageZoom();
      if (policy) {
        VARIANT* url = RefVariant(params->rgvarg[0]);
        policy->DocumentComplete(browser, url);
      }
      return S_OK;
    }
    case DISPID_NAVIGATEERROR: {
      if (!argCount(5)) return DISP_E_BADPARAMCOUNT;
      if (policy) {
        VARIANT* args = params->rgvarg;
        VARIANT* url = RefVariant(args[3]);
        VARIANT* frame = RefVariant(args[2]);
        VARIANT* status = RefVariant(args[1]);
        VARIANT_BOOL* cancel = cancelArg(args[0]);
        policy->NavigateError(DispatchArg(args[4]), url, frame, status, cancel);
      }
      return S_OK;
    }
    case DISPID_NEWWINDOW3: {
      if (!argCount(5)) return DISP_E_BADPARAMCOUNT;
      // Of NEWWINDOW3's five arguments, rgvarg[0] is the new window's URL and rgvarg[3] the cancel
      // flag; a URL that is not a string is passed as the empty address.
      VARIANT* url = RefVariant(params->rgvarg[0]);
      const std::wstring address = url->vt == VT_BSTR && url->bstrVal
                                       ? std::wstring(url->bstrVal, ::SysStringLen(url->bstrVal))
                                       : std::wstring();
      // The cancel flag is set only when a handler exists and refuses; otherwise it is left as the
      // browser gave it.
      if (policy && !policy->OpensNewWindow(address)) *cancelArg(params->rgvarg[3]) = VARIANT_TRUE;
      return S_OK;
    }
    default:
      // Any other event id is reported as not handled.
      return DISP_E_MEMBERNOTFOUND;
  }
}

}  // namespace web
