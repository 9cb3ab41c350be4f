#include "ui/text_compare.h"
#include "ui/paint_core.h"

#include <algorithm>
#include <climits>
#include <mutex>

#include "ui/image_decoder.h"
#include "ui/image_draw.h"
#include "ui/skin_markup.h"
#include "ui/value_syntax.h"

namespace ui {
namespace {

// The skin store is shared by every window thread of the process (main window, login
// worker, channel thread), so it is guarded here.
struct SkinStore {
  std::mutex mutex;
  CZipArchive archive;
  std::wstring resourcePath;
  std::map<int, FontSpec> sharedFonts;
};

// Images decoded from the skin archive, shared by every window of the process: the
// archive never changes once open, so an image decoded once (by an earlier window, or
// ahead of time on another thread) is not decoded again on a later window's first paint.
// Images read from a skin folder stay with their window: the folder may change.
struct ArchiveImages {
  std::mutex mutex;
  std::map<std::wstring, std::shared_ptr<const Image>> images;  // by ImageKey
};

ArchiveImages& SharedArchiveImages() {
  static ArchiveImages images;
  return images;
}

std::wstring ImageKey(const std::wstring& prefix, std::optional<DWORD> mask) {
  return mask ? prefix + L"|" + std::to_wstring(*mask & 0xFFFFFF) : prefix;
}

// The decoded image, or null when `bytes` are missing or hold no image.
std::shared_ptr<const Image> Decode(const std::vector<unsigned char>* bytes,
                                    std::optional<DWORD> mask) {
  if (!bytes) return nullptr;
  auto image = std::make_shared<Image>();
  if (!DecodeImage(*bytes, mask, *image)) return nullptr;
  return image;
}

// An image of the skin archive, from the shared images or read, decoded and shared.
std::shared_ptr<const Image> ArchiveImage(const SkinFileSource& source, const std::wstring& file,
                                          std::optional<DWORD> mask) {
  ArchiveImages& shared = SharedArchiveImages();
  const std::wstring key = ImageKey(L"file\n" + file, mask);
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    auto it = shared.images.find(key);
    if (it != shared.images.end()) return it->second;
  }
  // Decoded outside the lock: another window's thread is not held up meanwhile. Should
  // two threads decode the same image at once, the first one's is kept.
  std::vector<unsigned char> bytes;
  std::wstring error;
  const bool found = ReadSkinFile(source, file, bytes, error, SIZE_MAX);
  std::shared_ptr<const Image> image = Decode(found ? &bytes : nullptr, mask);
  if (!image) return nullptr;
  std::lock_guard<std::mutex> lock(shared.mutex);
  return shared.images.emplace(key, std::move(image)).first->second;
}

// Every image a skin element names: its image attributes ("bkimage", "normalimage", ...)
// and the "name" of an "Image" element, with their masks.
void CollectImages(const CMarkupNode& node,
                   std::vector<std::pair<std::wstring, std::optional<DWORD>>>& out) {
  for (CMarkupNode child = node; child.IsValid(); child = child.GetSibling()) {
    if (EqualsNoCase(child.GetName(), L"Image")) {
      std::wstring file, mask;
      if (child.GetAttributeValue(L"name", file) && !file.empty()) {
        out.emplace_back(file, child.GetAttributeValue(L"mask", mask)
                                   ? std::optional<DWORD>(ParseColor(mask))
                                   : std::nullopt);
      }
    }
    for (int i = 0; i < child.GetAttributeCount(); ++i) {
      const std::wstring name = ToLower(child.GetAttributeName(i));
      if (name.size() < 5 || name.compare(name.size() - 5, 5, L"image") != 0) continue;
      const ImageDescription desc = ParseImageDescription(child.GetAttributeValue(i));
      if (!desc.file.empty()) out.emplace_back(desc.file, desc.mask);
    }
    if (child.HasChildren()) CollectImages(child.GetChild(), out);
  }
}

SkinStore& Store() {
  static SkinStore store;
  return store;
}

}  // namespace

CPaintCore::CPaintCore() = default;

CPaintCore::~CPaintCore() = default;

