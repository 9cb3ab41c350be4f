/*
 * Runs the system's JScript engine in-process, with three helper objects between it and the object
 * under test. Site hands the engine the "window" named item. Window answers only the property
 * "external", and its answer is Spy. Spy records each name lookup and each Invoke, then forwards
 * it to the caller's object. The constructor must create, attach, initialize, add "window" and
 * connect, in that order, before Run can parse text, and Run clears the previous records first.
 */
#include "script_engine_host.h"

#include <activscp.h>

namespace web_test {
namespace {

// Declared here: MinGW's import libraries do not carry the script interfaces' ids.
const CLSID kClsidJScript = {
    0xF414C260, 0x6AC0, 0x11CF, {0xB6, 0xD1, 0x00, 0xAA, 0x00, 0xBB, 0xBB, 0x58}};
const IID kIidActiveScript = {
    0xBB1A2AE1, 0xA4F9, 0x11CF, {0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64}};
const IID kIidActiveScriptSite = {
    0xDB01A1E3, 0xA42B, 0x11CF, {0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64}};
#ifdef _WIN64
using ActiveScriptParse = IActiveScriptParse64;
const IID kIidActiveScriptParse = {
    0xC7EF7658, 0xE1EE, 0x480E, {0x97, 0xEA, 0xD5, 0x2C, 0xB4, 0xD7, 0x6D, 0x17}};
#else
using ActiveScriptParse = IActiveScriptParse32;
const IID kIidActiveScriptParse = {
    0xBB1A2AE2, 0xA4F9, 0x11CF, {0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64}};
#endif

// The id Window's GetIDsOfNames hands out for "external" and its Invoke checks for; the two must
// stay equal.
constexpr DISPID kExternalId = 1;

// IUnknown for the helper objects: counts only, they live as long as the host.
template <class Interface>
class Counted : public Interface {
 public:
  virtual ~Counted() = default;
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override { return --refs_; }

 protected:
  // Starts at 1 for the host's own reference; Release only lowers the count, and the objects are
  // freed by the host's destructor.
  ULONG refs_ = 1;
};

// An IDispatch without type information, for the host's own objects.
class PlainDispatch : public Counted<IDispatch> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  // With no type information the engine has to resolve every member through GetIDsOfNames and call
  // Invoke, which is what lets Spy see each access.
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
};

}  // namespace

// The object scripts see as window.external: records each call, then hands it on.
class ScriptEngineHost::Spy : public PlainDispatch {
 public:
  explicit Spy(IDispatch* target) : target_(target) { target_->AddRef(); }
  ~Spy() override { target_->Release(); }

  std::vector<std::wstring> names;
  std::vector<EngineCall> calls;

  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* list, UINT count, LCID lcid,
                             DISPID* ids) override {
    // Only the first entry is the member name; any further entries are names of named arguments,
    // so they are not recorded.
    if (count > 0 && list && list[0]) names.emplace_back(list[0]);
    return target_->GetIDsOfNames(iid, list, count, lcid, ids);
  }
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* exception, UINT* argError) override {
    EngineCall call;
    call.id = id;
    call.flags = flags;
    if (params) {
      // DISPPARAMS holds arguments last first, so walking from cArgs down to 1 restores script
      // order: f(1, "a") has rgvarg[1] VT_I4 and rgvarg[0] VT_BSTR, recorded as {VT_I4, VT_BSTR}.
      for (UINT i = params->cArgs; i > 0; --i) call.types.push_back(params->rgvarg[i - 1].vt);
    }
    // Recorded before forwarding, so a call the target rejects still shows in Calls().
    calls.push_back(call);
    return target_->Invoke(id, iid, lcid, flags, params, result, exception, argError);
  }

 private:
  IDispatch* target_;
};

