// The skin XML reader: its dialect, its error texts and the launcher's own three skins.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ui/skin_markup.h"

namespace ui {
namespace {

// The product's skins, as packed into the skin package.
const char kMainSkin[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<Window size=\"800,400\" maxinfo=\"800,400\" caption=\"0,0,0,150\""
    " layeredimage=\"file='background.png'\" layered=\"false\">\n"
    "  <Font id=\"1\" name=\"微软雅黑\" size=\"11.4\" default=\"true\" />\n"
    "  <Container name=\"vlayout_background\" bkimage=\"file='background.png'\""
    " layered=\"true\">\n"
    "    <Button name=\"facebook_btn\" float=\"true\" pos=\"135,125,342,174\""
    " bkimage=\"facebook.png\" />\n"
    "    <Button name=\"group_btn\" float=\"true\" pos=\"135,195,342,245\""
    " bkimage=\"group.png\" />\n"
    "    <Label name=\"progress_lbl\" float=\"true\" pos=\"485,373,656,385\" font=\"1\""
    " enabledstroke=\"true\" textcolor=\"0xFFFEF3E4\" align=\"right\""
    " text=\"正在下載 請耐心等待\" />\n"
    "    <Progress name=\"Progress\" float=\"true\" pos=\"132,358,653,366\""
    " foreimage=\"file='progress_fore.png'\" bkimage=\"file='progress_bg.png'\" />\n"
    "  </Container>\n"
    "</Window>\n";
// Sizes keep their space after the comma, and the reader preserves it as written.
const char kLoginSkin[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<Window size=\"1280, 720\" mininfo=\"1280, 720\" maxinfo=\"1280, 720\""
    " caption=\"0,0,0,100\" bktrans=\"true\" layeredimage=\"file='login_bg.png'\">\n"
    "  <Container bkimage=\"file='login_bg.png'\">\n"
    "    <Button name=\"minbtn\" float=\"true\" pos=\"1135,25,1185,75\""
    " normalimage=\"file='login_min.png'\" />\n"
    "    <Button name=\"closebtn\" float=\"true\" pos=\"1185,20,1245,80\""
    " normalimage=\"file='login_close.png'\" />\n"
    "    <WebBrowserEx name=\"browser\" float=\"true\" pos=\"62,120,592,668\""
    " delaycreate=\"false\" />\n"
    "  </Container>\n"
    "</Window>\n";
// The 1 by 1 window whose browser fills it, as the builder test expects.
const char kPaySkin[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<Window size=\"1, 1\" mininfo=\"1, 1\" maxinfo=\"1, 1\">\n"
    "  <VerticalLayout>\n"
    "    <WebBrowserEx name=\"browser\" delaycreate=\"false\" />\n"
    "  </VerticalLayout>\n"
    "</Window>\n";

// A compact canonical form of a parsed tree: <name a="v">value children</name>.
std::wstring Dump(const CMarkupNode& node) {
  // Attributes are dumped in document order. A node with no children and empty text closes itself,
  // so "<e></e>" dumps as "<e/>".
  std::wstring out = L"<" + node.GetName();
  for (int i = 0; i < node.GetAttributeCount(); ++i) {
    out += L" " + node.GetAttributeName(i) + L"=\"" + node.GetAttributeValue(i) + L"\"";
  }
  if (!node.HasChildren() && node.GetValue().empty()) return out + L"/>";
  // Only the node's single text value is shown, before its children; in the test with "tail", that
  // text after <b/> does not appear.
  out += L">" + node.GetValue();
  // Children are walked by taking the first child and then following siblings.
  for (CMarkupNode child = node.GetChild(); child.IsValid(); child = child.GetSibling()) {
    out += Dump(child);
  }
  return out + L"</" + node.GetName() + L">";
}

// The root's siblings are walked too, so a second top-level element shows up in the dump.
std::wstring DumpDocument(const CSkinMarkup& markup) {
  std::wstring out;
  for (CMarkupNode node = markup.GetRoot(); node.IsValid(); node = node.GetSibling()) {
    out += Dump(node);
  }
  return out;
}

// Used for trace and failure messages; every non-ASCII character becomes '?'.
std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

// Called without an encoding argument, so the reader's default applies; the tests below rely on it
// being UTF-8.
bool LoadUtf8(CSkinMarkup& markup, const std::string& text) {
  return markup.LoadFromMem(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// The UTF-8 byte order mark.
const std::string kBom = "\xEF\xBB\xBF";

// Each skin is loaded plain and with a mark in front; both must give the same tree, so the mark is
// skipped and not read as text.
TEST(SkinMarkupTest, ReadsTheLaunchersSkinsWithAndWithoutByteOrderMark) {
  const struct {
    const char* skin;
    std::wstring tree;
  } cases[] = {
      {kMainSkin,
       L"<Window size=\"800,400\" maxinfo=\"800,400\" caption=\"0,0,0,150\" "
       L"layeredimage=\"file='background.png'\" layered=\"false\">"
       L"<Font id=\"1\" name=\"微软雅黑\" size=\"11.4\" default=\"true\"/>"
       L"<Container name=\"vlayout_background\" bkimage=\"file='background.png'\" "
       L"layered=\"true\">"
       L"<Button name=\"facebook_btn\" float=\"true\" pos=\"135,125,342,174\" "
       L"bkimage=\"facebook.png\"/>"
       L"<Button name=\"group_btn\" float=\"true\" pos=\"135,195,342,245\" "
       L"bkimage=\"group.png\"/>"
       L"<Label name=\"progress_lbl\" float=\"true\" pos=\"485,373,656,385\" font=\"1\" "
       L"enabledstroke=\"true\" textcolor=\"0xFFFEF3E4\" align=\"right\" "
       L"text=\"正在下載 請耐心等待\"/>"
       L"<Progress name=\"Progress\" float=\"true\" pos=\"132,358,653,366\" "
       L"foreimage=\"file='progress_fore.png'\" bkimage=\"file='progress_bg.png'\"/>"
       L"</Container></Window>"},
      {kLoginSkin,
       L"<Window size=\"1280, 720\" mininfo=\"1280, 720\" maxinfo=\"1280, 720\" "
       L"caption=\"0,0,0,100\" bktrans=\"true\" layeredimage=\"file='login_bg.png'\">"
       L"<Container bkimage=\"file='login_bg.png'\">"
       L"<Button name=\"minbtn\" float=\"true\" pos=\"1135,25,1185,75\" "
       L"normalimage=\"file='login_min.png'\"/>"
       L"<Button name=\"closebtn\" float=\"true\" pos=\"1185,20,1245,80\" "
       L"normalimage=\"file='login_close.png'\"/>"
       L"<WebBrowserEx name=\"browser\" float=\"true\" pos=\"62,120,592,668\" "
       L"delaycreate=\"false\"/>"
       L"</Container></Window>"},
      {kPaySkin,
       L"<Window size=\"1, 1\" mininfo=\"1, 1\" maxinfo=\"1, 1\"><VerticalLayout>"
       L"<WebBrowserEx name=\"browser\" delaycreate=\"false\"/>"
       L"</VerticalLayout></Window>"},
  };
  for (const auto& c : cases) {
    for (const std::string& prefix : {std::string(), kBom}) {
      SCOPED_TRACE(Narrow(c.tree.substr(0, 40)) + (prefix.empty() ? "" : " with BOM"));
      CSkinMarkup markup;
      // On failure the reader's own error text is printed.
      ASSERT_TRUE(LoadUtf8(markup, prefix + c.skin)) << Narrow(markup.GetLastErrorMessage());
      EXPECT_EQ(DumpDocument(markup), c.tree);
    }
  }
}

// many carries 65 attributes, n0 to n64, but the expected tree stops at n63, so n64="64" is
// dropped.
TEST(SkinMarkupTest, ReadsTheDialect) {
  std::string many = "<a";
  std::wstring firstSixtyFour = L"<a";
  for (int i = 0; i < 65; ++i) {
    many += " n" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    // The expected tree leaves out only the last attribute (i == 64).
    if (i < 64) firstSixtyFour += L" n" + std::to_wstring(i) + L"=\"" + std::to_wstring(i) + L"\"";
  }
  many += "/>";
  firstSixtyFour += L"/>";

  const struct {
    const char* what;
    std::string input;
    std::wstring tree;
  } cases[] = {
      {"declaration and comments skipped",
       "<?xml version=\"1.0\"?>\n<!-- top <b/> -->\n<a><!-- x --><b/><!DOCTYPE x -></a>",
       L"<a><b/></a>"},
      {"comment ends at the first arrow", "<a><!-- 1 -> <c/> --></a>", L"<a>--><c/></a>"},
      {"whitespace is every code up to 32",
       "\x01\t<a\r\n\x1f"
       "b\x02=\x03\"1\"\x04/>\x05",
       L"<a b=\"1\"/>"},
      {"spaces around the equals sign", "<a b = \"1\" c= \"2\"d =\"3\"/>",
       L"<a b=\"1\" c=\"2\" d=\"3\"/>"},
      {"name characters", "<ns:a_1 x:Y_2=\"\"/>", L"<ns:a_1 x:Y_2=\"\"/>"},
      {"predefined entities in attributes", "<a v=\"&lt;&gt;&amp;&apos;&quot;\"/>",
       L"<a v=\"<>&'\"\"/>"},
      {"other ampersands stand for themselves", "<a v=\"&nbsp; &#65; &amp & &lt\"/>",
       L"<a v=\"&nbsp; &#65; &amp & &lt\"/>"},
      {"quotes and markup inside values", "<a v=\"'x' <b/> > \r\n\"/>",
       L"<a v=\"'x' <b/> > \r\n\"/>"},
      {"text content, trimmed, entities replaced", "<a>\n  x &lt; y &gt; z \n<b/>tail</a>",
       L"<a>x < y > z<b/></a>"},
      {"elements in document order", "<r><a/><b><c/><d/></b><e></e></r>",
       L"<r><a/><b><c/><d/></b><e/></r>"},
      {"65th attribute ignored", many, firstSixtyFour},
      {"UTF-8 text", "<a v=\"\xE4\xB8\xAD\xF0\x9F\x98\x80\"/>", L"<a v=\"中\U0001F600\"/>"},
      {"malformed UTF-8 becomes U+FFFD", "<a v=\"\xFF\xE4\xB8\"/>", L"<a v=\"\uFFFD\uFFFD\"/>"},
      {"a second top-level element follows the root", "<a/> <b/>", L"<a/><b/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CSkinMarkup markup;
    ASSERT_TRUE(LoadUtf8(markup, c.input)) << Narrow(markup.GetLastErrorMessage());
    EXPECT_EQ(DumpDocument(markup), c.tree);
  }
}

// UTF-16 with either mark, and UTF-16 without a mark, read the same when kMarkupUnicode is asked
// for; ANSI is read with kMarkupAnsi.
TEST(SkinMarkupTest, ReadsOtherEncodingsWhenAsked) {
  const std::u16string text = u"<a v=\"\u4E2D\U0001F600\"/>";
  std::vector<unsigned char> littleEndian = {0xFF, 0xFE}, bigEndian = {0xFE, 0xFF}, noBom;
  for (char16_t unit : text) {
    // The low byte comes first for little-endian, and the surrogate pair of U+1F600 is written
    // unit by unit.
    littleEndian.insert(littleEndian.end(), {static_cast<unsigned char>(unit & 0xFF),
                                             static_cast<unsigned char>(unit >> 8)});
    bigEndian.insert(bigEndian.end(), {static_cast<unsigned char>(unit >> 8),
                                       static_cast<unsigned char>(unit & 0xFF)});
  }
  // The two mark bytes are dropped, leaving little-endian units, which the reader must still
  // decode.
  noBom.assign(littleEndian.begin() + 2, littleEndian.end());
  const std::string ansi = "<a v=\"x\"/>";
  const struct {
    const char* what;
    std::vector<unsigned char> bytes;
    int encoding;
    std::wstring tree;
  } cases[] = {
      {"UTF-16 LE", littleEndian, kMarkupUnicode, L"<a v=\"\u4E2D\U0001F600\"/>"},
      {"UTF-16 BE", bigEndian, kMarkupUnicode, L"<a v=\"\u4E2D\U0001F600\"/>"},
      {"UTF-16 without mark", noBom, kMarkupUnicode, L"<a v=\"\u4E2D\U0001F600\"/>"},
      {"ANSI", std::vector<unsigned char>(ansi.begin(), ansi.end()), kMarkupAnsi, L"<a v=\"x\"/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CSkinMarkup markup;
    ASSERT_TRUE(markup.LoadFromMem(c.bytes.data(), c.bytes.size(), c.encoding));
    EXPECT_EQ(DumpDocument(markup), c.tree);
  }
}

// The location is the text left where parsing stopped, cut short when long. "b" plus 60 z's plus
// ">" is 62 characters, but the location keeps 49: "b" and 48 z's.
TEST(SkinMarkupTest, ReportsErrorsWithTheTextWhereParsingStopped) {
  const std::string longTail(60, 'z');
  const struct {
    std::string input;
    std::wstring message;
    std::wstring location;
  } cases[] = {
      {"", L"Expected start tag", L""},
      {"  <!-- only a comment -->  ", L"Expected start tag", L""},
      {"hello <a/>", L"Expected start tag", L"hello <a/>"},
      {"<a/> trailing", L"Expected start tag", L"trailing"},
      {"< a/>", L"Error parsing element name", L" a/>"},
      {"<a><>x</a>", L"Error parsing element name", L">x</a>"},
      {"<a b=\"1\" / >", L"Expected start-tag closing", L"/ >"},
      {"<a b=\"1\"", L"Expected start-tag closing", L""},
      {"<a><b>text", L"Expected end-tag start", L""},
      {"<a></b>", L"Unmatched closing tag", L"b>"},
      {"<a></A>", L"Unmatched closing tag", L"A>"},
      {"<a></a x>", L"Unmatched closing tag", L"a x>"},
      {"</a>", L"Unmatched closing tag", L"a>"},
      {"<a></b" + longTail + ">", L"Unmatched closing tag", L"b" + std::wstring(48, L'z')},
      {"<a =\"1\"/>", L"Error while parsing attributes", L"=\"1\"/>"},
      {"<a-b/>", L"Error while parsing attributes", L"-b/>"},
      {"<a b/>", L"Error while parsing attributes", L"/>"},
      {"<a b c=\"1\"/>", L"Error while parsing attributes", L"c=\"1\"/>"},
      {"<a b='1'/>", L"Expected attribute value", L"'1'/>"},
      {"<a b=1/>", L"Expected attribute value", L"1/>"},
      {"<a b=\"1/>", L"Error while parsing attribute string", L"1/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    CSkinMarkup markup;
    // A good document is loaded first, so the checks below show that a failed load also discards
    // it.
    ASSERT_TRUE(LoadUtf8(markup, "<ok/>"));
    EXPECT_FALSE(LoadUtf8(markup, c.input));
    EXPECT_FALSE(markup.IsValid());
    EXPECT_FALSE(markup.GetRoot().IsValid());
    // Both the message and the location come from this failed load, not from the earlier one.
    EXPECT_EQ(markup.GetLastErrorMessage(), c.message);
    EXPECT_EQ(markup.GetLastErrorLocation(), c.location);
  }
}

TEST(SkinMarkupTest, NavigatesAndLooksUpNamesExactly) {
  CSkinMarkup markup;
  ASSERT_TRUE(LoadUtf8(markup, kMainSkin));
  const CMarkupNode root = markup.GetRoot();
  EXPECT_FALSE(root.GetParent().IsValid());
  EXPECT_FALSE(root.GetSibling().IsValid());
  // Names are case-sensitive: "font" does not find the Font element.
  EXPECT_FALSE(root.GetChild(L"font").IsValid());
  const CMarkupNode container = root.GetChild(L"Container");
  ASSERT_TRUE(container.IsValid());
  EXPECT_EQ(container.GetParent().GetName(), L"Window");
  EXPECT_EQ(container.GetChild(L"Label").GetParent().GetName(), L"Container");
  EXPECT_FALSE(container.GetChild(L"Label").HasChildren());

  std::wstring value = L"unchanged";
  // The value is written only when the attribute exists; the failed look-up below leaves it as
  // "true".
  EXPECT_TRUE(container.GetAttributeValue(L"layered", value));
  EXPECT_EQ(value, L"true");
  EXPECT_FALSE(container.GetAttributeValue(L"Layered", value));
  EXPECT_EQ(value, L"true");
  EXPECT_TRUE(container.HasAttribute(L"name"));
  EXPECT_FALSE(container.HasAttribute(L"NAME"));
  // An out-of-range index, whether 3 or -1, answers with an empty string.
  EXPECT_EQ(container.GetAttributeName(3), L"");
  EXPECT_EQ(container.GetAttributeValue(-1), L"");

  // Handles of a released document, and default handles, answer emptily.
  markup.Release();
  // After Release, an old handle behaves exactly like a default-constructed one.
  for (const CMarkupNode& gone : {container, CMarkupNode()}) {
    EXPECT_FALSE(gone.IsValid());
    EXPECT_EQ(gone.GetName(), L"");
    EXPECT_EQ(gone.GetAttributeCount(), 0);
    EXPECT_FALSE(gone.GetChild().IsValid());
  }
}

// 200000 levels must load, and are counted with a loop; the recursive Dump is not used on this
// tree.
TEST(SkinMarkupTest, SurvivesDeepNesting) {
  const int depth = 200000;
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<a>";
  for (int i = 0; i < depth; ++i) text += "</a>";
  CSkinMarkup markup;
  ASSERT_TRUE(LoadUtf8(markup, text));
  int levels = 0;
  for (CMarkupNode node = markup.GetRoot(); node.IsValid(); node = node.GetChild()) ++levels;
  EXPECT_EQ(levels, depth);
}

TEST(SkinMarkupTest, LoadsSkinFilesAndKeepsTheLoaderText) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "skin_markup_test_folder";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "skin.xml", std::ios::binary) << kBom << kPaySkin;
  // Appending "" gives the folder a trailing separator.
  const SkinFileSource source{nullptr, (folder / "").wstring()};

  CSkinMarkup markup;
  EXPECT_TRUE(markup.LoadFromFile(source, L"skin.xml"));
  EXPECT_EQ(markup.GetRoot().GetChild().GetChild().GetName(), L"WebBrowserEx");
  // A failed file load sets the loader's text and leaves no root from the earlier load.
  EXPECT_FALSE(markup.LoadFromFile(source, L"missing.xml"));
  EXPECT_EQ(markup.GetLastErrorMessage(), L"Error opening file");
  EXPECT_FALSE(markup.GetRoot().IsValid());
  // The temporary folder is removed even when the checks above have failed, since EXPECT does not
  // stop the test.
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace ui
