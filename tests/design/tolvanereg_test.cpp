// The package's registration unit: what Register registers and in which
// order, the editors' attributes, lists, verbs and About texts, double-clicks
// and previews on a headless application, and the palette pictures.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vcl/Dialogs.h>
#include <vcl/DsgnIntf.h>
#include <vcl/Forms.h>
#include <vcl/Graphics.h>

#include "BCModal.h"
#include "Barcode.h"
#include "DBExportQry.h"
#include "KeyboardWedge.h"
#include "LinkLabel.h"
#include "TolvaneReg.h"

using namespace tolvane;
using namespace vcl;

namespace {

// Every test starts from the tables Register leaves, and leaves them empty.
class TolvaneRegTest : public ::testing::Test {
protected:
  // Clearing first leaves only Register's calls in the tables, the sixteen log entries the order
  // test counts.
  void SetUp() override {
    UnregisterDesignTimeAll();
    Register();
  }
  void TearDown() override { UnregisterDesignTimeAll(); }
};

// Cuts Text at each non-overlapping occurrence of Separator. A text with no separator gives one
// part, and a trailing separator gives an empty last part. For example, "a\n\rb" split at "\n\r"
// gives {"a", "b"}.
std::vector<std::string> Split(const std::string& Text, const std::string& Separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = Text.find(Separator, start)) != std::string::npos; start = at + Separator.size())
    parts.push_back(Text.substr(start, at - start));
  parts.push_back(Text.substr(start));
  return parts;
}

// Compares the sizes, then each pixel's low 24 bits only. Two bitmaps that differ just in the top
// byte of a pixel count as the same.
bool SamePixels(const TBitmap& A, const TBitmap& B) {
  if (A.GetWidth() != B.GetWidth() || A.GetHeight() != B.GetHeight()) return false;
  for (int y = 0; y < A.GetHeight(); ++y)
    for (int x = 0; x < A.GetWidth(); ++x)
      if ((A.ScanLine(y)[x] & 0xFFFFFFu) != (B.ScanLine(y)[x] & 0xFFFFFFu)) return false;
  return true;
}

TEST_F(TolvaneRegTest, RegisterMakesItsCallsInOrder) {
  struct Row {
    TRegistration::TKind Kind;
    const char* Type;  // property editors: the property type
    const TClassInfo* Class;
    const char* Property;
    const char* Editor;
  };
  // Short names keep the table rows readable.
  const auto P = TRegistration::rkPropertyEditor;
  const auto C = TRegistration::rkComponentEditor;
  const TClassInfo* W = &TKeyboardWedge::ClassInfo;
  // One components call comes first, then the six wedge property editors, then each component
  // editor. The barcode classes pair a property editor with a component editor. Type holds the
  // property type's name: "Integer", "string" or "TBitmap".
  const Row expected[] = {
      {TRegistration::rkComponents, "", nullptr, "", ""},
      {P, "Integer", W, "BaudRate", "TBaudRateProperty"},
      {P, "string", W, "Port", "TPortProperty"},
      {P, "string", W, "Parity", "TParityProperty"},
      {P, "string", W, "DTRControl", "TDTRControlProperty"},
      {P, "string", W, "RTSControl", "TRTSControlProperty"},
      {P, "Integer", W, "ByteSize", "TByteSizeProperty"},
      {C, "", W, "", "TKeyboardWedgeCompEdit"},
      {C, "", &TLinkLabel::ClassInfo, "", "TLinkLabelCompEdit"},
      {C, "", &TDBExportQry::ClassInfo, "", "TDBExportQryCompEdit"},
      {P, "string", &TBarcode::ClassInfo, "BarcodeText", "TBarcodeTextEdit"},
      {C, "", &TBarcode::ClassInfo, "", "TBarcodeCompEdit"},
      {P, "TBitmap", &TBarcodeBmp::ClassInfo, "Bitmap", "TBarcodeBmpPropertyEdit"},
      {C, "", &TBarcodeBmp::ClassInfo, "", "TBarcodeBmpCompEdit"},
      {P, "TBitmap", &TDBBarcodeBmp::ClassInfo, "Bitmap", "TDBBarcodeBmpPropertyEdit"},
      {C, "", &TDBBarcodeBmp::ClassInfo, "", "TDBBarcodeBmpCompEdit"},
  };
  const std::vector<TRegistration>& log = Registrations();
  ASSERT_EQ(log.size(), std::size(expected));
  for (std::size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i + 1));
    const TRegistration& r = log[i];
    const Row& e = expected[i];
    ASSERT_EQ(r.Kind, e.Kind);
    // A components entry carries a page and a class list instead of the Row fields, so those are
    // checked against their own list.
    if (r.Kind == TRegistration::rkComponents) {
      EXPECT_EQ(r.Page, "Tolvane");
      EXPECT_EQ(r.Classes, (std::vector<const TClassInfo*>{&TBarcode::ClassInfo, &TBarcodeBmp::ClassInfo,
                                                           &TDBBarcodeBmp::ClassInfo, &TKeyboardWedge::ClassInfo,
                                                           &TLinkLabel::ClassInfo, &TDBExportQry::ClassInfo}));
    } else if (r.Kind == TRegistration::rkPropertyEditor) {
      EXPECT_EQ(r.PropertyType.Name(), e.Type);
      EXPECT_EQ(r.ComponentClass, e.Class);
      EXPECT_EQ(r.PropertyName, e.Property);
      EXPECT_STREQ(r.PropertyEditor->Name, e.Editor);
    } else {
      EXPECT_EQ(r.ComponentClass, e.Class);
      EXPECT_STREQ(r.ComponentEditor->Name, e.Editor);
    }
  }
  // One page, whose classes keep the order of the single components call.
  const std::vector<TPalettePage> pages = PalettePages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].Name, "Tolvane");
  EXPECT_EQ(pages[0].Classes, log[0].Classes);
}

