/*
 * Routes a notification to a handler. Sub-pumps registered under the message's virtual-window name
 * (compared case-insensitively) get it first. Otherwise it walks the message maps from the most
 * derived class through each base link. Within one map, an entry naming the sender wins over the
 * first catch-all entry of that type, and a match in a derived map ends the search before any base
 * map is tried.
 */
#include "ui/text_compare.h"
#include "ui/notify.h"

#include "ui/control.h"

namespace ui {
namespace {

// The base pump's map has no entries and no base, so a plain pump only reaches its virtual
// windows.
const NotifyMap kEmptyMap = {nullptr, nullptr, 0};

void Call(const NotifyMapEntry& entry, CNotifyPump& pump, NotifyMsg& msg) {
  if (entry.kind == NotifyMapEntry::kParams) {
    // A null handler is skipped, yet DispatchNotify still reports the message as handled.
    if (entry.onParams) entry.onParams(pump, msg.wParam, msg.lParam);
  } else if (entry.onRecord) {
    entry.onRecord(pump, msg);
  }
}

}  // namespace

const NotifyMap* CNotifyPump::MessageMap() const { return &kEmptyMap; }

bool CNotifyPump::AddVirtualWnd(const std::wstring& name, CNotifyPump* pump) {
  // A name already registered keeps its first pump; the call then returns false.
  return virtualWnds_.emplace(name, pump).second;
}

bool CNotifyPump::RemoveVirtualWnd(const std::wstring& name) {
  return virtualWnds_.erase(name) > 0;
}

bool CNotifyPump::DispatchNotify(NotifyMsg& msg) {
  if (!msg.sVirtualWnd.empty()) {
    for (auto& entry : virtualWnds_) {
      if (EqualsNoCase(entry.first, msg.sVirtualWnd) && entry.second) {
        // A sub-pump that finds no entry lets the search go on to other sub-pumps and then this
        // pump's own maps.
        if (entry.second->DispatchNotify(msg)) return true;
      }
    }
  }
  const std::wstring senderName = msg.pSender ? msg.pSender->GetName() : std::wstring();
  for (const NotifyMap* map = MessageMap(); map; map = map->base) {
    // An entry for the sender's own name wins over a catch-all entry of the same type.
    const NotifyMapEntry* fallback = nullptr;
    for (std::size_t i = 0; i < map->count; ++i) {
      const NotifyMapEntry& entry = map->entries[i];
      if (msg.sType != entry.type) continue;
      const std::wstring name = entry.controlName ? entry.controlName : L"";
      if (!name.empty() && name == senderName) {
        Call(entry, *this, msg);
        return true;
      }
      if (name.empty() && !fallback) fallback = &entry;
    }
    if (fallback) {
      Call(*fallback, *this, msg);
      return true;
    }
  }
  return false;
}

}  // namespace ui
