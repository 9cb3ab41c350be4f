#include "ui/control.h"

#include <algorithm>
#include <cstdint>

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
  return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{to} - from, INT32_MIN, INT32_MAX));
}

}  // namespace

int CControlUI::GetFixedWidth() const { return Extent(fixedPos_.left, fixedPos_.right); }
int CControlUI::GetFixedHeight() const { return Extent(fixedPos_.top, fixedPos_.bottom); }

void CControlUI::SetPos(const RECT& rc) {
  RECT normalized = rc;
  if (normalized.right < normalized.left) normalized.right = normalized.left;
  if (normalized.bottom < normalized.top) normalized.bottom = normalized.top;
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
  } else {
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

void CControlUI::Invalidate() {
  if (host_ && visible_ && !IsRectEmpty(rcItem_)) host_->Invalidate(rcItem_);
}

void CControlUI::NeedUpdate() {
  if (host_) host_->NeedUpdate();
}

void CControlUI::DoPaint(PixelBuffer& target, const RECT& paintRect) {
  RECT clip = IntersectRects(paintRect, rcItem_);
  if (IsRectEmpty(clip)) return;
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
  if (!host_ || description.empty()) return false;
  auto it = parsedImages_.find(description);
  if (it == parsedImages_.end()) {
    it = parsedImages_.emplace(description, ParseImageDescription(description)).first;
  }
  const ImageDescription& desc = it->second;
  RECT dest = rc;
  if (desc.dest) {
    dest = RECT{rc.left + desc.dest->left, rc.top + desc.dest->top, rc.left + desc.dest->right,
                rc.top + desc.dest->bottom};
  }
  RECT area = IntersectRects(clip, rc);
  if (desc.color) {
    FillRect(target, dest, area, *desc.color);
    return true;
  }
  if (desc.file.empty()) return false;
  const Image* image = host_->GetImage(desc.file, desc.mask);
  if (!image) return false;
  RECT source = desc.source ? *desc.source : RECT{0, 0, image->width, image->height};
  DrawImage(target, *image, source, dest, area, desc.fade);
  return true;
}

void CControlUI::DoEvent(TEventUI& event) {
  if (event.type == TEventUI::kSetFocus || event.type == TEventUI::kKillFocus) Invalidate();
}

CControlUI* CControlUI::FindControlAt(POINT pt) {
  if (!visible_ || !mouseEnabled_ || !PointInRect(rcItem_, pt)) return nullptr;
  return this;
}

void CControlUI::ForEach(const std::function<void(CControlUI*)>& visit) { visit(this); }

}  // namespace ui