TEST_F(TolvaneRegTest, PropertyEditorsOfferTheirAttributesAndLists) {
  TComponent root(nullptr);
  auto* wedge = new TKeyboardWedge(&root);
  auto* barcode = new TBarcode(&root);
  auto* bmp = new TBarcodeBmp(&root);
  auto* dbbmp = new TDBBarcodeBmp(&root);
  // The serial lists add a value list to the base editor's attributes, and
  // stay editable with several wedges selected.
  const TPropertyAttributes list{paMultiSelect, paRevertable, paValueList};
  // A dialog opens on the ellipsis, and each change is applied at once.
  const TPropertyAttributes bitmap{paDialog, paMultiSelect, paAutoUpdate};
  struct Case {
    TPersistent* Component;
    const char* Property;
    const char* Editor;
    TPropertyAttributes Attributes;
    std::vector<std::string> Values;
  };
  const Case cases[] = {
      {wedge, "BaudRate", "TBaudRateProperty", list,
       {"110", "300", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"}},
      {wedge, "Port", "TPortProperty", list, {"COM1", "COM2", "COM3", "COM4"}},
      {wedge, "Parity", "TParityProperty", list, {"None", "Even", "Odd", "Mark", "Space"}},
      {wedge, "DTRControl", "TDTRControlProperty", list, {"Disable", "Enable", "Handshake"}},
      {wedge, "RTSControl", "TRTSControlProperty", list, {"Disable", "Enable", "Handshake", "Toggle"}},
      {wedge, "ByteSize", "TByteSizeProperty", list, {"4", "5", "6", "7", "8"}},
      {barcode, "BarcodeText", "TBarcodeTextEdit", {paMultiSelect, paAutoUpdate}, {}},
      // The bitmap barcode's text keeps the ordinary string editor.
      {bmp, "BarcodeText", "TStringProperty", {paMultiSelect, paRevertable}, {}},
      {bmp, "Bitmap", "TBarcodeBmpPropertyEdit", bitmap, {}},
      {dbbmp, "Bitmap", "TDBBarcodeBmpPropertyEdit", bitmap, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Editor) + " for " + c.Property);
    // The property is looked up through the object's runtime class, so each case needs only the
    // component and the property name.
    auto editor = CreatePropertyEditor({c.Component}, c.Component->ClassType()->FindProperty(c.Property));
    // Names the editor the lookup chose. For TBarcodeBmp's BarcodeText this is the default
    // TStringProperty, not the editor registered for TBarcode.
    EXPECT_STREQ(editor->EditorType()->Name, c.Editor);
    EXPECT_EQ(editor->GetAttributes(), c.Attributes);
    std::vector<std::string> values;
    editor->GetValues([&](const std::string& v) { values.push_back(v); });
    EXPECT_EQ(values, c.Values);
  }
}

// The About texts line by line, up to the second empty line; then four
// lines of attribution end every text.
TEST_F(TolvaneRegTest, VerbsAndAboutTexts) {
  // LineCount is the number of lines after splitting. Lines is the expected body, every line
  // before the last four; an empty list means the text is checked after the loop.
  struct Case {
    const char* Class;
    std::size_t LineCount;
    std::vector<std::string> Lines;
  };
  const std::string sp16(16, ' '), sp14(14, ' '), sp13(13, ' ');
  const std::string quotedText = "\"BarcodeText\" property. A bitmap will automatically ";
  // TBarcode, for example, has 16 lines. Its body is the title, the underline, an empty line,
  // eight text lines and a closing empty line, 12 in all, followed by the 4 attribution lines.
  const Case cases[] = {
      {"TBarcode",
       16,
       {sp16 + "TBarcode - V1.0", sp16 + std::string(13, '='), "", "   Create many different styles of barcodes with ",
        "the TBarcodeBmp component. Once you decide your ", "barcode type, height, and scale. Simply enter in ",
        "whatever text you want represented into the ", quotedText, "be created representing your text. ",
        "Use the controls canvas property to display, ", "copy, print, etc., your barcode.", ""}},
      {"TBarcodeBmp",
       16,
       {sp16 + "TBarcodeBmp - V1.0", sp16 + std::string(16, '='), "",
        "   Create many different styles of barcodes with ", "the TBarcodeBmp component. Once you decide your ",
        "barcode type, height, and scale. Simply enter in ", "whatever text you want represented into the ",
        quotedText, "be created representing your text. ", "Use the bitmap property to display, copy, print, ",
        "etc., your barcode.", ""}},
      {"TDBBarcodeBmp",
       16,
       {sp13 + "TDBBarcodeBmp - V1.0", sp13 + std::string(19, '='), "",
        "   Create many different styles of barcodes with ", "the TDBBarcodeBmp component. Select your ",
        "barcode type, height, and scale. Then select ", "a datasource, and a datafield you wish to be ",
        "represented.  A bitmap will automatically ", "be created representing your field's text. ",
        "Use the bitmap property to display, copy, print, ", "etc., your barcode.", ""}},
      {"TDBExportQry",
       14,
       {sp16 + "TDBExportQry - V1.0", sp16 + std::string(18, '='), "",
        "  Use the TDBExportQry component to easily create", "export files from you database queries. Just set",
        "the \"DataSet\" property to a TQuery, select the", "desired output file type, choose a filename,",
        "then use the \"ExportData\" method to save your ", "query to a file.", ""}},
      {"TLinkLabel", 15, {}},  // its lines 6 and 7 hold our example addresses: checked below
      {"TKeyboardWedge",
       16,
       {sp14 + "TKeyboardWedge - V1.0", sp14 + std::string(20, '='), "",
        "   TKeyboard wedge will read a character from the ", "selected serial port and send a key-press message",
        "to your application's active control containing", "that character. Simply choose your port, set the",
        "correct port properties, then set the Active ", "property to true. All future characters read from",
        "the serial port will act like they were typed in", "at the keyboard.", ""}},
  };
  // Taken from the first text, then compared against every later one.
  std::vector<std::string> attribution;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Class);
    const std::string text = AboutText(c.Class);
    // Every break is LF then CR; nothing ends the last line.
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') {
        EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\r') << "at " << i;
      }
      if (text[i] == '\r') {
        EXPECT_TRUE(i > 0 && text[i - 1] == '\n') << "at " << i;
      }
    }
    ASSERT_GE(text.size(), 2u);
    EXPECT_NE(text.substr(text.size() - 2), "\n\r");
    const std::vector<std::string> lines = Split(text, "\n\r");
    ASSERT_EQ(lines.size(), c.LineCount);
    // The body is everything but the last four lines. Index body-1 is its closing empty line, and
    // lines[2] is the empty line under the underline.
    const std::size_t body = c.LineCount - 4;
    if (!c.Lines.empty()) {
      EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + body), c.Lines);
    }
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[body - 1], "");
    // The attribution: four lines, not empty, the same in every text.
    const std::vector<std::string> tail(lines.begin() + body, lines.end());
    for (const std::string& line : tail) EXPECT_FALSE(line.empty());
    if (attribution.empty()) attribution = tail;
    EXPECT_EQ(tail, attribution);
  }
  const std::vector<std::string> link = Split(AboutText("TLinkLabel"), "\n\r");
  EXPECT_EQ(link[0], std::string(16, ' ') + "TLinkLabel - V1.0");
  EXPECT_EQ(link[1], std::string(16, ' ') + std::string(16, '='));
  EXPECT_EQ(link[3], "Use the TLinkLabel to link your application to a");
  EXPECT_EQ(link[4], "web page. Or use it to provide e-mail support. Set");
  EXPECT_EQ(link[5].rfind("the link property to a URL (", 0), 0u);
  EXPECT_EQ(link[5].back(), ')');
  EXPECT_EQ(link[6].rfind("or mail account (", 0), 0u);
  EXPECT_EQ(link[6].substr(link[6].size() - 11), "). When the");
  EXPECT_EQ(link[7], "label is left-clicked on, it will attempt to open");
  EXPECT_EQ(link[8], "the link location (using the default browser/email");
  EXPECT_EQ(link[9], "viewer).");
  EXPECT_EQ(link[10], "");
}

