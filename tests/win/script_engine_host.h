// The system's JScript engine without a browser: a page's script run against a host
// object, the way the engine inside the browser runs it. The named item "window" has one
// property, "external", the object under test, so scripts are written as pages write
// them ("window.external.login_success(...)"). Every call the engine makes into that
// object is recorded on its way: the flags, the argument types and their order.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>
#include <vector>

namespace web_test {

/// One Invoke the engine made on the external object.
struct EngineCall {
  DISPID id = 0;
  WORD flags = 0;
  /// The argument types in the order the script wrote them (first argument first).
  std::vector<VARTYPE> types;
};

class ScriptEngineHost {
 public:
  /// `external`: the object scripts reach as window.external (AddRef'ed here).
  explicit ScriptEngineHost(IDispatch* external);
  ~ScriptEngineHost();
  ScriptEngineHost(const ScriptEngineHost&) = delete;
  ScriptEngineHost& operator=(const ScriptEngineHost&) = delete;

  /// Whether the engine could be made and started (false where no JScript is installed).
  bool Ready() const { return ready_; }
  /// Runs `script`; S_OK, or the failure of parsing or running it. A script error's
  /// description is kept in LastError().
  HRESULT Run(const std::wstring& script);
  const std::wstring& LastError() const { return lastError_; }
  /// The names the engine asked the external object for, and its calls, since the last Run.
  const std::vector<std::wstring>& Names() const;
  const std::vector<EngineCall>& Calls() const;

 private:
  class Site;
  class Spy;
  class Window;

  Spy* spy_ = nullptr;
  Window* window_ = nullptr;
  Site* site_ = nullptr;
  IUnknown* engine_ = nullptr;  // the engine's IActiveScript
  bool ready_ = false;
  std::wstring lastError_;
};

}  // namespace web_test
