// Notifications: how controls report user actions to the window that hosts them, and
// the per-class message maps that route a notification to its handler.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "platform/win_types.h"

namespace ui {

class CControlUI;

/// One notification, as controls raise it and windows receive it.
struct NotifyMsg {
  std::wstring sType;        // e.g. "click", "windowinit"
  std::wstring sVirtualWnd;  // routes to a registered sub-pump when not empty
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;   // tick count in ms when raised
  POINT ptMouse = {0, 0};  // last known mouse position, client coordinates
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

/// Receives every notification of a window.
class INotifyUI {
 public:
  virtual ~INotifyUI() = default;
  virtual void Notify(NotifyMsg& msg) = 0;
};

/// Sees window messages before the window's own handlers (pre-filter).
class IMessageFilterUI {
 public:
  virtual ~IMessageFilterUI() = default;
  virtual LRESULT FilterMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;
};

/// Asked by the skin builder for element names it does not know.
class IDialogBuilderCallback {
 public:
  virtual ~IDialogBuilderCallback() = default;
  virtual CControlUI* CreateCustomControl(const std::wstring& className) = 0;
};

class CNotifyPump;

/// One row of a message map. Handlers are plain functions that receive the pump they
/// were found on, so a class's table can call its own (virtual) members.
struct NotifyMapEntry {
  enum Kind { kParams = 1, kRecord = 2 };
  const wchar_t* type;
  const wchar_t* controlName;  // empty matches any control
  Kind kind;
  void (*onParams)(CNotifyPump& pump, WPARAM wParam, LPARAM lParam);
  void (*onRecord)(CNotifyPump& pump, NotifyMsg& msg);
};

/// A class's message map, linked to the map of its base class.
struct NotifyMap {
  const NotifyMap* base;
  const NotifyMapEntry* entries;
  std::size_t count;
};

/// Routes notifications through the message maps of the most derived class first.
class CNotifyPump {
 public:
  virtual ~CNotifyPump() = default;

  /// Registers a pump for notifications whose virtual-window name is `name`.
  bool AddVirtualWnd(const std::wstring& name, CNotifyPump* pump);
  bool RemoveVirtualWnd(const std::wstring& name);

  /// Delivers `msg` to the first matching map entry; returns whether one was found.
  bool DispatchNotify(NotifyMsg& msg);

 protected:
  /// The class's message map; derived classes with maps of their own override this.
  virtual const NotifyMap* MessageMap() const;

 private:
  std::map<std::wstring, CNotifyPump*> virtualWnds_;
};

}  // namespace ui