// The six components on one owner, each with its editor.
struct TSixComponents {
  TComponent Root{nullptr};
  std::vector<std::pair<std::string, TComponent*>> All;
  // Both bitmap barcodes get a text and a type, so their bitmaps have a width when previewed,
  // which the double-click test asserts.
  TSixComponents() {
    auto* bmp = new TBarcodeBmp(&Root);
    bmp->SetBarcodeText("400638133393");
    bmp->SetBarcodeType(bcEAN13);
    auto* dbbmp = new TDBBarcodeBmp(&Root);
    dbbmp->SetBarcodeText("CODE39");
    dbbmp->SetBarcodeType(bcCode39);
    All = {{"TBarcode", new TBarcode(&Root)},         {"TBarcodeBmp", bmp},
           {"TDBBarcodeBmp", dbbmp},                  {"TKeyboardWedge", new TKeyboardWedge(&Root)},
           {"TLinkLabel", new TLinkLabel(&Root)},     {"TDBExportQry", new TDBExportQry(&Root)}};
  }
};

TEST_F(TolvaneRegTest, EachComponentHasOneAboutVerb) {
  TSixComponents six;
  for (const auto& [name, component] : six.All) {
    SCOPED_TRACE(name);
    auto editor = GetComponentEditor(component);
    // Each component's editor class name is its class name followed by "CompEdit".
    EXPECT_EQ(std::string(editor->EditorType()->Name), name + "CompEdit");
    EXPECT_EQ(editor->GetVerbCount(), 1);
    EXPECT_EQ(editor->GetVerb(0), "&About " + name);
    // Indices out of range give an empty verb.
    EXPECT_EQ(editor->GetVerb(1), "");
    EXPECT_EQ(editor->GetVerb(-1), "");

    // Verb 0 shows the About text as an information box (headless: on
    // standard output); any other index does nothing.
    testing::internal::CaptureStdout();
    editor->ExecuteVerb(1);
    editor->ExecuteVerb(-1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    editor->ExecuteVerb(0);
    std::string expected;
    // MessageLines splits the About text, and each line is printed followed by "\n".
    for (const std::string& line : MessageLines(AboutText(name))) expected += line + "\n";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
  }
}

// Stands in for the user while a preview runs modally: a message posted to
// its handle before the preview opens arrives inside the preview's modal
// loop. It takes a copy of what the open preview shows and presses Okay.
class TPreviewWatcher : public TWinControl {
public:
  using TWinControl::TWinControl;
  // A message number of its own, above WM_USER.
  static constexpr std::uint32_t WM_LOOK = WM_USER + 61;

  // The message waits in the queue until a loop dispatches it. An ASSERT here fails the test but
  // returns only from Arm.
  void Arm() { ASSERT_TRUE(PostMessage(Handle(), WM_LOOK, 0, 0)); }
  // Other messages go to the base class. On WM_LOOK the watcher looks for a modal TFBCModal among
  // the application's forms, copies its picture and presses BitBtn1 to close it. With no preview
  // open, the message is dropped.
  void WndProc(TMessage& Message) override {
    if (Message.Msg != WM_LOOK) return TWinControl::WndProc(Message);
    for (int i = 0; i < Application().FormCount(); ++i)
      if (auto* preview = dynamic_cast<TFBCModal*>(Application().Forms(i)); preview && preview->Modal()) {
        ++Previews;
        Shown.Assign(preview->Image1->GetPicture()->GetBitmap());
        preview->BitBtn1->Click();
        return;
      }
  }
  int Previews = 0;
  TBitmap Shown;
};

// Counts every TFBCModal still in the application's form list, modal or not.
int OpenPreviews() {
  int n = 0;
  for (int i = 0; i < Application().FormCount(); ++i) n += dynamic_cast<TFBCModal*>(Application().Forms(i)) != nullptr;
  return n;
}

TEST_F(TolvaneRegTest, DoubleClickPreviewsBitmapBarcodesAndShowsAboutOnTheRest) {
  ASSERT_EQ(Application().DisplayKind(), "headless");
  TSixComponents six;
  for (const auto& [name, component] : six.All) {
    SCOPED_TRACE(name);
    // A new watcher per component, so Previews counts only that component's previews.
    TPreviewWatcher watcher(nullptr);
    watcher.Arm();
    testing::internal::CaptureStdout();
    GetComponentEditor(component)->Edit();
    const std::string out = testing::internal::GetCapturedStdout();
    // When Edit showed the About text instead, no modal loop ran, so the posted message is still
    // queued. It is dispatched here, finds no preview, and Previews stays 0.
    Application().ProcessMessages();  // the watcher's message, when no preview ran

    // Bitmap barcodes preview their bitmap and print nothing. All other components print the About
    // text.
    if (auto* bmp = dynamic_cast<TBitmapBarcode*>(component)) {
      EXPECT_EQ(out, "");
      EXPECT_EQ(watcher.Previews, 1);
      ASSERT_GT(bmp->GetBitmap()->GetWidth(), 0);
      EXPECT_TRUE(SamePixels(watcher.Shown, *bmp->GetBitmap()));
    } else {
      EXPECT_EQ(watcher.Previews, 0);
      std::string expected;
      for (const std::string& line : MessageLines(AboutText(name))) expected += line + "\n";
      EXPECT_EQ(out, expected);
    }
    EXPECT_EQ(OpenPreviews(), 0) << "the preview form is freed";
  }
}

TEST_F(TolvaneRegTest, BitmapEllipsisPreviewsTheFirstSelectedBarcode) {
  TComponent root(nullptr);
  auto* first = new TBarcodeBmp(&root);
  auto* second = new TBarcodeBmp(&root);
  auto* third = new TBarcodeBmp(&root);
  first->SetBarcodeText("12");
  second->SetBarcodeText("ABCDEFGH");
  third->SetBarcodeText("345");
  auto editor = CreatePropertyEditor({first, second, third}, TBarcodeBmp::ClassInfo.FindProperty("Bitmap"));
  ASSERT_TRUE(editor->GetAttributes().Contains(paDialog));
  // Reads come from the first selected object: the ordinal is first's bitmap address.
  EXPECT_EQ(editor->GetOrdValue(), static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(first->GetBitmap())));

  TPreviewWatcher watcher(nullptr);
  watcher.Arm();
  // The preview shows first's bitmap. second has a longer, different text, so its pixels must not
  // match.
  editor->Edit();
  EXPECT_EQ(watcher.Previews, 1);
  EXPECT_TRUE(SamePixels(watcher.Shown, *first->GetBitmap()));
  EXPECT_FALSE(SamePixels(watcher.Shown, *second->GetBitmap()));
  EXPECT_EQ(OpenPreviews(), 0);
}

