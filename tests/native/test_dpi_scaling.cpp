// DPI scaling of the portable toolkit: skin units (96 per inch) become pixels of the
// window's DPI in layout, window attributes, insets, text padding and font sizes; a DPI
// change lays the tree out again. Images at a DPI are in test_image_rules.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "test_support.h"
#include "ui/dpi_scale.h"
#include "ui/paint_core.h"
#include "ui/skin_builder.h"

namespace {

std::string Str(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}
std::string Str(const SIZE& s) { return std::to_string(s.cx) + "x" + std::to_string(s.cy); }

TEST(DpiScale, RoundsHalvesAwayFromZeroAndClampsToInt32) {
  struct Case {
    int dpi, units, pixels;
  };
  const Case cases[] = {
      {96, 1280, 1280},
      {96, -7, -7},
      {96, INT32_MIN, INT32_MIN},
      {0, 13, 13},
      {-144, 13, 13},  // no DPI known: unscaled
      {144, 1, 2},
      {144, -1, -2},  // 1.5 and -1.5: away from zero
      {144, 3, 5},
      {144, -3, -5},
      {144, 2, 3},
      {120, 1, 1},
      {120, 2, 3},
      {120, -2, -3},
      {120, 3, 4},
      {72, 1, 1},
      {72, 2, 2},
      {72, -2, -2},  // 0.75, 1.5, -1.5
      {48, 1, 1},
      {48, -1, -1},
      {1, 47, 0},
      {1, 48, 1},
      {192, INT32_MAX, INT32_MAX},
      {192, INT32_MIN, INT32_MIN},
      {144, 1431655765, INT32_MAX},   // 2147483647.5 rounds past the range
      {144, -1431655765, INT32_MIN},  // -2147483647.5 rounds onto its end
      {48, INT32_MIN, -1073741824},
      {INT32_MAX, INT32_MAX, INT32_MAX},
      {INT32_MAX, INT32_MIN, INT32_MIN},
      {INT32_MAX, 1, 22369621},  // 2147483647 / 96 = 22369621.3
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::DpiScale(c.dpi).Pixels(c.units), c.pixels) << c.units << " units at " << c.dpi;
  }
}

