/*
 * Implements the base control's state and behaviour: skin attributes are parsed into fields or
 * kept as custom attributes, placement and visibility changes are reported to the host as repaints
 * or relayouts, and painting runs from background colour through image and status image to text.
 * Every host call is skipped while the control has no host, so a control can be configured before
 * it is attached.
 */
#include "ui/control.h"

#include <algorithm>
#include <cstdint>

#include "ui/image_draw.h"

namespace ui {

CControlUI::CControlUI() = default;
CControlUI::~CControlUI() = default;

void CControlUI::SetText(const std::wstring& text) {
  if (text_ == text) return;
  text_ = text;
  Invalidate();
}

void CControlUI::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  NeedUpdate();
}

void CControlUI::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Invalidate();
}

namespace {

// A "pos" may span more than the coordinate range ("-2147483648,0,2147483647,0").
int Extent(LONG from, LONG to) {
  // The difference is taken in 64 bits and then clamped. For example, left -2147483648 and right
  // 2147483647 give 4294967295, which becomes INT32_MAX.
  return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{to} - from, INT32_MIN, INT32_MAX));
}

}  // namespace

int CControlUI::GetFixedWidth() const { return Extent(fixedPos_.left, fixedPos_.right); }
int CControlUI::GetFixedHeight() const { return Extent(fixedPos_.top, fixedPos_.bottom); }

void CControlUI::SetPos(const RECT& rc) {
  RECT normalized = rc;
  // An inverted rectangle collapses to zero size at its left or top edge. For example, left 10 and
  // right 5 become left 10 and right 10.
  if (normalized.right < normalized.left) normalized.right = normalized.left;
  if (normalized.bottom < normalized.top) normalized.bottom = normalized.top;
  // Invalidating before and after the change repaints both the old area and the new one. The first
  // call must come before rcItem_ changes, or the old area would keep stale pixels.
  Invalidate();
  rcItem_ = normalized;
  Invalidate();
}

void CControlUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"name") {
    name_ = value;
  } else if (name == L"pos") {
    fixedPos_ = ParseRect(value);
    NeedUpdate();
  } else if (name == L"float") {
    float_ = ParseFloatAnchors(value);
    NeedUpdate();
  } else if (name == L"text") {
    SetText(value);
  } else if (name == L"bkimage") {
    bkImage_ = value;
    Invalidate();
  } else if (name == L"bkcolor") {
    bkColor_ = ParseColor(value);
    Invalidate();
  } else if (name == L"visible") {
    SetVisible(ParseBool(value));
  } else if (name == L"enabled") {
    SetEnabled(ParseBool(value));
  } else if (name == L"mouse") {
    mouseEnabled_ = ParseBool(value);
  } else if (name == L"keyboard") {
    keyboardEnabled_ = ParseBool(value);
  } else {
    // A later value for the same unknown name replaces the earlier one.
    customAttributes_[name] = value;
  }
}

std::wstring CControlUI::GetCustomAttribute(const std::wstring& name) const {
  auto it = customAttributes_.find(name);
  return it == customAttributes_.end() ? std::wstring() : it->second;
}

void CControlUI::SetManager(IControlHost* host, CControlUI* parent) {
  host_ = host;
  parent_ = parent;
}

int CControlUI::AddNotifyListener(NotifyListener listener) {
  // Ids start at 1 and only increase, so a removed listener's id is never handed out again.
  const int id = nextListenerId_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void CControlUI::RemoveNotifyListener(int id) {
  // Only the first entry with the id is removed. An unknown id changes nothing.
  for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
    if (it->first == id) {
      listeners_.erase(it);
      return;
    }
  }
}

void CControlUI::CallNotifyListeners(NotifyMsg& msg) {
  // Copy: a listener may add or remove listeners while it runs.
  const auto listeners = listeners_;
  for (const auto& entry : listeners) {
    // Empty function objects are skipped rather than called.
    if (entry.second) entry.second(msg);
  }
}

void CControlUI::Invalidate() {
  // Nothing is invalidated for a hidden control or an empty rectangle.
  if (host_ && visible_ && !IsRectEmpty(rcItem_)) host_->Invalidate(rcItem_);
}

void CControlUI::NeedUpdate() {
  if (host_) host_->NeedUpdate();
}

const DpiScale& CControlUI::Scale() const {
  static const DpiScale kIdentity;
  return host_ ? host_->Scale() : kIdentity;
}

void CControlUI::DoPaint(PixelBuffer& target, const RECT& paintRect) {
  RECT clip = IntersectRects(paintRect, rcItem_);
  if (IsRectEmpty(clip)) return;
  // A colour of 0 means no background fill. Each later step paints over the earlier ones.
  if (bkColor_ != 0) FillRect(target, rcItem_, clip, bkColor_);
  PaintBkImage(target, clip);
  PaintStatusImage(target, clip);
  PaintText(target, clip);
}

void CControlUI::PaintBkImage(PixelBuffer& target, const RECT& clip) {
  if (!bkImage_.empty()) DrawImageDescription(target, clip, rcItem_, bkImage_);
}

bool CControlUI::DrawImageDescription(PixelBuffer& target, const RECT& clip, const RECT& rc,
                                      const std::wstring& description) {
  // Returns false without a host, because images are looked up through it.
  if (!host_ || description.empty()) return false;
  auto it = parsedImages_.find(description);
  // Each distinct description string is parsed once per control and reused on later paints.
  if (it == parsedImages_.end()) {
    it = parsedImages_.emplace(description, ParseImageDescription(description)).first;
  }
  return ui::DrawImageDescription(*host_, target, it->second, rc, clip);
}

void CControlUI::DoEvent(TEventUI& event) {
  if (event.type == TEventUI::kSetFocus || event.type == TEventUI::kKillFocus) Invalidate();
}

CControlUI* CControlUI::FindControlAt(POINT pt) {
  // With "mouse" false the control is never hit, so a container's search moves on to the controls
  // behind it.
  if (!visible_ || !mouseEnabled_ || !PointInRect(rcItem_, pt)) return nullptr;
  return this;
}

void CControlUI::ForEach(const std::function<void(CControlUI*)>& visit) { visit(this); }

}  // namespace ui