bool CPaintCore::OpenSkinArchive(std::vector<unsigned char> bytes) {
  SkinStore& store = Store();
  std::lock_guard<std::mutex> lock(store.mutex);
  if (store.archive.IsOpen()) return true;
  return store.archive.Open(std::move(bytes));
}

bool CPaintCore::IsSkinArchiveOpen() {
  SkinStore& store = Store();
  std::lock_guard<std::mutex> lock(store.mutex);
  return store.archive.IsOpen();
}

void CPaintCore::SetResourcePath(const std::wstring& path) {
  SkinStore& store = Store();
  std::lock_guard<std::mutex> lock(store.mutex);
  store.resourcePath = path;
}

std::wstring CPaintCore::GetResourcePath() {
  SkinStore& store = Store();
  std::lock_guard<std::mutex> lock(store.mutex);
  return store.resourcePath;
}

SkinFileSource CPaintCore::GetSkinFileSource() {
  SkinStore& store = Store();
  std::lock_guard<std::mutex> lock(store.mutex);
  // The archive is never closed or replaced once open, so handing out a pointer to it
  // is safe; reading entries does not modify it.
  SkinFileSource source;
  source.archive = store.archive.IsOpen() ? &store.archive : nullptr;
  source.folder = store.resourcePath;
  return source;
}

bool CPaintCore::AttachRoot(CControlUI* root) {
  if (!root) return false;
  focus_ = pressed_ = hover_ = nullptr;
  root_.reset(root);
  root_->SetManager(this, nullptr);
  names_.clear();
  root_->ForEach([this](CControlUI* control) {
    if (!control->GetName().empty()) names_.emplace(control->GetName(), control);
  });
  firstLayout_ = true;
  needUpdate_ = true;
  return true;
}

void CPaintCore::ReleaseRoot() {
  focus_ = pressed_ = hover_ = nullptr;
  names_.clear();
  asyncQueue_.clear();
  root_.reset();
}

CControlUI* CPaintCore::FindControlByName(const std::wstring& name) const {
  auto it = names_.find(name);
  return it == names_.end() ? nullptr : it->second;
}

CControlUI* CPaintCore::FindControlAt(POINT pt) {
  EnsureLayout();
  return root_ ? root_->FindControlAt(pt) : nullptr;
}

void CPaintCore::SetClientRect(const RECT& client) {
  if (client.left != client_.left || client.top != client_.top || client.right != client_.right ||
      client.bottom != client_.bottom) {
    client_ = client;
    needUpdate_ = true;
  }
}

void CPaintCore::SetDpi(int dpi) {
  const DpiScale scale(dpi);
  if (scale.Dpi() == scale_.Dpi()) return;
  scale_ = scale;
  // Controls keep skin units and scale them while laying out and painting, so a new
  // layout and a full repaint are all a DPI change needs.
  needUpdate_ = true;
  Invalidate(client_);
}

void CPaintCore::EnsureLayout() {
  if (root_ && needUpdate_) {
    needUpdate_ = false;
    root_->SetPos(client_);
  }
}

bool CPaintCore::AddNotifyTarget(INotifyUI* target) {
  if (!target ||
      std::find(notifyTargets_.begin(), notifyTargets_.end(), target) != notifyTargets_.end()) {
    return false;
  }
  notifyTargets_.push_back(target);
  return true;
}

bool CPaintCore::RemoveNotifyTarget(INotifyUI* target) {
  auto it = std::find(notifyTargets_.begin(), notifyTargets_.end(), target);
  if (it == notifyTargets_.end()) return false;
  notifyTargets_.erase(it);
  return true;
}

bool CPaintCore::AddPreFilter(IMessageFilterUI* filter) {
  std::lock_guard<std::mutex> lock(preFiltersMutex_);
  if (!filter || std::find(preFilters_.begin(), preFilters_.end(), filter) != preFilters_.end()) {
    return false;
  }
  preFilters_.push_back(filter);
  return true;
}

bool CPaintCore::RemovePreFilter(IMessageFilterUI* filter) {
  std::lock_guard<std::mutex> lock(preFiltersMutex_);
  auto it = std::find(preFilters_.begin(), preFilters_.end(), filter);
  if (it == preFilters_.end()) return false;
  preFilters_.erase(it);
  return true;
}

