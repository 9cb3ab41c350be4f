// Control behaviour the launcher relies on: float placement, progress fill, image
// descriptions, label alignment and button clicks.
#include <gtest/gtest.h>

#include <cstdint>

#include "test_support.h"
#include "ui/container.h"
#include "ui/label.h"
#include "ui/skin_builder.h"

namespace {

using test_support::NotifyRecorder;

// RECT has no equality operator, so the four edges are compared one by one.
bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Builds `markup` on a fresh paint core and lays it out in a `width` x `height` client.
class Window {
 public:
  // Registers the recorder before any input reaches the core and paints once, so positions and
  // pixels can be read straight after construction.
  Window(const std::wstring& markup, int width, int height) {
    ui::CSkinBuilder builder;
    ui::CControlUI* root = builder.Create(markup, nullptr, &core);
    EXPECT_NE(root, nullptr);
    core.AttachRoot(root);
    core.AddNotifyTarget(&recorder);
    buffer.Resize(width, height);
    Paint();
  }
  // Clearing the whole client first keeps earlier frames out of the pixel comparisons.
  void Paint() {
    RECT client{0, 0, buffer.Width(), buffer.Height()};
    buffer.Clear(client);
    core.Paint(buffer, client, client);
  }
  ui::CControlUI* Find(const wchar_t* name) { return core.FindControlByName(name); }

