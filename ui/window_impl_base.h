// The base of the launcher's skinned windows: loads the window's skin when the window is
// created, routes window messages to overridable handlers, delivers notifications
// through the message maps and gives the frameless window its default behaviour
// (caption band, size limits, caption buttons, Escape and the system close command).
#pragma once

#include <string>

#include "platform/win_types.h"
#include "ui/notify.h"
#include "ui/paint_manager.h"
#include "ui/window_wnd.h"

namespace ui {

/// Where a window's skin comes from.
enum SkinSourceKind {
  kSkinFiles = 1,           // loose files in the resource folder
  kSkinZipFile = 2,         // a zip file named by SkinZipName
  kSkinMarkupResource = 3,  // markup resource whose id is the decimal SkinFile
  kSkinZipResource = 4,     // zip archive in a "ZIPRES" resource
};

class WindowImplBase : public CWindowWnd,
                       public CNotifyPump,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback {
 public:
  WindowImplBase() = default;
  ~WindowImplBase() override = default;

  CPaintManagerUI& PaintManager() { return paintManager_; }

  // INotifyUI: routes through the message maps.
  void Notify(NotifyMsg& msg) override { DispatchNotify(msg); }
  // IMessageFilterUI: Enter and Escape reach OnDefaultKey; never consumes the message.
  LRESULT FilterMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  // IDialogBuilderCallback: no custom elements by default.
  CControlUI* CreateCustomControl(const std::wstring& className) override { return nullptr; }

  virtual void OnSkinLoaded() {}
  /// Default click handling: the standard caption buttons by name.
  virtual void OnClick(NotifyMsg& msg);

 protected:
  virtual std::wstring SkinFolder() const = 0;
  virtual std::wstring SkinFile() const = 0;
  virtual LRESULT OnDefaultKey(WPARAM key);
  virtual int SkinSource() const { return kSkinFiles; }
  virtual std::wstring SkinZipName() const { return std::wstring(); }
  /// Resource id of the skin archive (kSkinZipResource); 0 when none.
  virtual int SkinResourceId() const { return 0; }

  virtual LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL& handled);
  virtual LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled);
  virtual LRESULT OnNcActivate(UINT, WPARAM, LPARAM, BOOL& handled);
  virtual LRESULT OnNcCalcSize(UINT, WPARAM, LPARAM, BOOL& handled);
  virtual LRESULT OnNcPaint(UINT, WPARAM, LPARAM, BOOL& handled);
  virtual LRESULT OnNcHitTest(UINT, WPARAM, LPARAM, BOOL& handled);
  virtual LRESULT OnGetMinMaxInfo(UINT, WPARAM, LPARAM, BOOL& handled);
  virtual LRESULT OnMouseWheel(UINT, WPARAM, LPARAM, BOOL& handled);
  virtual LRESULT OnMouseHover(UINT, WPARAM, LPARAM, BOOL& handled);
  virtual LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL& handled);
  virtual LRESULT OnChar(UINT, WPARAM, LPARAM, BOOL& handled);
  virtual LRESULT OnSysCommand(UINT, WPARAM, LPARAM, BOOL& handled);
  virtual LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL& handled);
  virtual LRESULT OnKeyDown(UINT, WPARAM, LPARAM, BOOL& handled);
  virtual LRESULT OnKillFocus(UINT, WPARAM, LPARAM, BOOL& handled);
  virtual LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL& handled);
  virtual LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& handled);
  virtual LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& handled);
  virtual LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL& handled);
  /// Sees every message that has no handler of its own.
  virtual LRESULT OnOtherMessage(UINT, WPARAM, LPARAM, BOOL& handled);
  /// The window's current style without the caption bits.
  virtual LONG WindowStyle() const;

  LRESULT RouteMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnWindowDestroyed(HWND hwnd) override;
  const NotifyMap* MessageMap() const override;

  CPaintManagerUI paintManager_;

 private:
  enum class SkinResource { kOpen, kMissing, kDamaged };
  /// Opens the process's skin archive from the "ZIPRES" resource: kMissing when the
  /// resource is missing, unloadable or empty, kDamaged when its bytes are no archive.
  SkinResource OpenSkinResource();
  /// The failure box, then the end of the process with exit code 1.
  void FailSkinLoad();
};

}  // namespace ui