std::vector<IMessageFilterUI*> CPaintCore::PreFilters() const {
  std::lock_guard<std::mutex> lock(preFiltersMutex_);
  return preFilters_;
}

void CPaintCore::SendNotify(CControlUI* sender, const std::wstring& type, WPARAM wParam,
                            LPARAM lParam, bool async, bool allowRepeats) {
  NotifyMsg msg;
  msg.sType = type;
  msg.pSender = sender;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.ptMouse = mousePos_;
  msg.dwTimestamp = TickCount();
  if (!async) {
    Deliver(msg);
    return;
  }
  if (!allowRepeats) {
    for (NotifyMsg& queued : asyncQueue_) {
      if (queued.pSender == sender && queued.sType == type) {
        queued.wParam = wParam;
        queued.lParam = lParam;
        queued.ptMouse = msg.ptMouse;
        queued.dwTimestamp = msg.dwTimestamp;
        return;
      }
    }
  }
  const bool wasEmpty = asyncQueue_.empty();
  asyncQueue_.push_back(msg);
  if (wasEmpty) OnAsyncNotifyQueued();
}

void CPaintCore::DeliverQueuedNotifications() {
  while (!asyncQueue_.empty()) {
    NotifyMsg msg = asyncQueue_.front();
    asyncQueue_.pop_front();
    Deliver(msg);
  }
}

void CPaintCore::Deliver(NotifyMsg& msg) {
  // The sender's own listeners hear of it before the window does.
  if (msg.pSender) msg.pSender->CallNotifyListeners(msg);
  // Copy: a target may add or remove targets while it handles the notification.
  std::vector<INotifyUI*> targets = notifyTargets_;
  for (INotifyUI* target : targets) target->Notify(msg);
}

void CPaintCore::SetWindowAttribute(const std::wstring& name, const std::wstring& value) {
  if (EqualsNoCase(name, L"size")) {
    initSize_ = ParseSize(value);
    if (!root_) OnInitSize(GetInitSize());
  } else if (EqualsNoCase(name, L"caption")) {
    caption_ = ParseRect(value);
  } else if (EqualsNoCase(name, L"sizebox")) {
    sizeBox_ = ParseRect(value);
  } else if (EqualsNoCase(name, L"mininfo")) {
    minInfo_ = ParseSize(value);
  } else if (EqualsNoCase(name, L"maxinfo")) {
    maxInfo_ = ParseSize(value);
  } else if (EqualsNoCase(name, L"roundcorner")) {
    roundCorner_ = ParseSize(value);
  } else if (name == L"layeredimage") {
    layeredImage_ = value;
    layered_ = true;
    OnLayeredChanged();
  } else if (EqualsNoCase(name, L"opacity") || name == L"layeredopacity") {
    opacity_ = static_cast<BYTE>(std::min(255L, std::max(0L, static_cast<long>(ParseInt(value)))));
  } else if (EqualsNoCase(name, L"showdirty")) {
    showDirty_ = ParseBool(value);
  } else if (name == L"noactivate") {
    noActivate_ = ParseBool(value);
  } else if (EqualsNoCase(name, L"disabledfontcolor")) {
    disabledFontColor_ = ParseColor(value);
  } else if (EqualsNoCase(name, L"defaultfontcolor")) {
    defaultFontColor_ = ParseColor(value);
  } else if (EqualsNoCase(name, L"linkfontcolor")) {
    linkFontColor_ = ParseColor(value);
  } else if (EqualsNoCase(name, L"linkhoverfontcolor")) {
    linkHoverFontColor_ = ParseColor(value);
  } else if (EqualsNoCase(name, L"selectedcolor")) {
    selectedColor_ = ParseColor(value);
  } else {
    windowCustom_[name] = value;
  }
}

std::wstring CPaintCore::GetWindowCustomAttribute(const std::wstring& name) const {
  auto it = windowCustom_.find(name);
  return it == windowCustom_.end() ? std::wstring() : it->second;
}

void CPaintCore::AddFont(int id, const FontSpec& font, bool makeDefault, bool shared) {
  if (shared) {
    SkinStore& store = Store();
    std::lock_guard<std::mutex> lock(store.mutex);
    store.sharedFonts[id] = font;
  } else {
    fonts_[id] = font;
  }
  if (makeDefault) defaultFont_ = font;
}

