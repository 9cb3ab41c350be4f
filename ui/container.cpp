#include "ui/container.h"

#include <algorithm>

namespace ui {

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
  return RECT{rcItem_.left + inset_.left, rcItem_.top + inset_.top, rcItem_.right - inset_.right,
              rcItem_.bottom - inset_.bottom};
}

void CContainerUI::SetFloatPos(CControlUI* child) const {
  const RECT& p = rcItem_;
  const long width = p.right - p.left;
  const long height = p.bottom - p.top;
  const FloatAnchors& a = child->GetFloatAnchors();
  const RECT& fixed = child->GetFixedPos();
  const long x = fixed.left, y = fixed.top;
  const long w = child->GetFixedWidth(), h = child->GetFixedHeight();
  RECT rc;
  rc.left = p.left + static_cast<long>(width * a.left) + x;
  rc.top = p.top + static_cast<long>(height * a.top) + y;
  rc.right = p.left + static_cast<long>(width * a.right) + x + w;
  rc.bottom = p.top + static_cast<long>(height * a.bottom) + y + h;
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
  CControlUI::SetPos(rc);
  const RECT inner = InnerRect();
  const long available = inner.bottom - inner.top;
  // Children with a fixed height keep it; the others share what is left equally.
  long fixedTotal = 0;
  int flexible = 0;
  for (CControlUI* item : items_) {
    if (!item->IsVisible() || item->IsFloat()) continue;
    if (item->GetFixedHeight() > 0) {
      fixedTotal += item->GetFixedHeight();
    } else {
      ++flexible;
    }
  }
  const long share = flexible > 0 ? std::max(0L, available - fixedTotal) / flexible : 0;
  LONG top = inner.top;
  for (CControlUI* item : items_) {
    if (!item->IsVisible()) continue;
    if (item->IsFloat()) {
      SetFloatPos(item);
      continue;
    }
    const LONG height = static_cast<LONG>(item->GetFixedHeight() > 0 ? item->GetFixedHeight() : share);
    item->SetPos(RECT{inner.left, top, inner.right, top + height});
    top += height;
  }
  if (cover_ && cover_->IsVisible()) cover_->SetPos(inner);
}

}  // namespace ui