TEST_F(TolvaneRegTest, TypingBarcodeTextRepaintsTheControlAtEachChange) {
  struct TCountingDesigner : TFormDesigner {
    int Count = 0;
    void Modified() override { ++Count; }
  } designer;
  TForm form(nullptr);
  // The form is sized, shown and allowed to paint first, so each pass counted below comes from a
  // text change.
  form.SetBounds(0, 0, 400, 100);
  auto* barcode = new TBarcode(&form);
  barcode->SetParent(&form);
  barcode->SetBarcodeType(bcCode39);
  form.ShowForm();
  Application().ProcessMessages();

  auto editor = CreatePropertyEditor({barcode}, TBarcode::ClassInfo.FindProperty("BarcodeText"), &designer);
  ASSERT_TRUE(editor->GetAttributes().Contains(paAutoUpdate));
  // With paAutoUpdate the inspector applies the text at each keystroke.
  std::string typed;
  int width = barcode->GetWidth();
  // Seven characters, each applied with its own SetValue, give the seven Modified calls checked at
  // the end.
  for (char c : std::string("TOLVANE")) {
    typed += c;
    const std::uint64_t before = form.PaintPasses();
    editor->SetValue(typed);
    Application().ProcessMessages();
    EXPECT_EQ(barcode->GetBarcodeText(), typed);
    EXPECT_GT(form.PaintPasses(), before) << typed;
    // The control grew with the symbol, so what was painted is the new text.
    EXPECT_GT(barcode->GetWidth(), width) << typed;
    width = barcode->GetWidth();
  }
  EXPECT_EQ(designer.Count, 7);
}