const FontSpec& CPaintCore::GetFont(int id) const {
  auto it = fonts_.find(id);
  if (it != fonts_.end()) return it->second;
  SkinStore& store = Store();
  std::lock_guard<std::mutex> lock(store.mutex);
  auto shared = store.sharedFonts.find(id);
  // Shared fonts are never removed, so the reference stays valid after unlocking.
  if (shared != store.sharedFonts.end()) return shared->second;
  return defaultFont_;
}

void CPaintCore::AddDefaultAttributeList(const std::wstring& element, const std::wstring& list) {
  defaultAttributes_[ToLower(element)] = list;
}

std::wstring CPaintCore::GetDefaultAttributeList(const std::wstring& element) const {
  auto it = defaultAttributes_.find(ToLower(element));
  return it == defaultAttributes_.end() ? std::wstring() : it->second;
}

void CPaintCore::Invalidate(const RECT& rc) {
  if (!IsRectEmpty(rc)) OnInvalidate(rc);
}

const Image* CPaintCore::CacheImage(const std::wstring& key, std::shared_ptr<const Image> image) {
  // A missing image is remembered too, so it is not looked for again on every paint.
  return images_.emplace(key, std::move(image)).first->second.get();
}

const Image* CPaintCore::GetImage(const std::wstring& file, std::optional<DWORD> mask) {
  const std::wstring key = ImageKey(L"file\n" + file, mask);
  auto it = images_.find(key);
  if (it != images_.end()) return it->second.get();
  const SkinFileSource source = GetSkinFileSource();
  if (source.archive) return CacheImage(key, ArchiveImage(source, file, mask));
  std::vector<unsigned char> bytes;
  std::wstring error;
  const bool found = ReadSkinFile(source, file, bytes, error, SIZE_MAX);
  return CacheImage(key, Decode(found ? &bytes : nullptr, mask));
}

const Image* CPaintCore::GetResourceImage(const std::wstring& name, const std::wstring& type,
                                          std::optional<DWORD> mask) {
  const std::wstring key = ImageKey(L"res\n" + type + L"\n" + name, mask);
  auto it = images_.find(key);
  if (it != images_.end()) return it->second.get();
  std::vector<unsigned char> bytes;
  const bool found = LoadResourceBytes(name, type, bytes);
  return CacheImage(key, Decode(found ? &bytes : nullptr, mask));
}

int CPaintCore::PreloadSkinImages(const std::wstring& skinFile) {
  const SkinFileSource source = GetSkinFileSource();
  if (!source.archive) return 0;
  CSkinMarkup markup;
  if (!markup.LoadFromFile(source, skinFile)) return 0;
  std::vector<std::pair<std::wstring, std::optional<DWORD>>> files;
  CollectImages(markup.GetRoot(), files);
  int decoded = 0;
  for (const auto& [file, mask] : files) {
    if (ArchiveImage(source, file, mask)) ++decoded;
  }
  return decoded;
}

void CPaintCore::DrawText(PixelBuffer& target, const RECT& clip, const RECT& rc,
                          const std::wstring& text, const FontSpec& font, DWORD argb,
                          TextAlign align, std::optional<DWORD> outline) {
  const RECT area = IntersectRects(clip, rc);
  if (!textRasterizer_ || IsRectEmpty(area) || text.empty()) return;
  const int width = rc.right - rc.left;
  const int height = rc.bottom - rc.top;
  // Skin fonts are sized in skin units like everything else.
  FontSpec scaled = font;
  scaled.size = scale_.Pixels(font.size);
  const std::vector<BYTE> coverage = textRasterizer_->Rasterize(rc, text, scaled, align);
  if (coverage.size() != static_cast<size_t>(width) * height) return;
  const POINT origin{rc.left, rc.top};
  // The outline stays one pixel wide at any DPI: it is there for contrast against the
  // background, which one physical pixel gives; a scaled band would be 1.25 or 1.5
  // pixels, which cannot be drawn crisply and rounds to a visibly heavier 2.
  if (outline) {
    BlendCoverage(target, DilateCoverage(coverage, width, height), width, height, origin, area,
                  *outline);
  }
  BlendCoverage(target, coverage, width, height, origin, area, argb);
}

