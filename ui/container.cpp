#include "ui/container.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ui {
namespace {

// Skins may give any 32-bit positions, insets and anchors, so layout sums are made in
// 64 bits (or in double, for anchors) and only the result is brought back into the
// coordinate range: no skin value can overflow on the way.
LONG ToCoord(std::int64_t v) {
  return static_cast<LONG>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

LONG ToCoord(double v) {
  if (v != v) return 0;
  return static_cast<LONG>(std::clamp<double>(v, INT32_MIN, INT32_MAX));
}

// The share `anchor` of `extent`, truncated toward zero; an anchor that is not a number
// counts as 0.
double AnchorOffset(std::int64_t extent, double anchor) {
  const double offset = std::trunc(static_cast<double>(extent) * anchor);
  return offset != offset ? 0 : offset;
}

}  // namespace

CContainerUI::~CContainerUI() {
  for (CControlUI* item : items_) delete item;
  delete cover_;
}

bool CContainerUI::Add(CControlUI* control) {
  if (!control) return false;
  items_.push_back(control);
  if (host_) control->SetManager(host_, this);
  NeedUpdate();
  return true;
}

void CContainerUI::SetCover(CControlUI* control) {
  delete cover_;
  cover_ = control;
  if (cover_ && host_) cover_->SetManager(host_, this);
  NeedUpdate();
}

CControlUI* CContainerUI::GetItemAt(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return items_[static_cast<size_t>(index)];
}

void CContainerUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"inset") {
    inset_ = ParseRect(value);
    NeedUpdate();
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

void CContainerUI::SetManager(IControlHost* host, CControlUI* parent) {
  CControlUI::SetManager(host, parent);
  for (CControlUI* item : items_) item->SetManager(host, this);
  if (cover_) cover_->SetManager(host, this);
}

RECT CContainerUI::InnerRect() const {
  const RECT inset = Scale().Pixels(inset_);
  return RECT{ToCoord(std::int64_t{rcItem_.left} + inset.left),
              ToCoord(std::int64_t{rcItem_.top} + inset.top),
              ToCoord(std::int64_t{rcItem_.right} - inset.right),
              ToCoord(std::int64_t{rcItem_.bottom} - inset.bottom)};
}

void CContainerUI::SetFloatPos(CControlUI* child) const {
  const RECT& p = rcItem_;
  const std::int64_t width = std::int64_t{p.right} - p.left;
  const std::int64_t height = std::int64_t{p.bottom} - p.top;
  const FloatAnchors& a = child->GetFloatAnchors();
  const RECT& fixed = child->GetFixedPos();
  // Offset and size are scaled apart (not the right and bottom edges), so a control keeps
  // one size wherever it sits and equal skin sizes stay equal in pixels.
  const DpiScale& scale = Scale();
  const double x = scale.Pixels(fixed.left), y = scale.Pixels(fixed.top);
  const double w = scale.Pixels(child->GetFixedWidth());
  const double h = scale.Pixels(child->GetFixedHeight());
  RECT rc;
  rc.left = ToCoord(p.left + AnchorOffset(width, a.left) + x);
  rc.top = ToCoord(p.top + AnchorOffset(height, a.top) + y);
  rc.right = ToCoord(p.left + AnchorOffset(width, a.right) + x + w);
  rc.bottom = ToCoord(p.top + AnchorOffset(height, a.bottom) + y + h);
  child->SetPos(rc);
}

void CContainerUI::SetPos(const RECT& rc) {
  CControlUI::SetPos(rc);
  const RECT inner = InnerRect();
  for (CControlUI* item : items_) {
    if (!item->IsVisible()) continue;
    if (item->IsFloat()) {
      SetFloatPos(item);
    } else {
      item->SetPos(inner);
    }
  }
  if (cover_ && cover_->IsVisible()) cover_->SetPos(inner);
}

void CContainerUI::DoPaint(PixelBuffer& target, const RECT& paintRect) {
  RECT clip = IntersectRects(paintRect, rcItem_);
  if (IsRectEmpty(clip)) return;
  CControlUI::DoPaint(target, paintRect);
  for (CControlUI* item : items_) {
    if (!item->IsVisible()) continue;
    // Float children may stand outside the inner area but never outside the container.
    item->DoPaint(target, clip);
  }
  if (cover_ && cover_->IsVisible()) cover_->DoPaint(target, clip);
}

CControlUI* CContainerUI::FindControlAt(POINT pt) {
  if (!IsVisible() || !PointInRect(rcItem_, pt)) return nullptr;
  if (cover_) {
    if (CControlUI* hit = cover_->FindControlAt(pt)) return hit;
  }
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    if (CControlUI* hit = (*it)->FindControlAt(pt)) return hit;
  }
  return CControlUI::FindControlAt(pt);
}

void CContainerUI::ForEach(const std::function<void(CControlUI*)>& visit) {
  visit(this);
  for (CControlUI* item : items_) item->ForEach(visit);
  if (cover_) cover_->ForEach(visit);
}

void CVerticalLayoutUI::SetPos(const RECT& rc) {
  // The control's own rectangle only: the container's placement would put every child on
  // the whole inner rectangle before the layout below places them.
  CControlUI::SetPos(rc);  // NOLINT(bugprone-parent-virtual-call)
  const RECT inner = InnerRect();
  const std::int64_t available = std::int64_t{inner.bottom} - inner.top;
  // Children with a fixed height keep it; the others share what is left equally.
  // Whether a height is fixed is the skin's choice, so it is decided on skin units; the
  // height itself is scaled.
  const DpiScale& scale = Scale();
  auto fixedHeight = [&scale](const CControlUI* item) -> std::int64_t {
    return scale.Pixels(item->GetFixedHeight());
  };
  std::int64_t fixedTotal = 0;
  int flexible = 0;
  for (CControlUI* item : items_) {
    if (!item->IsVisible() || item->IsFloat()) continue;
    if (item->GetFixedHeight() > 0) {
      fixedTotal += fixedHeight(item);
    } else {
      ++flexible;
    }
  }
  const std::int64_t share =
      flexible > 0 ? std::max<std::int64_t>(0, available - fixedTotal) / flexible : 0;
  std::int64_t top = inner.top;
  for (CControlUI* item : items_) {
    if (!item->IsVisible()) continue;
    if (item->IsFloat()) {
      SetFloatPos(item);
      continue;
    }
    const std::int64_t height = item->GetFixedHeight() > 0 ? fixedHeight(item) : share;
    item->SetPos(RECT{inner.left, ToCoord(top), inner.right, ToCoord(top + height)});
    top += height;
  }
  if (cover_ && cover_->IsVisible()) cover_->SetPos(inner);
}

}  // namespace ui
