/*
 * Hosts an OLE control inside a UI control. It creates the object by class id, through COM
 * registration or through a named DLL's DllGetClassObject, and activates it in place with a Site
 * that serves as its client site, in-place site and frame. Creation is tried when a host is set,
 * the class id changes, delayed creation is turned off, or the position is set; creating_ and
 * failed_ keep it from re-entering or retrying. On a layered paint window the object's parent is a
 * popup that follows the control through the manager's window followers. A pre-filter forwards
 * keys to the focused object, and ReleaseControl undoes all of this and detaches the site.
 */
#include "ui/activex.h"

#include <ocidl.h>

#include <utility>

#include "platform/ref_counted.h"
#include "ui/control_popup.h"
#include "ui/paint_manager.h"

namespace ui {

// The object's view of its container: client site, in-place site and frame in one COM
// object. It outlives the control when the object keeps a reference, so every call
// checks that the control is still there.
class CActiveXUI::Site : public platform::RefCounted,
                         public IOleClientSite,
                         public IOleInPlaceSite,
                         public IOleInPlaceFrame {
 public:
  explicit Site(CActiveXUI* owner) : owner_(owner) {}
  void Detach() { owner_ = nullptr; }
  bool IsInPlaceActive() const { return inPlaceActive_; }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
      *out = static_cast<IOleClientSite*>(this);
    } else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite) {
      *out = static_cast<IOleInPlaceSite*>(this);
    } else if (iid == IID_IOleInPlaceFrame || iid == IID_IOleInPlaceUIWindow) {
      *out = static_cast<IOleInPlaceFrame*>(this);
    } else if (owner_) {
      // Interfaces the site does not implement itself go to the owner; the early return skips the
      // AddRef below.
      return owner_->QuerySiteInterface(iid, out);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddReference(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseReference(); }

  // IOleClientSite
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetContainer(IOleContainer** out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow (shared by the in-place site and the frame)
  STDMETHODIMP GetWindow(HWND* out) override {
    // Fails once the site is detached or while there is no host window.
    if (!out) return E_POINTER;
    *out = owner_ ? owner_->GetHostWindow() : nullptr;
    return *out ? S_OK : E_FAIL;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  STDMETHODIMP CanInPlaceActivate() override { return owner_ ? S_OK : S_FALSE; }
  STDMETHODIMP OnInPlaceActivate() override {
    inPlaceActive_ = true;
    return S_OK;
  }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                LPRECT pos, LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
    // The frame is returned with a reference of its own, which the caller releases. There is no
    // separate document window. The position and the clip are the same object rectangle, which is
    // empty once the site is detached.
    if (!frame || !document || !pos || !clip) return E_POINTER;
    *frame = static_cast<IOleInPlaceFrame*>(this);
    AddRef();
    *document = nullptr;
    const RECT rc = owner_ ? owner_->ObjectRect() : RECT{0, 0, 0, 0};
    *pos = rc;
    *clip = rc;
    if (info) {
      info->fMDIApp = FALSE;
      info->hwndFrame = owner_ ? owner_->GetHostWindow() : nullptr;
      info->haccel = nullptr;
      info->cAccelEntries = 0;
    }
    return S_OK;
  }
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override {
    inPlaceActive_ = false;
    return S_OK;
  }
  STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
  STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
  STDMETHODIMP OnPosRectChange(LPCRECT rc) override {
    // The object asks to move. The site passes the rectangle straight back as both position and
    // clip, without moving the UI control itself.
    if (!rc || !owner_ || !owner_->object_) return S_OK;
    platform::ComPtr<IOleInPlaceObject> inPlace;
    if (SUCCEEDED(owner_->object_->QueryInterface(IID_IOleInPlaceObject, inPlace.ReceiveVoid()))) {
      inPlace->SetObjectRects(rc, rc);
    }
    return S_OK;
  }

  // IOleInPlaceUIWindow / IOleInPlaceFrame: the window has no toolbars, menus or
  // status bar to share.
  STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
  STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
  STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  STDMETHODIMP RemoveMenus(HMENU) override { return S_OK; }
  STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
  // S_FALSE means the frame did not handle the keystroke.
  STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

 private:
  // The destructor is private, so the site ends only through Release when its last reference goes.
  ~Site() override = default;

  // A raw pointer, cleared by Detach in ReleaseControl; every call checks it before use.
  CActiveXUI* owner_;
  bool inPlaceActive_ = false;
};

CActiveXUI::CActiveXUI() = default;

// The call is qualified so that this class's release runs, since any override in a derived class
// is already gone during destruction.
CActiveXUI::~CActiveXUI() { CActiveXUI::ReleaseControl(); }

void* CActiveXUI::GetInterface(const std::wstring& name) {
  return name == L"ActiveX" ? this : nullptr;
}

void CActiveXUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"clsid") {
    SetClassId(value);
  } else if (name == L"modulename") {
    SetModuleName(value);
  } else if (name == L"delaycreate") {
    // Only the exact text "true" delays creation; any other value, such as "1", clears the delay
    // and may create the object now.
    SetDelayCreate(value == L"true");
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

void CActiveXUI::SetManager(IControlHost* host, CControlUI* parent) {
  CControlUI::SetManager(host, parent);
  if (host && !delayCreate_ && !object_) CreateControl();
}

void CActiveXUI::SetDelayCreate(bool delay) {
  delayCreate_ = delay;
  if (!delay && host_ && !object_) CreateControl();
}

bool CActiveXUI::SetClassId(const std::wstring& text) {
  CLSID clsid = CLSID_NULL;
  HRESULT hr = E_FAIL;
  // Text starting with '{' is read as a CLSID string and anything else as a ProgID. Empty or
  // unknown text returns false and keeps the previous class id.
  if (!text.empty() && text[0] == L'{') {
    hr = ::CLSIDFromString(const_cast<LPOLESTR>(text.c_str()), &clsid);
  } else if (!text.empty()) {
    hr = ::CLSIDFromProgID(text.c_str(), &clsid);
  }
  if (FAILED(hr)) return false;
  SetClassId(clsid);
  return true;
}

void CActiveXUI::SetClassId(const CLSID& clsid) {
  clsid_ = clsid;
  // Clears an earlier failure so that the new id gets a creation attempt. An object already
  // created is kept.
  failed_ = false;
  if (!delayCreate_ && host_ && !object_) CreateControl();
}

HWND CActiveXUI::GetHostWindow() const {
  if (popup_ && popup_->Handle()) return popup_->Handle();
  // manager_ is set only while an object exists; before that the host is downcast to find the
  // paint window.
  CPaintManagerUI* manager = manager_ ? manager_ : dynamic_cast<CPaintManagerUI*>(host_);
  return manager ? manager->GetPaintWindow() : nullptr;
}

HWND CActiveXUI::GetPopupWindow() const { return popup_ ? popup_->Handle() : nullptr; }

RECT CActiveXUI::ObjectRect() const {
  const RECT& rc = GetPos();
  if (!popup_) return rc;
  // Inside the popup the object sits at the popup's origin: a control at (100,50)-(400,250) gives
  // (0,0,300,200).
  return RECT{0, 0, rc.right - rc.left, rc.bottom - rc.top};
}

void CActiveXUI::FollowPopup() {
  if (popup_) popup_->Follow(GetPos(), IsVisible());
}

void CActiveXUI::OnHostWindowChanged() { FollowPopup(); }

HWND CActiveXUI::GetObjectWindow() const {
  if (!object_) return nullptr;
  HWND hwnd = nullptr;
  platform::ComPtr<IOleWindow> window;
  if (SUCCEEDED(object_->QueryInterface(IID_IOleWindow, window.ReceiveVoid()))) {
    // The result is not checked: on failure hwnd stays null.
    window->GetWindow(&hwnd);
  }
  return hwnd;
}

HRESULT CActiveXUI::GetControl(REFIID iid, void** out) const {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!object_) return E_FAIL;
  return object_->QueryInterface(iid, out);
}

