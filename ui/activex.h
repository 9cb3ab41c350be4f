// A control that hosts an ActiveX object inside the skinned window: it creates the
// object of a class id, gives it a client site, activates it in place in the paint
// manager's window, keeps it on the control's rectangle, hands it the focus and the
// keyboard, and releases it when the control tree goes. Over a layered window the object
// is activated in a popup of its own instead (see control_popup.h): the system never
// shows a layered window's child windows.
#pragma once

#include <ole2.h>

#include <memory>
#include <string>

#include "platform/com_ptr.h"
#include "platform/win32_owners.h"
#include "ui/control.h"
#include "ui/notify.h"
#include "ui/paint_manager.h"

namespace ui {

class CPaintManagerUI;
class CControlPopupWnd;

class CActiveXUI : public CControlUI, public IMessageFilterUI, public IWindowFollower {
 public:
  CActiveXUI();
  ~CActiveXUI() override;

  std::wstring ClassTag() const override { return L"ActiveX"; }
  /// The control as the interface named `name` ("ActiveX"), or null.
  virtual void* GetInterface(const std::wstring& name);

  /// "clsid" (registry form or a ProgID), "modulename" (a DLL to create it from instead
  /// of the class registry) and "delaycreate" ("false" creates the object as soon as the
  /// control has its window and a class id).
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void SetManager(IControlHost* host, CControlUI* parent) override;
  void SetPos(const RECT& rc) override;
  void SetVisible(bool visible) override;
  void DoEvent(TEventUI& event) override;

  /// Keyboard messages queued for the host window while this control has the toolkit's
  /// focus go to the object's own window.
  LRESULT FilterMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

  bool SetClassId(const std::wstring& text);
  void SetClassId(const CLSID& clsid);
  const CLSID& GetClassId() const { return clsid_; }
  void SetModuleName(const std::wstring& name) { moduleName_ = name; }
  bool IsDelayCreate() const { return delayCreate_; }
  void SetDelayCreate(bool delay);

  /// Creates and in-place activates the object now; true when it runs.
  bool CreateControl();
  bool IsRunning() const { return static_cast<bool>(object_); }
  /// The hosted object as `iid` (AddRef'ed), E_NOINTERFACE/E_FAIL without one.
  HRESULT GetControl(REFIID iid, void** out) const;
  /// The window the object is activated in: the paint manager's, or the control's popup
  /// over a layered window; null before the control has a window.
  HWND GetHostWindow() const;
  /// The popup that carries the object over a layered window, or null (the object is
  /// then a child of the paint manager's window).
  HWND GetPopupWindow() const;
  /// The object's own in-place window, or null.
  HWND GetObjectWindow() const;

 protected:
  /// The object now runs in place; the paint manager is `manager`.
  virtual void OnObjectCreated(CPaintManagerUI* manager) {}
  // IWindowFollower: the popup keeps to the window's place, visibility and state.
  void OnHostWindowChanged() override;

  /// Further interfaces the object may find on its client site (e.g. a document host's
  /// UI handler); AddRef'ed, E_NOINTERFACE when the control has none.
  virtual HRESULT QuerySiteInterface(REFIID iid, void** out) { return E_NOINTERFACE; }
  /// Deactivates and releases the object; safe to call more than once.
  virtual void ReleaseControl();

  CPaintManagerUI* PaintManager() const { return manager_; }

 private:
  class Site;
  friend class Site;

  bool CreateObject(IOleObject** object);
  /// The object's rectangle in the coordinates of the window it is activated in.
  RECT ObjectRect() const;
  void FollowPopup();

  CLSID clsid_ = CLSID_NULL;
  std::wstring moduleName_;
  bool delayCreate_ = true;
  bool creating_ = false;
  bool failed_ = false;
  /// The DLL the object comes from, when named; freed after the object (declared before it).
  platform::Module module_;
  platform::ComPtr<IOleObject> object_;
  platform::ComPtr<Site> site_;
  CPaintManagerUI* manager_ = nullptr;
  std::unique_ptr<CControlPopupWnd> popup_;
};

}  // namespace ui
