// Notification routing: message maps (most derived class first, named entries before
// catch-alls, base maps after), virtual-window pumps, and the asynchronous queue.
#include <gtest/gtest.h>

#include "test_support.h"
#include "ui/control.h"
#include "ui/notify.h"
#include "ui/paint_core.h"

namespace {

class BasePump : public ui::CNotifyPump {
 public:
  std::vector<std::string> calls;
  virtual void OnClick(ui::NotifyMsg&) { calls.push_back("base click"); }

 protected:
  const ui::NotifyMap* MessageMap() const override {
    // The click entry passes the whole message and calls the virtual OnClick, so a derived
    // override runs even through this base entry. The timer entry gets only wParam and lParam.
    static const ui::NotifyMapEntry entries[] = {
        {L"click", L"", ui::NotifyMapEntry::kRecord, nullptr,
         [](ui::CNotifyPump& p, ui::NotifyMsg& m) { static_cast<BasePump&>(p).OnClick(m); }},
        {L"timer", L"", ui::NotifyMapEntry::kParams,
         [](ui::CNotifyPump& p, WPARAM w, LPARAM l) {
           static_cast<BasePump&>(p).calls.push_back("timer " + std::to_string(w) + "," +
                                                     std::to_string(l));
         },
         nullptr},
    };
    // The parent map is CNotifyPump's, and the count of 2 must match the entries array.
    static const ui::NotifyMap map = {ui::CNotifyPump::MessageMap(), entries, 2};
    return &map;
  }
};

class DerivedPump : public BasePump {
 public:
  void OnClick(ui::NotifyMsg&) override { calls.push_back("derived click"); }

 protected:
  const ui::NotifyMap* MessageMap() const override {
    // The catch-all click comes before the named "ok" entry, yet the named one wins for a sender
    // called "ok".
    static const ui::NotifyMapEntry entries[] = {
        {L"click", L"", ui::NotifyMapEntry::kRecord, nullptr,
         [](ui::CNotifyPump& p, ui::NotifyMsg&) {
           static_cast<DerivedPump&>(p).calls.push_back("derived any");
         }},
        {L"click", L"ok", ui::NotifyMapEntry::kRecord, nullptr,
         [](ui::CNotifyPump& p, ui::NotifyMsg&) {
           static_cast<DerivedPump&>(p).calls.push_back("derived ok");
         }},
    };
    // Chaining to BasePump's map is what lets a timer message still find its handler.
    static const ui::NotifyMap map = {BasePump::MessageMap(), entries, 2};
    return &map;
  }
};

// The fixed wParam of 7 and lParam of 9 are what the timer handler prints as "timer 7,9".
ui::NotifyMsg Msg(const wchar_t* type, ui::CControlUI* sender) {
  ui::NotifyMsg msg;
  msg.sType = type;
  msg.pSender = sender;
  msg.wParam = 7;
  msg.lParam = 9;
  return msg;
}

TEST(MessageMap, RoutesByTypeAndNameThroughTheClassChain) {
  ui::CControlUI ok, other;
  ok.SetName(L"ok");
  other.SetName(L"other");
  struct Case {
    const wchar_t* type;
    ui::CControlUI* sender;
    const char* expected;  // empty: no handler
  };
  const Case cases[] = {
      {L"click", &ok, "derived ok"},      // the named entry beats the catch-all before it
      {L"click", &other, "derived any"},  // the catch-all of the most derived map
      {L"timer", &other, "timer 7,9"},    // found in the base map, parameters only
      {L"Click", &ok, ""},                // types are case-sensitive
      {L"windowinit", &ok, ""},
  };
  for (const Case& c : cases) {
    DerivedPump pump;
    ui::NotifyMsg msg = Msg(c.type, c.sender);
    // One handler runs per message, and the result says whether any entry matched.
    const bool found = pump.DispatchNotify(msg);
    EXPECT_EQ(found, c.expected[0] != 0) << c.expected;
    EXPECT_EQ(pump.calls,
              found ? std::vector<std::string>{c.expected} : std::vector<std::string>{});
  }
}

TEST(MessageMap, BaseEntryCallsTheOverride) {
  BasePump base;
  ui::CControlUI sender;
  ui::NotifyMsg msg = Msg(L"click", &sender);
  base.DispatchNotify(msg);
  EXPECT_EQ(base.calls, std::vector<std::string>{"base click"});
}

TEST(MessageMap, VirtualWindowNameGoesToItsPumpFirst) {
  DerivedPump outer;
  BasePump inner;
  outer.AddVirtualWnd(L"Shop", &inner);
  ui::CControlUI ok;
  ok.SetName(L"ok");
  ui::NotifyMsg msg = Msg(L"click", &ok);
  // A message naming a registered sub-pump goes to that pump first. Here it handles the click, so
  // the outer pump's own entries never run.
  msg.sVirtualWnd = L"shop";  // names of sub-pumps ignore letter case
  outer.DispatchNotify(msg);
  EXPECT_EQ(inner.calls, std::vector<std::string>{"base click"});
  EXPECT_TRUE(outer.calls.empty());
}

TEST(AsyncNotify, QueuedNotificationsCoalesceUnlessRepeatsAllowed) {
  ui::CPaintCore core;
  test_support::NotifyRecorder first, second;
  core.AddNotifyTarget(&first);
  core.AddNotifyTarget(&second);
  ui::CControlUI a, b;
  // Queued notifications with the same sender and type replace the pending one in its place, so
  // wParam 2 takes 1's slot. A different sender gets its own entry, and the final flag allows a
  // repeat entry. That leaves four queued, delivered to every target and then cleared.
  core.SendNotify(&a, L"itemclick", 1, 0, true, false);
  core.SendNotify(&a, L"itemclick", 2, 0, true, false);  // replaces the first in place
  core.SendNotify(&b, L"itemclick", 3, 0, true, false);
  core.SendNotify(&a, L"other", 4, 0, true, false);
  core.SendNotify(&a, L"other", 5, 0, true, true);  // repeats allowed: a second entry
  EXPECT_TRUE(first.received.empty());
  EXPECT_EQ(core.QueuedNotificationCount(), 4u);
  core.DeliverQueuedNotifications();
  std::vector<WPARAM> params;
  for (const auto& m : first.received) params.push_back(m.wParam);
  EXPECT_EQ(params, (std::vector<WPARAM>{2, 3, 4, 5}));
  EXPECT_EQ(second.received.size(), 4u);  // every target, in registration order
  EXPECT_EQ(core.QueuedNotificationCount(), 0u);
}

TEST(AsyncNotify, SynchronousNotificationsAreNeverCoalesced) {
  ui::CPaintCore core;
  test_support::NotifyRecorder recorder;
  core.AddNotifyTarget(&recorder);
  ui::CControlUI a;
  core.SendNotify(&a, L"click");
  core.SendNotify(&a, L"click");
  EXPECT_EQ(recorder.Count(L"click"), 2);
  // Registering a target twice is refused, and after removal it hears nothing.
  EXPECT_FALSE(core.AddNotifyTarget(&recorder));  // no double registration
  EXPECT_TRUE(core.RemoveNotifyTarget(&recorder));
  core.SendNotify(&a, L"click");
  EXPECT_EQ(recorder.Count(L"click"), 2);
}

// A window's notify target that writes what it hears into a shared log.
class LoggingTarget : public ui::INotifyUI {
 public:
  LoggingTarget(std::vector<std::wstring>& log, std::wstring name)
      : log_(log), name_(std::move(name)) {}
  void Notify(ui::NotifyMsg& msg) override { log_.push_back(name_ + L" " + msg.sType); }

