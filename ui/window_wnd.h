// Owns one native window: class registration, creation, the window procedure that
// hands messages to the object, centring, showing, closing and the modal loop.
#pragma once

#include <string>

#include "platform/win_types.h"

namespace ui {

class CWindowWnd {
 public:
  CWindowWnd() = default;
  virtual ~CWindowWnd() = default;
  CWindowWnd(const CWindowWnd&) = delete;
  CWindowWnd& operator=(const CWindowWnd&) = delete;

  /// The native window, or null when none exists.
  HWND Handle() const { return hwnd_; }

  /// Registers the window class (once) and creates the window. Returns null when the
  /// class cannot be registered or the window cannot be created; OnFinalMessage has run
  /// then, so a window that deletes itself there is gone after a null return too.
  HWND Create(HWND parent, const wchar_t* title, DWORD style, DWORD exStyle, int x, int y,
              int width, int height, HMENU menu = nullptr);
  /// Centres the window on its owner, or on the work area when it has none (or the
  /// owner is minimized), kept inside the work area (a window larger than the work area
  /// keeps its caption and its top-right buttons on it, see PlaceWindow); no resize, no
  /// activation.
  void CenterOnOwner();
  /// Centres the window over `reference` (a window of any process; the monitor's work
  /// area when it is gone or minimized), kept on that work area.
  void CenterOver(HWND reference);
  /// Hides the window, or shows it normally (takeFocus) or without activation.
  void Show(bool show = true, bool takeFocus = true);
  /// Runs a modal loop with the owner disabled; returns the wParam of the WM_CLOSE that
  /// ended it. The object is not touched once its window is gone (it may have deleted
  /// itself).
  UINT RunModal();
  /// Posts WM_CLOSE with `result` as wParam, if the window exists.
  void Close(UINT result = 1);
  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

 protected:
  virtual std::wstring ClassName() const = 0;
  virtual const wchar_t* SuperclassName() const { return nullptr; }
  virtual UINT ClassStyle() const { return CS_DBLCLKS; }
  virtual LRESULT RouteMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  /// Called after the native window is gone (its handle already cleared).
  virtual void OnWindowDestroyed(HWND hwnd) {}
  /// The object's last call from its window: after OnWindowDestroyed (WM_NCDESTROY), or
  /// from Create when no window could be made (`hwnd` null). A window that owns its
  /// lifetime deletes itself here; nothing touches the object afterwards.
  virtual void OnFinalMessage(HWND hwnd) {}

  /// The procedure messages fall back to (the system default).
  LRESULT CallPreviousProc(UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  HWND hwnd_ = nullptr;
  /// Set by WM_NCCREATE while Create runs: the object became a window.
  bool* attached_ = nullptr;
  WNDPROC previousProc_ = ::DefWindowProcW;
};

}  // namespace ui
