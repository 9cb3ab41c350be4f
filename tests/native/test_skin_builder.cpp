// Builds the launcher's real skins from the source tree and checks what the windows get:
// window attributes, fonts, controls, their placement and the skin's failure paths.
#include <gtest/gtest.h>

#include "test_support.h"
#include "ui/container.h"
#include "ui/label.h"
#include "ui/skin_builder.h"

namespace {

using test_support::NotifyRecorder;
using test_support::RecordingText;

// Each test gets a fresh builder, paint core and buffer; SetUp points resources at the skin folder
// so that names like "skin.xml" resolve.
class SkinBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override { ui::CPaintCore::SetResourcePath(test_support::SkinDir()); }

  // Create takes either a skin file name or inline markup, as the tests use both. The root is
  // attached only when building succeeds.
  ui::CControlUI* Build(const std::wstring& skin, ui::IDialogBuilderCallback* callback = nullptr) {
    ui::CControlUI* root = builder_.Create(skin, callback, &core_);
    if (root) core_.AttachRoot(root);
    return root;
  }

  // Paints the whole client area; the tests paint before reading control positions.
  void PaintAll(int width, int height) {
    buffer_.Resize(width, height);
    RECT client{0, 0, width, height};
    core_.Paint(buffer_, client, client);
  }

  static RECT R(LONG l, LONG t, LONG r, LONG b) { return RECT{l, t, r, b}; }

  ui::CSkinBuilder builder_;
  ui::CPaintCore core_;
  ui::PixelBuffer buffer_;
};

// Compares field by field because a Win32 RECT has no equality operator.
bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Creates the browser host element of the login and pay skins as a plain control.
class BrowserFactory : public ui::IDialogBuilderCallback {
 public:
  // Records every custom name the builder offers and creates a plain control only for
  // "WebBrowserEx"; any other name gets nullptr.
  ui::CControlUI* CreateCustomControl(const std::wstring& name) override {
    asked.push_back(name);
    return name == L"WebBrowserEx" ? new ui::CControlUI : nullptr;
  }
  std::vector<std::wstring> asked;
};