bool CActiveXUI::CreateObject(IOleObject** object) {
  *object = nullptr;
  if (moduleName_.empty()) {
    // With no module name, the object comes from COM registration, as an in-process or local
    // server.
    return SUCCEEDED(::CoCreateInstance(clsid_, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                        IID_IOleObject, reinterpret_cast<void**>(object)));
  }
  // Otherwise the module is loaded once, kept in module_, and its DllGetClassObject is asked
  // directly, with no registration involved.
  if (!module_) module_.Reset(::LoadLibraryW(moduleName_.c_str()));
  if (!module_) return false;
  using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, LPVOID*);
  auto getClassObject = reinterpret_cast<GetClassObjectFn>(
      reinterpret_cast<void*>(::GetProcAddress(module_.Get(), "DllGetClassObject")));
  if (!getClassObject) return false;
  platform::ComPtr<IClassFactory> factory;
  if (FAILED(getClassObject(clsid_, IID_IClassFactory, factory.ReceiveVoid()))) return false;
  return SUCCEEDED(
      factory->CreateInstance(nullptr, IID_IOleObject, reinterpret_cast<void**>(object)));
}

bool CActiveXUI::CreateControl() {
  if (object_) return true;
  // creating_ stops calls that re-enter during activation, such as SetPos, from starting a second
  // creation. failed_ stops every later SetPos from retrying.
  if (creating_ || failed_ || clsid_ == CLSID_NULL) return false;
  CPaintManagerUI* manager = dynamic_cast<CPaintManagerUI*>(host_);
  // The paint window is needed because it becomes the object's parent in DoVerb.
  if (!manager || !manager->GetPaintWindow()) return false;
  creating_ = true;
  platform::ComPtr<IOleObject> object;
  if (!CreateObject(object.Receive())) {
    creating_ = false;
    failed_ = true;
    return false;
  }
  // manager_ is set before the popup and the site are made, so that GetHostWindow and ObjectRect
  // can use it.
  manager_ = manager;
  if (manager->IsLayered()) {
    // Nothing but the layered bitmap is shown of a layered window: the object lives in
    // a popup over it. Should the system refuse the popup, the object still runs as a
    // child (drawn only where the system composes child windows).
    popup_ = std::make_unique<CControlPopupWnd>();
    if (popup_->CreateFor(manager->GetPaintWindow())) {
      manager->AddWindowFollower(this);
      FollowPopup();
    } else {
      popup_.reset();
    }
  }
  // Adopt takes the reference the new site starts with, without adding another.
  site_ = platform::ComPtr<Site>::Adopt(new Site(this));
  IOleClientSite* site = static_cast<IOleClientSite*>(site_.Get());

  // Some objects need their site before they can initialise (they read ambient
  // properties while loading); the others get it afterwards.
  DWORD misc = 0;
  object->GetMiscStatus(DVASPECT_CONTENT, &misc);
  const bool siteFirst = (misc & OLEMISC_SETCLIENTSITEFIRST) != 0;
  if (siteFirst) object->SetClientSite(site);
  platform::ComPtr<IPersistStreamInit> persist;
  if (SUCCEEDED(object->QueryInterface(IID_IPersistStreamInit, persist.ReceiveVoid()))) {
    persist->InitNew();
  }
  if (!siteFirst) object->SetClientSite(site);
  // object_ is set before DoVerb because the site's callbacks, such as OnPosRectChange, read
  // owner_->object_.
  object_ = std::move(object);

  RECT rc = ObjectRect();
  const HRESULT hr =
      object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, GetHostWindow(), &rc);
  // creating_ is cleared before the failure path. failed_ is set after ReleaseControl, so the
  // object is not retried until a new class id is set.
  creating_ = false;
  if (FAILED(hr)) {
    ReleaseControl();
    failed_ = true;
    return false;
  }
  // SW_SHOWNA shows the window without activating it.
  if (HWND window = GetObjectWindow()) ::ShowWindow(window, IsVisible() ? SW_SHOWNA : SW_HIDE);
  // Registering as a pre-filter is what routes key messages to FilterMessage.
  manager->AddPreFilter(this);
  if (host_) host_->SendNotify(this, L"showactivex");
  OnObjectCreated(manager);
  return true;
}