 private:
  std::vector<std::wstring>& log_;
  std::wstring name_;
};

TEST(NotifyOrder, SendersOwnListenersHearFirstThenTheWindowsTargets) {
  for (const bool async : {false, true}) {
    ui::CPaintCore core;
    std::vector<std::wstring> log;
    LoggingTarget first(log, L"target1"), second(log, L"target2");
    core.AddNotifyTarget(&first);
    core.AddNotifyTarget(&second);
    ui::CControlUI sender, bystander;
    // The sender's listeners run in the order they were added, skipping removed ones, and then the
    // window's targets in registration order. A bystander's listeners never hear another control's
    // notification.
    sender.AddNotifyListener([&log](ui::NotifyMsg& m) { log.push_back(L"listener1 " + m.sType); });
    // AddNotifyListener returns an id that RemoveNotifyListener takes.
    const int removed = sender.AddNotifyListener(
        [&log](ui::NotifyMsg& m) { log.push_back(L"removed " + m.sType); });
    sender.AddNotifyListener([&log](ui::NotifyMsg& m) {
      log.push_back(L"listener2 " + m.sType);
      m.wParam = 42;  // what a listener changes, the window sees
    });
    sender.RemoveNotifyListener(removed);
    bystander.AddNotifyListener(
        [&log](ui::NotifyMsg& m) { log.push_back(L"bystander " + m.sType); });
    test_support::NotifyRecorder recorder;
    core.AddNotifyTarget(&recorder);

    core.SendNotify(&sender, L"click", 1, 0, async);
    if (async) {
      EXPECT_TRUE(log.empty()) << "queued notifications wait for their delivery";
      core.DeliverQueuedNotifications();
    }
    EXPECT_EQ(log, (std::vector<std::wstring>{L"listener1 click", L"listener2 click",
                                              L"target1 click", L"target2 click"}))
        << (async ? "queued" : "synchronous");
    ASSERT_EQ(recorder.received.size(), 1u);
    // The listener's wParam change is carried on to the targets, whether the notification was
    // queued or sent directly.
    EXPECT_EQ(recorder.received[0].wParam, 42u);
  }
}

}  // namespace