TEST(DpiScale, DpiIdentityAndRectangles) {
  struct Case {
    int given, dpi;
    bool identity;
  };
  const Case cases[] = {{96, 96, true},        {0, 96, true},   {-1, 96, true},
                        {INT32_MIN, 96, true}, {97, 97, false}, {144, 144, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(ui::DpiScale(c.given).Dpi(), c.dpi) << c.given;
    EXPECT_EQ(ui::DpiScale(c.given).IsIdentity(), c.identity) << c.given;
  }
  EXPECT_EQ(ui::DpiScale().Dpi(), 96);
  const ui::DpiScale scale(144);
  EXPECT_EQ(Str(scale.Pixels(RECT{1, -1, 3, 0})), Str(RECT{2, -2, 5, 0}));
  EXPECT_EQ(Str(scale.Pixels(SIZE{1280, 720})), Str(SIZE{1920, 1080}));
}

// Creates the browser host element of the login skin as a plain control.
class BrowserFactory : public ui::IDialogBuilderCallback {
 public:
  ui::CControlUI* CreateCustomControl(const std::wstring& name) override {
    return name == L"WebBrowserEx" ? new ui::CControlUI : nullptr;
  }
};

// A paint core that remembers what the window system would hear.
class RecordingCore : public ui::CPaintCore {
 public:
  std::vector<RECT> invalidated;
  std::vector<SIZE> initSizes;

 protected:
  void OnInvalidate(const RECT& rc) override { invalidated.push_back(rc); }
  void OnInitSize(SIZE size) override { initSizes.push_back(size); }
};

// Builds `skin` at `dpi` (set before the skin, as a window does) and paints it once in a
// client of the skin's window size at that DPI.
class DpiWindow {
 public:
  DpiWindow(const std::wstring& skin, int dpi, ui::ITextRasterizer* text = nullptr) {
    ui::CPaintCore::SetResourcePath(test_support::SkinDir());
    core.SetDpi(dpi);
    if (text) core.SetTextRasterizer(text);
    ui::CSkinBuilder builder;
    ui::CControlUI* root = builder.Create(skin, &factory_, &core);
    EXPECT_NE(root, nullptr) << builder.GetMarkup().GetLastErrorMessage();
    core.AttachRoot(root);
    const SIZE size = core.GetInitSize();
    buffer.Resize(size.cx, size.cy);
    const RECT client{0, 0, size.cx, size.cy};
    core.Paint(buffer, client, client);
  }
  RECT Pos(const wchar_t* name) {
    ui::CControlUI* control = core.FindControlByName(name);
    EXPECT_NE(control, nullptr) << name;
    return control ? control->GetPos() : RECT{};
  }

  RecordingCore core;
  ui::PixelBuffer buffer;

 private:
  BrowserFactory factory_;
};

TEST(DpiLayout, LoginSkinAtEveryDpi) {
  // login.xml: size 1280,720, caption 0,0,0,100, min and max 1280,720; "pos" offsets and
  // sizes: minbtn 1135,25 50x50, closebtn 1185,20 60x60, browser 62,120 530x548.
  struct Case {
    int dpi;
    SIZE size;
    LONG captionBottom;
    RECT minbtn, closebtn, browser;
  };
  const Case cases[] = {
      {96, {1280, 720}, 100, {1135, 25, 1185, 75}, {1185, 20, 1245, 80}, {62, 120, 592, 668}},
      {120, {1600, 900}, 125, {1419, 31, 1482, 94}, {1481, 25, 1556, 100}, {78, 150, 741, 835}},
      {144, {1920, 1080}, 150, {1703, 38, 1778, 113}, {1778, 30, 1868, 120}, {93, 180, 888, 1002}},
      {192,
       {2560, 1440},
       200,
       {2270, 50, 2370, 150},
       {2370, 40, 2490, 160},
       {124, 240, 1184, 1336}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dpi) + " DPI");
    DpiWindow window(L"login.xml", c.dpi);
    EXPECT_EQ(window.core.GetDpi(), c.dpi);
    EXPECT_EQ(Str(window.core.GetInitSize()), Str(c.size));
    EXPECT_EQ(Str(window.core.GetMinInfo()), Str(c.size));
    EXPECT_EQ(Str(window.core.GetMaxInfo()), Str(c.size));
    EXPECT_EQ(Str(window.core.GetCaptionRect()), Str(RECT{0, 0, 0, c.captionBottom}));
    ASSERT_EQ(window.core.initSizes.size(), 1u);  // the window is sized in pixels
    EXPECT_EQ(Str(window.core.initSizes[0]), Str(c.size));
    EXPECT_EQ(Str(window.Pos(L"minbtn")), Str(c.minbtn));
    EXPECT_EQ(Str(window.Pos(L"closebtn")), Str(c.closebtn));
    EXPECT_EQ(Str(window.Pos(L"browser")), Str(c.browser));
    // Hit tests are in the same pixels: the close button's centre finds it.
    const RECT& b = c.closebtn;
    EXPECT_EQ(window.core.FindControlAt(POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2}),
              window.core.FindControlByName(L"closebtn"));
  }
}

TEST(DpiLayout, WindowAttributesScaleAndZeroStaysZero) {
  const wchar_t* skin =
      L"<Window size=\"300,200\" caption=\"0,0,0,30\" sizebox=\"4,4,6,6\" roundcorner=\"5,3\" "
      L"mininfo=\"0,150\" maxinfo=\"401,0\"><Container/></Window>";
  struct Case {
    int dpi;
    SIZE size;
    RECT caption, sizeBox;
    SIZE roundCorner, minInfo, maxInfo;
  };
  const Case cases[] = {
      {96, {300, 200}, {0, 0, 0, 30}, {4, 4, 6, 6}, {5, 3}, {0, 150}, {401, 0}},
      {120, {375, 250}, {0, 0, 0, 38}, {5, 5, 8, 8}, {6, 4}, {0, 188}, {501, 0}},
      {144, {450, 300}, {0, 0, 0, 45}, {6, 6, 9, 9}, {8, 5}, {0, 225}, {602, 0}},
      {192, {600, 400}, {0, 0, 0, 60}, {8, 8, 12, 12}, {10, 6}, {0, 300}, {802, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dpi) + " DPI");
    DpiWindow window(skin, c.dpi);
    EXPECT_EQ(Str(window.core.GetInitSize()), Str(c.size));
    EXPECT_EQ(Str(window.core.GetCaptionRect()), Str(c.caption));
    EXPECT_EQ(Str(window.core.GetSizeBox()), Str(c.sizeBox));
    EXPECT_EQ(Str(window.core.GetRoundCorner()), Str(c.roundCorner));
    EXPECT_EQ(Str(window.core.GetMinInfo()), Str(c.minInfo));
    EXPECT_EQ(Str(window.core.GetMaxInfo()), Str(c.maxInfo));
  }
}

