// The one way the launcher calls into script objects (the page's window, its event
// object, window.external in tests): as the page's script engine does. Also the test
// hook that lets an outside program play the page's part on a real window (the system's
// browser may have no HTML engine to run the page itself).
#pragma once

#include <oaidl.h>

#include <deque>
#include <string>

#include "platform/win_types.h"
#include "web/client_data.h"

class CWebBrowserUI;

namespace web {

/// `object.name(argument)` as JScript makes it: GetIDsOfNames for the one name, then
/// Invoke as a method with the argument as a BSTR (no argument when null), both in the
/// user's default locale. With `access` DISPATCH_PROPERTYGET (and no argument) it reads
/// `object.name` instead. The value goes to `result` when given (the caller clears it).
HRESULT CallAsScript(IDispatch* object, const std::wstring& name, const std::wstring* argument,
                     WORD access = DISPATCH_METHOD, VARIANT* result = nullptr);
/// Whether `object` has a member `name` (asked as CallAsScript asks).
bool HasScriptMember(IDispatch* object, const std::wstring& name);

/// The WM_COPYDATA tag of a page call sent from outside ("QUAV").
constexpr ULONG_PTR kBridgeCallTag = 0x51554156;

/// Takes page calls sent with WM_COPYDATA and makes them on the window's own thread,
/// after the sender has been answered, as a page would between two messages. Defined in
/// test builds only (LAUNCHER_BRIDGE_TEST_HOOK); elsewhere the type is an unused member.
class BridgeCallQueue {
 public:
  static constexpr UINT kRunMessage = WM_APP + 0x51;

  /// The hook's part of a window's message handling: WM_COPYDATA with the tag queues the
  /// call and posts kRunMessage to `hwnd`; kRunMessage makes the oldest queued call on
  /// `browser`'s window.external. True (with the message's result) for those two.
  bool HandleMessage(HWND hwnd, UINT msg, LPARAM lParam, CWebBrowserUI* browser, LRESULT* result);

  /// WM_COPYDATA with the tag: queues the call and posts kRunMessage to `hwnd`.
  bool Accept(HWND hwnd, UINT msg, LPARAM lParam);
  /// kRunMessage: makes the oldest queued call on `browser`'s window.external.
  void RunNext(CWebBrowserUI* browser);

 private:
  std::deque<BridgeCallText> pending_;
};

}  // namespace web
