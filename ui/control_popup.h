// The window that carries a windowed control (an ActiveX object's window) over a layered
// window. A layered window presented with UpdateLayeredWindow shows exactly the bitmap it
// is given: Windows never composes its child windows into it, so a browser hosted as a
// child would never be seen there. The control's window lives in this borderless,
// non-layered popup instead, owned by the layered window and kept on the control's
// rectangle in screen coordinates. It is never in the task bar or in Alt+Tab, stays
// directly above its owner (never above other programs) and follows the owner's moves,
// showing, hiding, minimizing, enabling and destruction.
#pragma once

#include "platform/win_types.h"
#include "ui/window_wnd.h"

namespace ui {

class CControlPopupWnd : public CWindowWnd {
 public:
  /// The popups' window class; how the toolkit recognises them in a window chain.
  static constexpr const wchar_t* kClassName = L"UIControlPopup";

  /// Whether `hwnd` is such a popup (of any thread).
  static bool IsControlPopup(HWND hwnd);
  /// The next window up the chain that carries the keyboard for `hwnd`: a child
  /// window's parent, a control popup's owner, otherwise null.
  static HWND HostChainNext(HWND hwnd);

  CControlPopupWnd() = default;
  ~CControlPopupWnd() override;

  /// Creates the popup, hidden, owned by `owner`; false when the system refuses.
  bool CreateFor(HWND owner);
  HWND Owner() const { return owner_; }

  /// Puts the popup on `rc` (owner client coordinates) and shows it when `visible` and
  /// the owner itself is shown and not minimized; hides it otherwise. Also restores its
  /// place directly above the owner and copies the owner's enabled state.
  void Follow(const RECT& rc, bool visible);

 protected:
  std::wstring ClassName() const override { return kClassName; }
  UINT ClassStyle() const override { return 0; }
  LRESULT RouteMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  HWND owner_ = nullptr;
  bool following_ = false;
};

}  // namespace ui