TEST(PalettePictureTest, SixSixteenColourPicturesInThePackage) {
  const std::vector<std::string> names = {"TBARCODE",     "TBARCODEBMP",    "TDBBARCODEBMP",
                                          "TDBEXPORTQRY", "TKEYBOARDWEDGE", "TLINKLABEL"};
  // The expected names are in alphabetical order.
  EXPECT_EQ(PalettePictureNames(), names);
  std::vector<std::vector<std::uint8_t>> seen;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const TResourceEntry* res = FindResource(name, "BITMAP");
    ASSERT_NE(res, nullptr);
    const std::vector<std::uint8_t> stored(res->Data, res->Data + res->Size);
    // The package holds what the drawing code draws (rewrite design/palette
    // from DrawPalettePicture after changing a picture).
    EXPECT_EQ(stored, DrawPalettePicture(name));
    // At least 30 bytes are needed to read the two bytes at offset 28.
    ASSERT_GE(stored.size(), 30u);
    // A BMP file starts with 'B'. Offset 28 is the bits-per-pixel field (14-byte file header plus
    // 14), and 4 bits gives sixteen colours, matching pf4bit.
    EXPECT_EQ(stored[0], 'B');
    EXPECT_EQ(stored[28], 4) << "bits per pixel";
    TBitmap bmp;
    bmp.LoadFromBMP(stored.data(), stored.size());
    EXPECT_EQ(bmp.GetWidth(), 24);
    EXPECT_EQ(bmp.GetHeight(), 24);
    EXPECT_EQ(bmp.GetPixelFormat(), pf4bit);
    // Each picture must differ from every earlier one.
    for (const auto& other : seen) EXPECT_NE(stored, other) << "two pictures alike";
    seen.push_back(stored);
  }
  // An unknown name draws nothing: the result is an empty vector.
  EXPECT_TRUE(DrawPalettePicture("TNOSUCH").empty());
}

}  // namespace