TEST(DpiLayout, ChangingTheDpiRelaysOutAndRepaintsTheWholeClient) {
  DpiWindow window(L"login.xml", 96);
  const RECT client{0, 0, 1280, 720};
  ui::CControlUI* browser = window.core.FindControlByName(L"browser");
  ASSERT_NE(browser, nullptr);
  // 70,125 is inside the browser at 96 DPI (62,120 - 592,668), outside it at 144.
  EXPECT_EQ(window.core.FindControlAt(POINT{70, 125}), browser);

  struct Step {
    int dpi;
    bool changes;
    RECT browser;
  };
  const Step steps[] = {
      {144, true, {93, 180, 888, 1002}},
      {144, false, {93, 180, 888, 1002}},  // the same DPI again: nothing to do
      {0, true, {62, 120, 592, 668}},      // unknown: back to 96
      {96, false, {62, 120, 592, 668}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.dpi) + " DPI");
    window.core.invalidated.clear();
    window.core.SetDpi(step.dpi);
    // Before any layout: the whole client area, once, and only on a change.
    ASSERT_EQ(window.core.invalidated.size(), step.changes ? 1u : 0u);
    if (step.changes) {
      EXPECT_EQ(Str(window.core.invalidated[0]), Str(client));
    }
    // A hit test lays the tree out first, in the same client (the window has not been
    // resized yet).
    const bool inBrowser = ui::PointInRect(step.browser, POINT{70, 125});
    EXPECT_EQ(window.core.FindControlAt(POINT{70, 125}) == browser, inBrowser);
    EXPECT_EQ(Str(browser->GetPos()), Str(step.browser));
  }
}

TEST(DpiLayout, InsetsAndFixedHeightsScale) {
  // A vertical layout with insets 10,6,10,6: a fixed 30-unit row, then the rest.
  const wchar_t* skin =
      L"<Window size=\"200,100\"><VerticalLayout inset=\"10,6,10,6\"><Control name=\"top\" "
      L"pos=\"0,0,0,30\"/><Control name=\"rest\"/></VerticalLayout></Window>";
  struct Case {
    int dpi;
    RECT top, rest;
  };
  const Case cases[] = {
      {96, {10, 6, 190, 36}, {10, 36, 190, 94}},
      {144, {15, 9, 285, 54}, {15, 54, 285, 141}},
      {192, {20, 12, 380, 72}, {20, 72, 380, 188}},
  };
  for (const Case& c : cases) {
    DpiWindow window(skin, c.dpi);
    EXPECT_EQ(Str(window.Pos(L"top")), Str(c.top)) << c.dpi;
    EXPECT_EQ(Str(window.Pos(L"rest")), Str(c.rest)) << c.dpi;
  }
}

TEST(DpiText, FontSizeAndTextPaddingReachTheRasterizerInPixels) {
  // Label at 10,4 (100 x 20) with text padding 2,1,3,1 in a 12-unit font; the main skin's
  // "11.4" font reads as 11 units.
  const wchar_t* skin =
      L"<Window size=\"200,40\"><Font id=\"1\" name=\"f\" size=\"12\"/><Container><Label "
      L"float=\"true\" pos=\"10,4,110,24\" font=\"1\" textpadding=\"2,1,3,1\" text=\"x\"/>"
      L"</Container></Window>";
  struct Case {
    const wchar_t* skin;
    int dpi, size;
    RECT rc;
  };
  const Case cases[] = {
      {skin, 96, 12, {12, 5, 107, 23}},
      {skin, 120, 15, {16, 6, 134, 29}},  // label 13,5 - 138,30; padding 3,1,4,1
      {skin, 144, 18, {18, 8, 160, 34}},  // label 15,6 - 165,36; padding 3,2,5,2
      {skin, 192, 24, {24, 10, 214, 46}},
      {L"skin.xml", 96, 11, {485, 373, 656, 385}},
      {L"skin.xml", 120, 14, {606, 466, 820, 481}},  // 13.75 rounds to 14
      {L"skin.xml", 144, 17, {728, 560, 985, 578}},  // 16.5 rounds to 17
  };
  for (const Case& c : cases) {
    test_support::RecordingText text;
    DpiWindow window(c.skin, c.dpi, &text);
    ASSERT_EQ(text.drawn.size(), 1u) << c.skin << " at " << c.dpi;
    EXPECT_EQ(text.drawn[0].font.size, c.size) << c.skin << " at " << c.dpi;
    EXPECT_EQ(Str(text.drawn[0].rc), Str(c.rc)) << c.skin << " at " << c.dpi;
  }
  // The skin's value stays in skin units: only what is drawn is scaled.
  DpiWindow window(skin, 144);
  EXPECT_EQ(window.core.GetFont(1).size, 12);
}

}  // namespace