void CPaintCore::SetFocusControl(CControlUI* control) {
  if (control == focus_) return;
  if (focus_) {
    TEventUI event;
    event.type = TEventUI::kKillFocus;
    focus_->DoEvent(event);
  }
  focus_ = control;
  if (focus_) {
    TEventUI event;
    event.type = TEventUI::kSetFocus;
    focus_->DoEvent(event);
  }
}

void CPaintCore::Paint(PixelBuffer& target, const RECT& client, const RECT& paintRect) {
  if (!root_) return;
  SetClientRect(client);
  EnsureLayout();
  if (firstLayout_) {
    firstLayout_ = false;
    SendNotify(root_.get(), L"windowinit");
    // The handler may have changed the tree; lay it out again before drawing.
    EnsureLayout();
    if (!root_) return;
  }
  root_->DoPaint(target, paintRect);
}

bool CPaintCore::RenderLayer(PixelBuffer& layer, const RECT& client) {
  layer.Resize(client.right - client.left, client.bottom - client.top);
  if (layeredImage_.empty()) return false;
  // The layered image follows the same rules as any other image description.
  const RECT all{0, 0, layer.Width(), layer.Height()};
  return DrawImageDescription(*this, layer, ParseImageDescription(layeredImage_), all, all);
}

CControlUI* CPaintCore::MouseDown(POINT pt) {
  mousePos_ = pt;
  CControlUI* control = FindControlAt(pt);
  if (!control) return nullptr;
  pressed_ = control;
  CaptureMouse(true);
  TEventUI event;
  event.type = TEventUI::kButtonDown;
  event.ptMouse = pt;
  control->DoEvent(event);
  return control;
}

void CPaintCore::MouseUp(POINT pt) {
  mousePos_ = pt;
  CControlUI* control = pressed_;
  pressed_ = nullptr;
  if (!control) return;
  CaptureMouse(false);
  TEventUI event;
  event.type = TEventUI::kButtonUp;
  event.ptMouse = pt;
  control->DoEvent(event);
}

void CPaintCore::MouseMove(POINT pt) {
  mousePos_ = pt;
  CControlUI* control = FindControlAt(pt);
  if (control != hover_) {
    TEventUI event;
    event.ptMouse = pt;
    if (hover_) {
      event.type = TEventUI::kMouseLeave;
      hover_->DoEvent(event);
    }
    hover_ = control;
    if (hover_) {
      event.type = TEventUI::kMouseEnter;
      hover_->DoEvent(event);
    }
  }
  TEventUI event;
  event.type = TEventUI::kMouseMove;
  event.ptMouse = pt;
  if (pressed_) {
    pressed_->DoEvent(event);
  } else if (control) {
    control->DoEvent(event);
  }
}

void CPaintCore::MouseLeave() {
  if (hover_ && !pressed_) {
    TEventUI event;
    event.type = TEventUI::kMouseLeave;
    event.ptMouse = mousePos_;
    hover_->DoEvent(event);
    hover_ = nullptr;
  }
}

bool CPaintCore::MoveFocus(bool forward) {
  if (!root_) return false;
  EnsureLayout();
  std::vector<CControlUI*> order;
  root_->ForEach([&order](CControlUI* control) {
    if (!control->IsKeyboardFocusable()) return;
    // A control inside a hidden container is hidden too.
    for (CControlUI* c = control; c; c = c->GetParent()) {
      if (!c->IsVisible()) return;
    }
    order.push_back(control);
  });
  if (order.empty()) return false;
  auto current = std::find(order.begin(), order.end(), focus_);
  size_t next = 0;
  if (current == order.end()) {
    next = forward ? 0 : order.size() - 1;
  } else {
    const size_t at = static_cast<size_t>(current - order.begin());
    next = forward ? (at + 1) % order.size() : (at + order.size() - 1) % order.size();
  }
  SetFocusControl(order[next]);
  return true;
}

bool CPaintCore::KeyDown(WPARAM key) {
  if (!focus_) return false;
  TEventUI event;
  event.type = TEventUI::kKeyDown;
  event.key = key;
  event.ptMouse = mousePos_;
  focus_->DoEvent(event);
  return true;
}

}  // namespace ui