TEST_F(SkinBuilderTest, MainSkinGivesWindowAttributesFontAndControls) {
  ASSERT_NE(Build(L"skin.xml"), nullptr) << builder_.GetMarkup().GetLastErrorMessage();

  EXPECT_EQ(core_.GetInitSize().cx, 800);
  EXPECT_EQ(core_.GetInitSize().cy, 400);
  EXPECT_EQ(core_.GetMaxInfo().cx, 800);
  EXPECT_EQ(core_.GetMaxInfo().cy, 400);
  EXPECT_TRUE(SameRect(core_.GetCaptionRect(), R(0, 0, 0, 150)));
  EXPECT_TRUE(core_.IsLayered());
  EXPECT_EQ(core_.GetLayeredImage(), L"file='background.png'");
  EXPECT_EQ(core_.GetWindowCustomAttribute(L"layered"), L"false");  // stored, no effect

  const ui::FontSpec& font = core_.GetFont(1);
  EXPECT_EQ(font.face, L"微软雅黑");
  EXPECT_EQ(font.size, 11);  // "11.4" reads as 11 pixels
  EXPECT_EQ(core_.GetDefaultFont().face, L"微软雅黑");

  struct Expected {
    const wchar_t* name;
    const wchar_t* tag;
    RECT rect;
  };
  PaintAll(800, 400);
  const Expected controls[] = {
      {L"vlayout_background", L"Container", R(0, 0, 800, 400)},
      {L"facebook_btn", L"Button", R(135, 125, 342, 174)},
      {L"group_btn", L"Button", R(135, 195, 342, 245)},
      {L"progress_lbl", L"Label", R(485, 373, 656, 385)},
      {L"Progress", L"Progress", R(132, 358, 653, 366)},
  };
  for (const Expected& e : controls) {
    ui::CControlUI* control = core_.FindControlByName(e.name);
    ASSERT_NE(control, nullptr) << e.name;
    EXPECT_EQ(control->ClassTag(), e.tag);
    EXPECT_TRUE(SameRect(control->GetPos(), e.rect)) << e.name;
  }
  EXPECT_EQ(core_.FindControlByName(L"progress"), nullptr);  // names are case-sensitive
  EXPECT_EQ(core_.FindControlByName(L"vlayout_background")->GetCustomAttribute(L"layered"),
            L"true");

  auto* label = dynamic_cast<ui::CLabelUI*>(core_.FindControlByName(L"progress_lbl"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetText(), L"正在下載 請耐心等待");
  // The ARGB value from the textcolor attribute, kept as written.
  EXPECT_EQ(label->GetTextColor(), 0xFFFEF3E4u);
  EXPECT_EQ(label->GetTextAlign(), ui::TextAlign::kRight);
  EXPECT_EQ(label->GetFont(), 1);
}

TEST_F(SkinBuilderTest, MainSkinPaintsBackgroundButtonsTrackAndLabel) {
  RecordingText text;
  core_.SetTextRasterizer(&text);
  ASSERT_NE(Build(L"skin.xml"), nullptr);
  NotifyRecorder recorder;
  core_.AddNotifyTarget(&recorder);
  PaintAll(800, 400);
  // Painted twice so that the count below shows "windowinit" is sent only once.
  PaintAll(800, 400);
  EXPECT_EQ(recorder.Count(L"windowinit"), 1);  // only on the first paint

  // The background covers the window's middle opaquely.
  EXPECT_EQ(buffer_.At(400, 200) >> 24, 0xFFu);
  ASSERT_EQ(text.drawn.size(), 2u);
  EXPECT_EQ(text.drawn[0].text, L"正在下載 請耐心等待");
  EXPECT_EQ(text.drawn[0].font.face, L"微软雅黑");
  EXPECT_EQ(text.drawn[0].align, ui::TextAlign::kRight);
  EXPECT_TRUE(SameRect(text.drawn[0].rc, R(485, 373, 656, 385)));
}

TEST_F(SkinBuilderTest, LoginSkinSizesAndBrowserHost) {
  BrowserFactory factory;
  ASSERT_NE(Build(L"login.xml", &factory), nullptr);
  EXPECT_EQ(core_.GetInitSize().cx, 1280);  // "1280, 720"
  EXPECT_EQ(core_.GetInitSize().cy, 720);
  // mininfo is read with the same "1280, 720" spacing as size.
  EXPECT_EQ(core_.GetMinInfo().cx, 1280);
  EXPECT_EQ(core_.GetMinInfo().cy, 720);
  EXPECT_TRUE(SameRect(core_.GetCaptionRect(), R(0, 0, 0, 100)));
  EXPECT_EQ(core_.GetWindowCustomAttribute(L"bktrans"), L"true");
  // Only the unknown element is offered to the callback; known tags such as Button never reach it.
  ASSERT_EQ(factory.asked, std::vector<std::wstring>{L"WebBrowserEx"});
  PaintAll(1280, 720);
  ui::CControlUI* browser = core_.FindControlByName(L"browser");
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(SameRect(browser->GetPos(), R(62, 120, 592, 668)));
  EXPECT_EQ(browser->GetCustomAttribute(L"delaycreate"), L"false");
  EXPECT_TRUE(SameRect(core_.FindControlByName(L"closebtn")->GetPos(), R(1185, 20, 1245, 80)));
}

// Without a factory the browser element is dropped, while the rest of the tree, minbtn included,
// is still built.
TEST_F(SkinBuilderTest, BrowserElementWithoutFactoryIsDroppedSilently) {
  ui::CControlUI* root = Build(L"login.xml");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(core_.FindControlByName(L"browser"), nullptr);
  EXPECT_NE(core_.FindControlByName(L"minbtn"), nullptr);
}

TEST_F(SkinBuilderTest, PaySkinBrowserFillsOnePixelWindow) {
  BrowserFactory factory;
  ASSERT_NE(Build(L"pay.xml", &factory), nullptr);
  EXPECT_EQ(core_.GetInitSize().cx, 1);
  EXPECT_EQ(core_.GetInitSize().cy, 1);
  PaintAll(1, 1);
  EXPECT_TRUE(SameRect(core_.FindControlByName(L"browser")->GetPos(), R(0, 0, 1, 1)));
  // The skin's VerticalLayout becomes the root itself.
  EXPECT_EQ(core_.GetRoot()->ClassTag(), L"VerticalLayout");
}

// The unknown element is skipped together with its children, and siblings after it are still
// built.
TEST_F(SkinBuilderTest, UnknownElementIsSkippedWithItsSubtree) {
  ASSERT_NE(Build(L"<Window><Container><Bogus><Button name=\"inner\"/></Bogus>"
                  L"<Label name=\"l\"/></Container></Window>"),
            nullptr);
  EXPECT_EQ(core_.FindControlByName(L"inner"), nullptr);
  EXPECT_NE(core_.FindControlByName(L"l"), nullptr);
}

// Each of these makes Create return nullptr: a child under a label, a window with no control, and
// markup that does not parse.
TEST_F(SkinBuilderTest, TreesThatCannotBeBuilt) {
  const wchar_t* cases[] = {
      L"<Window><Container><Label><Button/></Label></Container></Window>",  // child of a label
      L"<Window size=\"10,10\"></Window>",                                  // no control
      L"<Window><Container",                                                // broken markup
  };
  for (const wchar_t* markup : cases) {
    ui::CSkinBuilder builder;
    ui::CPaintCore core;
    EXPECT_EQ(builder.Create(markup, nullptr, &core), nullptr) << markup;
  }
}

// Element names match whatever their case (window, CONTAINER, button), unlike control names. The
// Default's entity-escaped value applies text and float to every Button, and the cover Label is
// kept outside the container's ordinary children.
TEST_F(SkinBuilderTest, CoverDefaultsAndElementCase) {
  ui::CControlUI* root = Build(
      L"<window><Default name=\"Button\" value=\"text=&quot;hi&quot; float=&quot;true&quot;\"/>"
      L"<CONTAINER><button name=\"b\" pos=\"1,2,11,12\"/><Label name=\"c\" cover=\"true\"/>"
      L"</CONTAINER></window>");
  ASSERT_NE(root, nullptr);
  auto* container = dynamic_cast<ui::CContainerUI*>(root);
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container->GetCount(), 1);  // the cover is not an ordinary child
  ui::CControlUI* button = core_.FindControlByName(L"b");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetText(), L"hi");
  EXPECT_TRUE(button->IsFloat());
  EXPECT_NE(core_.FindControlByName(L"c"), nullptr);
}

// The missing file is reported through the markup's error text.
TEST_F(SkinBuilderTest, MissingSkinFileFailsWithLoaderText) {
  ui::CSkinBuilder builder;
  ui::CPaintCore core;
  EXPECT_EQ(builder.Create(L"nothere.xml", nullptr, &core), nullptr);
  EXPECT_EQ(builder.GetMarkup().GetLastErrorMessage(), L"Error opening file");
}

}  // namespace
