/*
 * Helpers for the web tests: a count of live windows, message pumps with time limits, and a
 * scriptable IDispatch object that records each method call and answers dispatch-valued
 * properties. A recording pay window receives page calls and navigation errors as posted messages.
 * It then replays them on its own thread, through the browser's external object or its event sink.
 */
#include "web_test_support.h"

#include <exdispid.h>

#include <atomic>

#include "ui/paint_manager.h"
#include "web/script_call.h"

namespace web_test {

namespace {
std::atomic<int> liveWindows{0};
}  // namespace

int LiveWindows() { return liveWindows; }
LiveWindowCount::LiveWindowCount() { ++liveWindows; }
LiveWindowCount::~LiveWindowCount() { --liveWindows; }

// The paint manager translates each message first. The loop sleeps up to 10 ms between rounds
// unless input arrives. A WM_QUIT is posted again so the caller's loop still ends, and done()
// gives the result.
bool PumpUntil(const std::function<bool()>& done, DWORD ms) {
  const DWORD start = ::GetTickCount();
  MSG msg;
  for (;;) {
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        return done();
      }
      if (!ui::CPaintManagerUI::TranslateQueuedMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
    }
    if (done()) return true;
    // Unsigned subtraction keeps the elapsed time right across a GetTickCount wrap.
    if (::GetTickCount() - start >= ms) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

void Pump(DWORD ms) {
  // done() never holds, so this pumps for the whole ms unless WM_QUIT arrives.
  PumpUntil([] { return false; }, ms);
}

void ScriptObject::AddMethod(const std::wstring& name) {
  // Ids count up from 1000 in the order names are added: the first gets 1000, the third 1002.
  const DISPID id = static_cast<DISPID>(1000 + ids_.size());
  ids_[name] = id;
  names_[id] = name;
}

void ScriptObject::AddProperty(const std::wstring& name, IDispatch* value) {
  AddMethod(name);
  // The value is kept without AddRef; Invoke answers this id only as a property get, adding a
  // reference for the caller each time.
  properties_[ids_[name]] = value;
}

STDMETHODIMP ScriptObject::QueryInterface(REFIID iid, void** out) {
  if (iid == IID_IUnknown || iid == IID_IDispatch) {
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP ScriptObject::GetTypeInfoCount(UINT* count) {
  *count = 0;
  return S_OK;
}

STDMETHODIMP ScriptObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  *info = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP ScriptObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  // Only the first name, the member, is looked up; names after it stay DISPID_UNKNOWN.
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  auto it = ids_.find(names[0]);
  if (it == ids_.end()) return DISP_E_UNKNOWNNAME;
  ids[0] = it->second;
  return S_OK;
}

STDMETHODIMP ScriptObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                  VARIANT* result, EXCEPINFO*, UINT*) {
  auto property = properties_.find(id);
  if (property != properties_.end()) {
    if (!(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
    result->vt = VT_DISPATCH;
    result->pdispVal = property->second;
    if (property->second) property->second->AddRef();
    return S_OK;
  }
  // Method calls are recorded. One string argument records its text, with the length taken from
  // SysStringLen. No arguments record an empty string, and anything else records "<not one
  // string>". The result is left untouched.
  auto name = names_.find(id);
  if (name == names_.end() || !(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
  std::wstring argument;
  if (params && params->cArgs == 1 && params->rgvarg[0].vt == VT_BSTR) {
    argument.assign(params->rgvarg[0].bstrVal, ::SysStringLen(params->rgvarg[0].bstrVal));
  } else if (params && params->cArgs != 0) {
    argument = L"<not one string>";
  }
  calls_.push_back({name->second, argument});
  return S_OK;
}

ui::CControlUI* CreateRecordingBrowser(const std::wstring& className) {
  if (_wcsicmp(className.c_str(), L"WebBrowserEx") != 0) return nullptr;
  return new RecordingBrowser;
}

namespace {

struct PendingCall {
  std::wstring name;
  // Keeps a missing argument apart from an empty one.
  bool hasArgument;
  std::wstring argument;
};

}  // namespace

void RecordingPayWindow::PostPageCall(const std::wstring& name, const std::wstring* argument) {
  // The call travels in lParam and the handler deletes it; when posting fails it is deleted here.
  auto* call = new PendingCall{name, argument != nullptr, argument ? *argument : std::wstring()};
  if (!::PostMessageW(Handle(), kPageCallMessage, 0, reinterpret_cast<LPARAM>(call))) delete call;
}

LRESULT RecordingPayWindow::OnOtherMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  // A nonzero wParam asks for a top-level navigation error, zero for one from a frame.
  if (msg == kNavigateErrorMessage) {
    RaiseNavigateError(wParam != 0);
    handled = TRUE;
    return 0;
  }
  if (msg != kPageCallMessage) return PayWindow::OnOtherMessage(msg, wParam, lParam, handled);
  auto* call = reinterpret_cast<PendingCall*>(lParam);
  PageCall(Browser(), call->name, call->hasArgument ? &call->argument : nullptr);
  delete call;
  handled = TRUE;
  return 0;
}

void RecordingPayWindow::RaiseNavigateError(bool topLevel) {
  CWebBrowserUI* browser = Browser();
  if (!browser) return;
  ScriptObject frame;
  IDispatch* source = &frame;
  // At top level the sender is the browser's own dispatch, released at the end; for a frame it is
  // the local ScriptObject.
  if (topLevel) browser->GetControl(IID_IDispatch, reinterpret_cast<void**>(&source));
  const std::wstring address =
      topLevel ? std::wstring(url_.begin(), url_.end()) : L"http://127.0.0.1:9/frame";
  VARIANT url;
  url.vt = VT_BSTR;
  url.bstrVal = ::SysAllocString(address.c_str());
  VARIANT target;
  ::VariantInit(&target);
  VARIANT status;
  status.vt = VT_I4;
  status.lVal = static_cast<LONG>(0x800C0005);
  VARIANT_BOOL cancel = VARIANT_FALSE;
  // DWebBrowserEvents2::NavigateError(pDisp, URL, Frame, StatusCode, Cancel), last first.
  VARIANT args[5];
  args[4].vt = VT_DISPATCH;
  args[4].pdispVal = source;
  args[3].vt = VT_VARIANT | VT_BYREF;
  args[3].pvarVal = &url;
  args[2].vt = VT_VARIANT | VT_BYREF;
  args[2].pvarVal = &target;
  args[1].vt = VT_VARIANT | VT_BYREF;
  args[1].pvarVal = &status;
  args[0].vt = VT_BOOL | VT_BYREF;
  args[0].pboolVal = &cancel;
  // Five positional arguments and no named ones; the cancel flag is not read after the call.
  DISPPARAMS params = {args, nullptr, 5, 0};
  browser->EventSink()->Invoke(DISPID_NAVIGATEERROR, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                               &params, nullptr, nullptr, nullptr);
  ::SysFreeString(url.bstrVal);
  if (topLevel) source->Release();
}

// Calls `name` on the page's external object, releases that object, and returns the script call's
// result; E_POINTER without a browser.
HRESULT PageCall(CWebBrowserUI* browser, const std::wstring& name, const std::wstring* argument) {
  if (!browser) return E_POINTER;
  IDispatch* external = nullptr;
  HRESULT hr = browser->GetExternal(&external);
  if (FAILED(hr)) return hr;
  hr = web::CallAsScript(external, name, argument);
  external->Release();
  return hr;
}

}  // namespace web_test