// The named item "window": one property, "external".
class ScriptEngineHost::Window : public PlainDispatch {
 public:
  explicit Window(IDispatch* external) : external_(external) {}

  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* list, UINT count, LCID, DISPID* ids) override {
    // Matching is exact and case-sensitive, and only a single-name request matches; a lookup that
    // also names arguments fails with DISP_E_UNKNOWNNAME.
    if (count == 1 && list && list[0] && wcscmp(list[0], L"external") == 0) {
      ids[0] = kExternalId;
      return S_OK;
    }
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                      UINT*) override {
    if (id != kExternalId) return DISP_E_MEMBERNOTFOUND;
    // Only reads of the property succeed. The caller owns the returned VARIANT and will release
    // it, hence the AddRef on external_.
    if (!(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
    result->vt = VT_DISPATCH;
    result->pdispVal = external_;
    external_->AddRef();
    return S_OK;
  }

 private:
  IDispatch* external_;
};

// The engine's site: hands out the named item and keeps the description of a script error.
class ScriptEngineHost::Site : public Counted<IActiveScriptSite> {
 public:
  Site(IUnknown* window, std::wstring* lastError) : window_(window), lastError_(lastError) {}

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == kIidActiveScriptSite) {
      *out = static_cast<IActiveScriptSite*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP GetLCID(LCID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** info) override {
    if (info) *info = nullptr;
    if (!name || wcscmp(name, L"window") != 0) return TYPE_E_ELEMENTNOTFOUND;
    // The engine may ask for type information alone; then item is left untouched and S_OK still
    // tells it the name exists.
    if ((mask & SCRIPTINFO_IUNKNOWN) && item) {
      *item = window_;
      window_->AddRef();
    }
    return S_OK;
  }
  STDMETHODIMP GetDocVersionString(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
  STDMETHODIMP OnStateChange(SCRIPTSTATE) override { return S_OK; }
  // Only the latest error's description is kept. GetExceptionInfo hands its three strings to the
  // caller, so they are freed here.
  STDMETHODIMP OnScriptError(IActiveScriptError* error) override {
    EXCEPINFO info = {};
    if (error && SUCCEEDED(error->GetExceptionInfo(&info))) {
      *lastError_ = info.bstrDescription ? info.bstrDescription : L"(no description)";
      ::SysFreeString(info.bstrSource);
      ::SysFreeString(info.bstrDescription);
      ::SysFreeString(info.bstrHelpFile);
    } else {
      *lastError_ = L"(a script error without information)";
    }
    return S_OK;
  }
  STDMETHODIMP OnEnterScript() override { return S_OK; }
  STDMETHODIMP OnLeaveScript() override { return S_OK; }

 private:
  IUnknown* window_;
  std::wstring* lastError_;
};

// The members are built in declaration order (spy_, window_, site_), so each pointer exists before
// the next constructor takes it.
ScriptEngineHost::ScriptEngineHost(IDispatch* external)
    : spy_(new Spy(external)),
      window_(new Window(spy_)),
      site_(new Site(static_cast<IDispatch*>(window_), &lastError_)) {
  IActiveScript* engine = nullptr;
  if (FAILED(::CoCreateInstance(kClsidJScript, nullptr, CLSCTX_INPROC_SERVER, kIidActiveScript,
                                reinterpret_cast<void**>(&engine))) ||
      !engine) {
    return;
  }
  // Stored before the parse query so the destructor still closes and releases the engine when a
  // later step fails.
  engine_ = engine;
  ActiveScriptParse* parse = nullptr;
  if (FAILED(engine->QueryInterface(kIidActiveScriptParse, reinterpret_cast<void**>(&parse)))) {
    return;
  }
  // The && chain stops at the first failing step; ready_ then stays false and Run answers
  // E_UNEXPECTED.
  const bool started = SUCCEEDED(engine->SetScriptSite(site_)) && SUCCEEDED(parse->InitNew()) &&
                       SUCCEEDED(engine->AddNamedItem(L"window", SCRIPTITEM_ISVISIBLE)) &&
                       SUCCEEDED(engine->SetScriptState(SCRIPTSTATE_CONNECTED));
  parse->Release();
  ready_ = started;
}

ScriptEngineHost::~ScriptEngineHost() {
  if (engine_) {
    auto* engine = static_cast<IActiveScript*>(engine_);
    // Closing first makes the engine drop its references to the site and window before those
    // objects are deleted.
    engine->Close();
    engine->Release();
  }
  delete site_;
  delete window_;
  delete spy_;
}

HRESULT ScriptEngineHost::Run(const std::wstring& script) {
  if (!ready_) return E_UNEXPECTED;
  // Clearing here limits Names(), Calls() and LastError() to the script of this Run.
  spy_->names.clear();
  spy_->calls.clear();
  lastError_.clear();
  ActiveScriptParse* parse = nullptr;
  HRESULT hr = static_cast<IActiveScript*>(engine_)->QueryInterface(
      kIidActiveScriptParse, reinterpret_cast<void**>(&parse));
  if (FAILED(hr)) return hr;
  EXCEPINFO exception = {};
  // No item, context or delimiter and a cookie and line of 0. Because the engine is already
  // connected and no SCRIPTTEXT_ISEXPRESSION is passed, the text runs at once. Any error
  // description reaches LastError() through OnScriptError, so the exception's strings are only
  // freed.
  hr = parse->ParseScriptText(script.c_str(), nullptr, nullptr, nullptr, 0, 0, SCRIPTTEXT_ISVISIBLE,
                              nullptr, &exception);
  parse->Release();
  ::SysFreeString(exception.bstrSource);
  ::SysFreeString(exception.bstrDescription);
  ::SysFreeString(exception.bstrHelpFile);
  return hr;
}

// These references stay valid for the host's life, but their contents are replaced on the next
// Run.
const std::vector<std::wstring>& ScriptEngineHost::Names() const { return spy_->names; }
const std::vector<EngineCall>& ScriptEngineHost::Calls() const { return spy_->calls; }

}  // namespace web_test