  ui::CPaintCore core;
  NotifyRecorder recorder;
  ui::PixelBuffer buffer;
};

// A control "c" with the given float and pos inside a floating container at
// 100,50 - 500,250 (400 x 200).
std::wstring FloatingControl(const wchar_t* floatValue, const wchar_t* pos) {
  return std::wstring(
             L"<Window><Container><Container pos=\"100,50,500,250\" float=\"true\">"
             L"<Control name=\"c\" float=\"") +
         floatValue + L"\" pos=\"" + pos + L"\"/></Container></Container></Window>";
}

TEST(FloatPlacement, PosOffsetsAndRelativeAnchors) {
  struct Case {
    const wchar_t* floatValue;
    const wchar_t* pos;
    RECT expected;  // parent is the inner container at 100,50 - 500,250 (400 x 200)
  };
  // Each edge is the parent's edge plus anchor times the parent's size, plus the pos offset.
  // Centred: left 100 + 0.5 × 400 − 10 = 290, top 50 + 0.5 × 200 − 5 = 145. "true" acts as anchors
  // of 0, so pos is a plain offset: 100 + 10 = 110.
  const Case cases[] = {
      {L"true", L"10,20,110,60", {110, 70, 210, 110}},
      {L"0.5,0.5,0.5,0.5", L"-10,-5,10,5", {290, 145, 310, 155}},  // centred
      {L"0,0,1,1", L"0,0,0,0", {100, 50, 500, 250}},               // stretched
      {L"0.25,0,0.75,0", L"0,0,0,30", {200, 50, 400, 80}},
      {L"1,1,1,1", L"-20,-20,0,0", {480, 230, 500, 250}},  // bottom-right corner
  };
  for (const Case& c : cases) {
    Window window(FloatingControl(c.floatValue, c.pos), 800, 400);
    EXPECT_TRUE(SameRect(window.Find(L"c")->GetPos(), c.expected)) << c.floatValue << " " << c.pos;
  }
}

// Skins may give anchors and positions of any size: the placement stays within the
// coordinate range instead of overflowing, an anchor that is not a number counts as 0,
// and the anchor share is still truncated toward zero before the offset is added.
TEST(FloatPlacement, ExtremeAnchorsAndPositionsStayInTheCoordinateRange) {
  struct Case {
    const wchar_t* floatValue;
    const wchar_t* pos;
    RECT expected;  // parent is the inner container at 100,50 - 500,250 (400 x 200)
  };
  // 1e30 × 400 clamps to INT32_MAX and −1e30 × 400 to INT32_MIN. "nan" counts as 0, and −0.001 ×
  // 400 = −0.4 truncates to 0, so the offsets alone give 110,70.
  const Case cases[] = {
      {L"1e30,0,1e30,0", L"0,0,0,0", {INT32_MAX, 50, INT32_MAX, 50}},
      {L"-1e30,0,1,1", L"0,0,0,0", {INT32_MIN, 50, 500, 250}},
      {L"nan,nan,nan,nan", L"10,20,110,60", {110, 70, 210, 110}},
      {L"-0.001,0,0,0", L"10,20,110,60", {110, 70, 210, 110}},
      {L"true", L"-2147483648,0,2147483647,10", {INT32_MIN + 100, 50, 99, 60}},
  };
  for (const Case& c : cases) {
    Window window(FloatingControl(c.floatValue, c.pos), 800, 400);
    const RECT got = window.Find(L"c")->GetPos();
    EXPECT_TRUE(SameRect(got, c.expected))
        << c.floatValue << " " << c.pos << " gave " << got.left << "," << got.top << ","
        << got.right << "," << got.bottom;
  }
}

TEST(FloatPlacement, NonFloatChildrenFillTheContainerOrStackVertically) {
  Window window(
      L"<Window><Container><Container name=\"a\"/>"
      L"<VerticalLayout name=\"v\" inset=\"10,10,10,10\"><Control name=\"top\" pos=\"0,0,0,30\"/>"
      L"<Control name=\"rest\"/><Control name=\"rest2\"/></VerticalLayout></Container></Window>",
      200, 100);
  // A non-float child fills its Container: "a" gets the whole 200 x 100 client, and so does the
  // layout, whose inset leaves 10..190 by 10..90.
  EXPECT_TRUE(SameRect(window.Find(L"a")->GetPos(), RECT{0, 0, 200, 100}));
  EXPECT_TRUE(SameRect(window.Find(L"top")->GetPos(), RECT{10, 10, 190, 40}));
  // The fixed 30-pixel "top" takes 10..40; the remaining 50 pixels split evenly between the two
  // unsized controls, 25 each.
  EXPECT_TRUE(SameRect(window.Find(L"rest")->GetPos(), RECT{10, 40, 190, 65}));
  EXPECT_TRUE(SameRect(window.Find(L"rest2")->GetPos(), RECT{10, 65, 190, 90}));
}

TEST(Progress, FillWidthAndClamping) {
  struct Case {
    int min, max, value;
    bool horizontal;
    RECT fill;  // control at 0,0 - 521,8
  };
  // The fill is width × (value − min) / (max − min) after clamping the value. 521 × 50 / 100 =
  // 260.5 truncates to 260; 150 clamps to 100 and fills 521; −5 clamps to 0. A vertical bar fills
  // upward: 8 × 25 / 100 = 2, so its top is 6.
  const Case cases[] = {
      {0, 100, 0, true, {0, 0, 0, 8}},     {0, 100, 50, true, {0, 0, 260, 8}},
      {0, 100, 150, true, {0, 0, 521, 8}}, {0, 100, -5, true, {0, 0, 0, 8}},
      {10, 10, 10, true, {0, 0, 0, 8}},     // maximum raised to minimum + 1
      {0, 100, 25, false, {0, 6, 521, 8}},  // vertical: from the bottom
      {0, 3, 1, true, {0, 0, 173, 8}},      // integer division
  };
  for (const Case& c : cases) {
    Window window(
        L"<Window><Container><Progress name=\"p\" float=\"true\" pos=\"0,0,521,8\"/>"
        L"</Container></Window>",
        521, 8);
    auto* progress = dynamic_cast<ui::CProgressUI*>(window.Find(L"p"));
    ASSERT_NE(progress, nullptr);
    progress->SetMinimum(c.min);
    progress->SetMaximum(c.max);
    if (!c.horizontal) progress->SetAttribute(L"hor", L"false");
    progress->SetValue(c.value);
    EXPECT_TRUE(SameRect(progress->FillRect(), c.fill))
        << c.min << ".." << c.max << " value " << c.value << " -> right "
        << progress->FillRect().right << " top " << progress->FillRect().top;
    // The stored value is clamped too, not just the drawn fill.
    EXPECT_GE(progress->GetValue(), c.min);
  }
}

TEST(Progress, PaintsFillImageOverTrackUpToTheValue) {
  ui::CPaintCore::SetResourcePath(test_support::SkinDir());
  Window window(
      L"<Window><Container><Progress name=\"p\" float=\"true\" pos=\"0,0,521,7\" "
      L"foreimage=\"file='progress_fore.png'\" bkimage=\"file='progress_bg.png'\"/>"
      L"</Container></Window>",
      521, 7);
  // A snapshot of the painted track before any value is set, to find which columns the fill
  // changes.
  const ui::PixelBuffer empty = window.buffer;
  auto* progress = dynamic_cast<ui::CProgressUI*>(window.Find(L"p"));
  progress->SetValue(50);
  window.Paint();
  // Row 3 is sampled. The rightmost changed column must fall in 250..259, leaving some slack at
  // the fill's right end, and every column from 260 on must be untouched.
  int changedRight = -1;
  for (int x = 0; x < 521; ++x) {
    if (window.buffer.At(x, 3) != empty.At(x, 3)) changedRight = x;
  }
  // The fill covers the left 260 pixels and nothing beyond them.
  EXPECT_GE(changedRight, 250);
  EXPECT_LT(changedRight, 260);
  for (int x = 260; x < 521; ++x) ASSERT_EQ(window.buffer.At(x, 3), empty.At(x, 3)) << x;
}

TEST(Images, BareNameAndFileKeyDrawTheSame) {
  ui::CPaintCore::SetResourcePath(test_support::SkinDir());
  // bkimage takes a bare file name the same way as file='...'.
  Window bare(L"<Window><Container bkimage=\"facebook.png\"/></Window>", 207, 49);
  Window keyed(L"<Window><Container bkimage=\"file='facebook.png'\"/></Window>", 207, 49);
  ASSERT_EQ(bare.buffer.Width(), keyed.buffer.Width());
  bool anyOpaque = false;
  for (int y = 0; y < 49; ++y) {
    for (int x = 0; x < 207; ++x) {
      ASSERT_EQ(bare.buffer.At(x, y), keyed.buffer.At(x, y));
      // Without at least one opaque pixel, the equality would also pass if neither image loaded;
      // alpha is the top byte.
      anyOpaque |= (bare.buffer.At(x, y) >> 24) == 0xFF;
    }
  }
  EXPECT_TRUE(anyOpaque);
}

TEST(Images, MissingImageDrawsNothing) {
  // A missing file raises nothing and leaves the cleared buffer all zero.
  Window window(L"<Window><Container bkimage=\"file='nothing.png'\"/></Window>", 10, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(window.buffer.At(x, y), 0u);
}

TEST(Label, AlignSubstringsLaterMatchWins) {
  struct Case {
    const wchar_t* value;
    ui::TextAlign expected;
  };
  // Alignment keywords are looked for as substrings in a fixed order, left, center, right, and the
  // last one found wins wherever it stands. "right left" gives right and "leftcenter" gives
  // center, while "middle" holds none and keeps the left default.
  const Case cases[] = {
      {L"right", ui::TextAlign::kRight},      {L"center", ui::TextAlign::kCenter},
      {L"left", ui::TextAlign::kLeft},        {L"leftcenter", ui::TextAlign::kCenter},
      {L"right left", ui::TextAlign::kRight}, {L"middle", ui::TextAlign::kLeft}};
  for (const Case& c : cases) {
    ui::CLabelUI label;
    label.SetAttribute(L"align", c.value);
    EXPECT_EQ(label.GetTextAlign(), c.expected) << c.value;
  }
}

class ButtonTest : public ::testing::Test {
 protected:
  ButtonTest()
      : window_(
            L"<Window><Container><Button name=\"b\" float=\"true\" pos=\"10,10,60,40\"/>"
            L"</Container></Window>",
            100, 100) {}
  Window window_;
};

TEST_F(ButtonTest, PressAndReleaseInsideClicksEveryTime) {
  // Two separate press-release pairs give two clicks; the click carries the release point, 30,30,
  // not the press point.
  for (int i = 0; i < 2; ++i) {
    window_.core.MouseDown(POINT{20, 20});
    window_.core.MouseUp(POINT{30, 30});
  }
  ASSERT_EQ(window_.recorder.Count(L"click"), 2);  // never coalesced
  EXPECT_EQ(window_.recorder.received.back().pSender, window_.Find(L"b"));
  EXPECT_EQ(window_.recorder.received.back().ptMouse.x, 30);
}

TEST_F(ButtonTest, NoClickWhenReleasedOutsideOrDisabledOrPressedElsewhere) {
  // Three cases: pressed inside and released outside, pressed outside and released inside, and
  // both inside on a disabled button. None of them clicks.
  window_.core.MouseDown(POINT{20, 20});
  window_.core.MouseMove(POINT{80, 80});
  window_.core.MouseUp(POINT{80, 80});
  window_.core.MouseDown(POINT{80, 80});
  window_.core.MouseUp(POINT{20, 20});
  window_.Find(L"b")->SetEnabled(false);
  window_.core.MouseDown(POINT{20, 20});
  window_.core.MouseUp(POINT{20, 20});
  EXPECT_EQ(window_.recorder.Count(L"click"), 0);
}

TEST_F(ButtonTest, SpaceOrEnterWithFocusClicks) {
  window_.core.MouseDown(POINT{20, 20});  // takes the focus
  // Released outside, so no click, yet the focus stays on the button.
  window_.core.MouseUp(POINT{90, 90});
  EXPECT_EQ(window_.core.GetFocusControl(), window_.Find(L"b"));
  // Space (0x20) and Enter (0x0D) each click; 0x41, the A key, does not, hence 2.
  window_.core.KeyDown(0x20);
  window_.core.KeyDown(0x0D);
  window_.core.KeyDown(0x41);
  EXPECT_EQ(window_.recorder.Count(L"click"), 2);
}

TEST(KeyboardFocus, TabOrderIsDocumentOrderOfButtonsThatTakeKeys) {
  // Tab skips the label, the hidden, disabled and keyboard="false" buttons, and the button inside
  // the invisible container. It does reach "b" inside a visible nested container, giving a, b, c.
  Window window(
      L"<Window><Container>"
      L"<Button name=\"a\" float=\"true\" pos=\"0,0,10,10\"/>"
      L"<Label name=\"label\" float=\"true\" pos=\"0,10,10,20\"/>"
      L"<Button name=\"hidden\" visible=\"false\" float=\"true\" pos=\"0,20,10,30\"/>"
      L"<Button name=\"disabled\" enabled=\"false\" float=\"true\" pos=\"0,30,10,40\"/>"
      L"<Button name=\"nokeys\" keyboard=\"false\" float=\"true\" pos=\"0,40,10,50\"/>"
      L"<Container visible=\"false\"><Button name=\"inhidden\"/></Container>"
      L"<Container><Button name=\"b\" float=\"true\" pos=\"20,0,30,10\"/></Container>"
      L"<Button name=\"c\" float=\"true\" pos=\"40,0,50,10\"/>"
      L"</Container></Window>",
      100, 100);
  auto focus = [&window] {
    ui::CControlUI* f = window.core.GetFocusControl();
    return f ? f->GetName() : std::wstring(L"(none)");
  };
  struct Step {
    bool forward;
    const wchar_t* focused;
  };
  const Step steps[] = {{true, L"a"},  {true, L"b"},  {true, L"c"}, {true, L"a"},  // wraps
                        {false, L"c"}, {false, L"b"}, {false, L"a"}};
  for (const Step& step : steps) {
    EXPECT_TRUE(window.core.MoveFocus(step.forward));
    EXPECT_EQ(focus(), step.focused) << (step.forward ? "Tab" : "Shift+Tab");
  }
  // From no focus, Shift+Tab starts at the end.
  window.core.SetFocusControl(nullptr);
  window.core.MoveFocus(false);
  EXPECT_EQ(focus(), L"c");
  // Enter on the button Tab reached clicks it; a button without keys ignores them.
  window.core.KeyDown(0x0D);
  // A button with keyboard="false" can still take the focus this way but ignores Enter and Space,
  // so only the click on "c" is counted.
  window.core.SetFocusControl(window.Find(L"nokeys"));
  window.core.KeyDown(0x0D);
  window.core.KeyDown(0x20);
  ASSERT_EQ(window.recorder.Count(L"click"), 1);
  EXPECT_EQ(window.recorder.received.back().pSender, window.Find(L"c"));

  // With no control that takes keys, MoveFocus reports false and leaves no focus.
  Window noButtons(L"<Window><Container><Label name=\"l\"/></Container></Window>", 10, 10);
  EXPECT_FALSE(noButtons.core.MoveFocus(true));
  EXPECT_EQ(noButtons.core.GetFocusControl(), nullptr);
}

TEST_F(ButtonTest, HitTestFindsTopmostControl) {
  // The hit test returns the button rather than its container; once the button is hidden, the same
  // point falls through to the container.
  EXPECT_EQ(window_.core.FindControlAt(POINT{20, 20})->ClassTag(), L"Button");
  EXPECT_EQ(window_.core.FindControlAt(POINT{80, 80})->ClassTag(), L"Container");
  window_.Find(L"b")->SetVisible(false);
  EXPECT_EQ(window_.core.FindControlAt(POINT{20, 20})->ClassTag(), L"Container");
}

}  // namespace
