// The base of every skinned control: placement, visibility, name and text, background
// image, custom attributes, painting into a pixel buffer and input events.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/win_types.h"
#include "ui/control_host.h"
#include "ui/notify.h"
#include "ui/pixel_buffer.h"
#include "ui/value_syntax.h"

namespace ui {

/// An input event routed to a control by its window.
struct TEventUI {
  enum Type {
    kMouseEnter,
    kMouseLeave,
    kMouseMove,
    kButtonDown,
    kButtonUp,
    kKeyDown,
    kSetFocus,
    kKillFocus
  };
  Type type = kMouseMove;
  POINT ptMouse = {0, 0};
  WPARAM key = 0;  // virtual key for kKeyDown
};

class CControlUI {
 public:
  CControlUI();
  virtual ~CControlUI();
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  /// The class tag ("Control", "Container", "Button", ...).
  virtual std::wstring ClassTag() const { return L"Control"; }

  const std::wstring& GetName() const { return name_; }
  void SetName(const std::wstring& name) { name_ = name; }
  const std::wstring& GetText() const { return text_; }
  /// Sets the text and redraws when it changed.
  virtual void SetText(const std::wstring& text);

  bool IsVisible() const { return visible_; }
  virtual void SetVisible(bool visible);
  bool IsEnabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);
  bool IsMouseEnabled() const { return mouseEnabled_; }
  /// Whether the control takes keys at all ("keyboard", default true).
  bool IsKeyboardEnabled() const { return keyboardEnabled_; }
  /// Whether Tab and Shift+Tab stop at this control.
  virtual bool IsKeyboardFocusable() const { return false; }

  /// Listeners of this control's own notifications: they hear of each one before the
  /// window's notify targets do, in the order they were added. Returns an id for removal.
  using NotifyListener = std::function<void(NotifyMsg&)>;
  int AddNotifyListener(NotifyListener listener);
  void RemoveNotifyListener(int id);
  /// Calls every listener with `msg` (the window's notification delivery does this).
  void CallNotifyListeners(NotifyMsg& msg);

  /// Placement. `GetPos` is the rectangle the last layout gave the control.
  const RECT& GetPos() const { return rcItem_; }
  virtual void SetPos(const RECT& rc);
  bool IsFloat() const { return float_.isFloat; }
  const FloatAnchors& GetFloatAnchors() const { return float_; }
  /// The "pos" attribute in skin units: offset (left, top) and size (right - left,
  /// bottom - top), the size kept within the coordinate range. Layout scales them.
  const RECT& GetFixedPos() const { return fixedPos_; }
  int GetFixedWidth() const;
  int GetFixedHeight() const;

  /// Applies one skin attribute; names the control does not know are kept as custom
  /// attributes without effect.
  virtual void SetAttribute(const std::wstring& name, const std::wstring& value);
  /// A stored custom attribute, or empty.
  std::wstring GetCustomAttribute(const std::wstring& name) const;

  /// Attaches the control (and, for containers, its children) to a host.
  virtual void SetManager(IControlHost* host, CControlUI* parent);
  IControlHost* GetManager() const { return host_; }
  CControlUI* GetParent() const { return parent_; }

  /// Paints the control into `target`, limited to `paintRect`.
  virtual void DoPaint(PixelBuffer& target, const RECT& paintRect);
  /// Handles an input event addressed to this control.
  virtual void DoEvent(TEventUI& event);
  /// The topmost visible control under `pt` that takes mouse input, or null.
  virtual CControlUI* FindControlAt(POINT pt);
  /// Calls `visit` for this control and every control below it.
  virtual void ForEach(const std::function<void(CControlUI*)>& visit);
  /// Whether the mouse cursor over this control is the hand.
  virtual bool WantsHandCursor() const { return false; }

  void Invalidate();
  void NeedUpdate();

 protected:
  virtual void PaintBkImage(PixelBuffer& target, const RECT& clip);
  virtual void PaintStatusImage(PixelBuffer& target, const RECT& clip) {}
  virtual void PaintText(PixelBuffer& target, const RECT& clip) {}

  /// How skin units become pixels: the host's scale, identity without a host.
  const DpiScale& Scale() const;

  /// Draws an image description relative to `rc` (the control rectangle, or the part of
  /// it an image is confined to). Parsed descriptions are cached with the control.
  bool DrawImageDescription(PixelBuffer& target, const RECT& clip, const RECT& rc,
                            const std::wstring& description);

  IControlHost* host_ = nullptr;
  CControlUI* parent_ = nullptr;
  RECT rcItem_ = {0, 0, 0, 0};

 private:
  std::wstring name_;
  std::wstring text_;
  bool visible_ = true;
  bool enabled_ = true;
  bool mouseEnabled_ = true;
  bool keyboardEnabled_ = true;
  std::vector<std::pair<int, NotifyListener>> listeners_;
  int nextListenerId_ = 1;
  RECT fixedPos_ = {0, 0, 0, 0};
  FloatAnchors float_;
  std::wstring bkImage_;
  DWORD bkColor_ = 0;
  std::map<std::wstring, std::wstring> customAttributes_;
  std::map<std::wstring, ImageDescription> parsedImages_;
};

}  // namespace ui