void CActiveXUI::ReleaseControl() {
  if (manager_) {
    // Both registrations are removed first, so that no forwarded key or popup move reaches an
    // object that is half released.
    manager_->RemovePreFilter(this);
    manager_->RemoveWindowFollower(this);
  }
  if (object_) {
    platform::ComPtr<IOleInPlaceObject> inPlace;
    if (SUCCEEDED(object_->QueryInterface(IID_IOleInPlaceObject, inPlace.ReceiveVoid()))) {
      // The object is deactivated, closed without saving and loses its client site before it is
      // released.
      inPlace->InPlaceDeactivate();
    }
    object_->Close(OLECLOSE_NOSAVE);
    object_->SetClientSite(nullptr);
    object_.Reset();
  }
  if (site_) {
    // Detach lets references the object still holds on the site see no owner and stop calling into
    // this control.
    site_->Detach();
    site_.Reset();
  }
  // The object's window is gone now; the popup that carried it goes too.
  popup_.reset();
  manager_ = nullptr;
  // The module stays loaded: the object's code may still run for references the
  // system keeps a little longer.
}

void CActiveXUI::SetPos(const RECT& rc) {
  CControlUI::SetPos(rc);
  // Setting the position retries a creation that has not yet run, unless an earlier attempt
  // failed.
  if (!object_ && host_ && !failed_) CreateControl();
  if (!object_) return;
  // The popup moves first so that the object's rectangles, which are relative to the popup, match
  // it.
  FollowPopup();
  platform::ComPtr<IOleInPlaceObject> inPlace;
  if (SUCCEEDED(object_->QueryInterface(IID_IOleInPlaceObject, inPlace.ReceiveVoid()))) {
    const RECT item = ObjectRect();
    inPlace->SetObjectRects(&item, &item);
  }
}

void CActiveXUI::SetVisible(bool visible) {
  CControlUI::SetVisible(visible);
  FollowPopup();
  if (HWND window = GetObjectWindow()) ::ShowWindow(window, visible ? SW_SHOWNA : SW_HIDE);
}

void CActiveXUI::DoEvent(TEventUI& event) {
  // On focus the object is UI-activated and its window takes the keyboard focus.
  if (event.type == TEventUI::kSetFocus && object_ && site_) {
    RECT rc = ObjectRect();
    object_->DoVerb(OLEIVERB_UIACTIVATE, nullptr, static_cast<IOleClientSite*>(site_.Get()), 0,
                    GetHostWindow(), &rc);
    if (HWND window = GetObjectWindow()) ::SetFocus(window);
  }
  CControlUI::DoEvent(event);
}

LRESULT CActiveXUI::FilterMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  // Only keyboard messages are forwarded, and only while this control has the focus. Setting
  // handled keeps the host from processing the message too, and the object window's answer is
  // returned.
  if (msg < WM_KEYFIRST || msg > WM_KEYLAST || !object_ || !host_) return 0;
  if (host_->GetFocusControl() != this) return 0;
  HWND window = GetObjectWindow();
  if (!window) return 0;
  handled = true;
  return ::SendMessageW(window, msg, wParam, lParam);
}

}  // namespace ui
