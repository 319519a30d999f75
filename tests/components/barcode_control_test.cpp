// The barcode control on a headless form: its width follows the symbol at
// each paint, setters only ask for repaints, and what it paints is what the
// bitmap component draws for the same settings.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include <vcl/Forms.h>

#include "Barcode.h"

using namespace tolvane;
using namespace vcl;

namespace {

// A shown form with one barcode control at (BcLeft, BcTop).
class BarcodeControlTest : public ::testing::Test {
protected:
  // Where the fixture's control sits on the form, so that control coordinates (x, y) are form
  // pixels (BcLeft + x, BcTop + y) in Pixel and ShowsBitmap.
  static constexpr int BcLeft = 7, BcTop = 5;

  // Each test starts with a 600 x 120 form in the button face colour, holding one barcode control
  // that has already had its first paint.
  void SetUp() override {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 600, 120);
    Form->SetColor(clBtnFace);
    // The form owns the control and frees it when the fixture's unique_ptr is reset, so Bc stays a
    // plain pointer and is never deleted here.
    Bc = new TBarcode(Form.get());
    // Without a parent the control would have nowhere to paint on the form's surface.
    Bc->SetParent(Form.get());
    Bc->SetLeft(BcLeft);
    Bc->SetTop(BcTop);
    Form->ShowForm();
    // Settling here leaves no paint pending, which EverySetterAsksForARepaintEvenWithTheSameValue
    // asserts before each of its setters.
    Settle();
  }

  // Setters only queue repaints, so width and pixels are checked after this has run the queued
  // messages, paints included.
  void Settle() { Application().ProcessMessages(); }

  // Paint passes the next ProcessMessages runs.
  std::uint64_t PassesToSettle() {
    // The count is the change in the form's paint counter around one Settle, so passes from
    // earlier steps are not counted.
    const std::uint64_t before = Form->PaintPasses();
    Settle();
    return Form->PaintPasses() - before;
  }

  // Pixels outside the control keep this value, so it serves as "untouched".
  static std::uint32_t Face() { return static_cast<std::uint32_t>(ColorToRGB(clBtnFace)); }
  // Only the low 24 bits are compared, so the top byte of the 32-bit scan-line word never makes
  // two equal colours differ.
  std::uint32_t Pixel(int X, int Y) const { return Form->Surface().ScanLine(Y)[X] & 0xFFFFFFu; }

  // The control's area of the form equals Expected pixel for pixel.
  ::testing::AssertionResult ShowsBitmap(const TBitmap& Expected) const {
    // Sizes are compared first, so the pixel loop never reads past either image; a 20 x 50 control
    // against a 22 x 50 bitmap fails here with both sizes.
    if (Bc->GetWidth() != Expected.GetWidth() || Bc->GetHeight() != Expected.GetHeight())
      return ::testing::AssertionFailure() << "control " << Bc->GetWidth() << "x" << Bc->GetHeight() << ", bitmap "
                                           << Expected.GetWidth() << "x" << Expected.GetHeight();
    // Only the first differing pixel is reported, in bitmap coordinates, not form coordinates.
    for (int y = 0; y < Expected.GetHeight(); ++y)
      for (int x = 0; x < Expected.GetWidth(); ++x)
        if (Pixel(BcLeft + x, BcTop + y) != (Expected.ScanLine(y)[x] & 0xFFFFFFu))
          return ::testing::AssertionFailure() << "first difference at (" << x << ", " << y << ")";
    return ::testing::AssertionSuccess();
  }

  // What the bitmap component draws for the control's current settings.
  std::unique_ptr<TBarcodeBmp> Reference() const {
    // The type is set before the text, so the control's already filtered text is filtered again
    // for the same type and comes through as it is. The width is not copied: the bitmap works out
    // its own.
    auto b = std::make_unique<TBarcodeBmp>(nullptr);
    b->SetHeight(Bc->GetHeight());
    b->SetColor(Bc->GetColor());
    b->SetScale(Bc->GetScale());
    b->SetInterpret(Bc->GetInterpret());
    b->SetBarcodeType(Bc->GetBarcodeType());
    b->SetBarcodeText(Bc->GetBarcodeText());
    return b;
  }

  std::unique_ptr<TForm> Form;
  TBarcode* Bc = nullptr;
};

// A control with no parent shows the defaults: 20 x 50 with empty text.
TEST_F(BarcodeControlTest, NewControlPaintsAnEmptySymbolInItsColour) {
  TBarcode fresh(nullptr);
  EXPECT_EQ(fresh.GetWidth(), 20);
  EXPECT_EQ(fresh.GetHeight(), 50);
  EXPECT_EQ(fresh.GetBarcodeText(), "");
  EXPECT_EQ(fresh.GetBarcodeType(), bcCode128);
  EXPECT_EQ(fresh.GetScale(), 1);
  EXPECT_TRUE(fresh.GetInterpret());
  EXPECT_EQ(fresh.GetColor(), clWhite);
  EXPECT_EQ(fresh.GetCanvas()->GetBrush()->GetStyle(), bsSolid);

  // The fixture's control has had its first paint.
  EXPECT_EQ(Bc->GetWidth(), 20);
  // An empty symbol fills the whole 20 x 50 area with the control's colour, white here.
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(Pixel(BcLeft + x, BcTop + y), static_cast<std::uint32_t>(clWhite));
  // Nothing beyond the control was touched.
  EXPECT_EQ(Pixel(BcLeft + 20, BcTop), Face());
  EXPECT_EQ(Pixel(BcLeft, BcTop + 50), Face());
}

// The cases run in turn on the same control, so each one starts from the width the previous case
// left. For example, "text to empty" clears "HELLO" while the type is Code 39 and the scale is 3.
TEST_F(BarcodeControlTest, SettersChangeTheWidthOnlyAtTheNextPaint) {
  struct TCase {
    const char* What;
    std::function<void(TBarcode&)> Set;
  } cases[] = {
      {"text", [](TBarcode& B) { B.SetBarcodeText("HELLO"); }},
      {"type", [](TBarcode& B) { B.SetBarcodeType(bcCode39); }},
      {"scale", [](TBarcode& B) { B.SetScale(3); }},
      {"text to empty", [](TBarcode& B) { B.SetBarcodeText(""); }},
      {"type to a fixed length", [](TBarcode& B) { B.SetBarcodeType(bcEAN8); B.SetBarcodeText("1234567"); }},
  };
  for (const TCase& c : cases) {
    const int before = Bc->GetWidth();
    c.Set(*Bc);
    // A setter alone never resizes the control.
    EXPECT_EQ(Bc->GetWidth(), before) << c.What;
    Settle();
    EXPECT_EQ(Bc->GetWidth(), CalcWidth(Bc->GetScale(), Bc->GetBarcodeType(), Bc->GetBarcodeText())) << c.What;
    EXPECT_NE(Bc->GetWidth(), before) << c.What;
  }
}

TEST_F(BarcodeControlTest, AWidthSetByTheProgramLastsOnlyUntilTheNextPaint) {
  Bc->SetBarcodeText("ABC");
  Settle();
  const int symbol = Bc->GetWidth();
  // Zero, a width below the symbol's and one far above it all return to the symbol's width.
  for (int width : {0, 5, symbol + 200}) {
    Bc->SetWidth(width);
    EXPECT_EQ(Bc->GetWidth(), std::max(width, 1));  // no width at all would never be painted
    Settle();
    EXPECT_EQ(Bc->GetWidth(), symbol) << width;
    EXPECT_TRUE(ShowsBitmap(*Reference()->GetBitmap())) << width;
  }
  // The height is the program's.
  Bc->SetHeight(80);
  // Unlike the width, the set height of 80 survives the paint, and the reference bitmap is drawn
  // at that height.
  Settle();
  EXPECT_EQ(Bc->GetHeight(), 80);
  EXPECT_TRUE(ShowsBitmap(*Reference()->GetBitmap()));
}

TEST_F(BarcodeControlTest, ASymbolOfNoWidthDoesNotStopLaterPaints) {
  Bc->SetBarcodeText("ABC");
  // A scale of zero or below paints a control one pixel wide. The check is that a later valid
  // scale still triggers a paint that restores the full width and picture.
  for (int scale : {0, -2}) {
    Bc->SetScale(scale);
    Settle();
    EXPECT_EQ(Bc->GetWidth(), 1) << scale;
    Bc->SetScale(2);
    Settle();
    EXPECT_EQ(Bc->GetWidth(), CalcWidth(2, bcCode128, "ABC")) << scale;
    EXPECT_TRUE(ShowsBitmap(*Reference()->GetBitmap())) << scale;
  }
}

// The cases mix symbologies, scales, Interpret on and off, and colours, including one that is not
// a named colour.
TEST_F(BarcodeControlTest, PaintsWhatTheBitmapComponentDraws) {
  struct TCase {
    TBarCodeType Type;
    const char* Text;
    int Scale;
    bool Interpret;
    TColor Color;
  } cases[] = {
      {bcCode128, "Tolvane 42", 1, true, clWhite},
      {bcCode39, "ABC-1", 2, true, clYellow},
      {bcEAN13, "400638133393", 1, true, clWhite},
      {bcUPCE, "0123456", 2, false, clAqua},
      {bcPOSTNET, "12345", 1, true, clWhite},
      {bcCode93, "x", 3, false, RGB(200, 220, 240)},
      {bcUPC5ext, "52495", 1, true, clWhite},
  };
  for (const TCase& c : cases) {
    Bc->SetBarcodeType(c.Type);
    Bc->SetBarcodeText(c.Text);
    Bc->SetScale(c.Scale);
    Bc->SetInterpret(c.Interpret);
    Bc->SetColor(c.Color);
    Settle();
    // The expected width uses the control's held text, which is the case text after filtering for
    // the type.
    EXPECT_EQ(Bc->GetWidth(), CalcWidth(c.Scale, c.Type, Bc->GetBarcodeText())) << c.Text;
    EXPECT_TRUE(ShowsBitmap(*Reference()->GetBitmap())) << c.Text;
    // The resize during the paint must not leave another paint queued once Settle returns.
    EXPECT_FALSE(Form->PaintPending()) << c.Text;
  }
}

// After a shrink, the strip between the new and the old width must be repainted with the form's
// face colour.
TEST_F(BarcodeControlTest, AShorterSymbolLeavesNothingOfTheLongerOneBehind) {
  Bc->SetBarcodeText("A LONG TEXT FOR A WIDE SYMBOL");
  Settle();
  const int wide = Bc->GetWidth();
  Bc->SetBarcodeText("A");
  Settle();
  ASSERT_LT(Bc->GetWidth(), wide);
  EXPECT_TRUE(ShowsBitmap(*Reference()->GetBitmap()));
  for (int y = 0; y < Bc->GetHeight(); ++y)
    for (int x = Bc->GetWidth(); x < wide; ++x)
      ASSERT_EQ(Pixel(BcLeft + x, BcTop + y), Face()) << x << ", " << y;
}

// The held text is the filtered text. Code 39 uppercases and drops the tab, EAN-8 keeps only the
// digits, and a switch back to a wider character set cannot restore what was dropped.
TEST_F(BarcodeControlTest, TextIsKeptFilteredAndATypeSwitchDoesNotBringCharactersBack) {
  Bc->SetBarcodeType(bcCode39);
  Bc->SetBarcodeText("abc-12\t");
  EXPECT_EQ(Bc->GetBarcodeText(), "ABC-12");
  Bc->SetBarcodeType(bcEAN8);
  EXPECT_EQ(Bc->GetBarcodeText(), "12");
  Bc->SetBarcodeType(bcCode128);
  EXPECT_EQ(Bc->GetBarcodeText(), "12");
  Bc->SetBarcodeText("a\tb");  // Code 128 here carries no control characters
  EXPECT_EQ(Bc->GetBarcodeText(), "ab");
}

// Even setting a value to what it already is queues exactly one paint pass.
TEST_F(BarcodeControlTest, EverySetterAsksForARepaintEvenWithTheSameValue) {
  Bc->SetBarcodeText("SAME");
  Settle();
  struct TCase {
    const char* What;
    std::function<void()> Set;
  } cases[] = {
      {"BarcodeText", [&] { Bc->SetBarcodeText(Bc->GetBarcodeText()); }},
      {"BarcodeType", [&] { Bc->SetBarcodeType(Bc->GetBarcodeType()); }},
      {"Scale", [&] { Bc->SetScale(Bc->GetScale()); }},
      {"Interpret", [&] { Bc->SetInterpret(Bc->GetInterpret()); }},
      {"Color", [&] { Bc->SetColor(Bc->GetColor()); }},
  };
  for (const TCase& c : cases) {
    // This holds for every case because the previous case's PassesToSettle drained the queue.
    ASSERT_FALSE(Form->PaintPending()) << c.What;
    c.Set();
    EXPECT_TRUE(Form->PaintPending()) << c.What;
    EXPECT_EQ(PassesToSettle(), 1u) << c.What;
  }
}

// The five setters queue a single paint. The width change made during that paint costs a second
// pass.
TEST_F(BarcodeControlTest, SettersInARowCostOnePaintOrTwoWhenTheWidthChanges) {
  Bc->SetBarcodeText("ONE");
  Bc->SetInterpret(false);
  Bc->SetColor(clYellow);
  Bc->SetScale(2);
  Bc->SetBarcodeType(bcCode39);
  EXPECT_EQ(PassesToSettle(), 2u);

  Bc->SetInterpret(true);
  Bc->SetColor(clWhite);
  Bc->SetBarcodeText("TWO");  // same length: same width
  // No setter in this group changes the width, so the paint needs no follow-up pass.
  EXPECT_EQ(PassesToSettle(), 1u);
  EXPECT_TRUE(ShowsBitmap(*Reference()->GetBitmap()));
}

TEST_F(BarcodeControlTest, ColourAndVisibleAreTheControlsOwn) {
  Bc->SetBarcodeText("C");
  Bc->SetColor(clLime);
  Settle();
  EXPECT_EQ(Pixel(BcLeft, BcTop), static_cast<std::uint32_t>(clLime));
  EXPECT_TRUE(ShowsBitmap(*Reference()->GetBitmap()));

  // While hidden, the control's area shows the form's face colour.
  Bc->SetVisible(false);
  Settle();
  for (int x = 0; x < Bc->GetWidth(); ++x) ASSERT_EQ(Pixel(BcLeft + x, BcTop + 1), Face());
  Bc->SetVisible(true);
  Settle();
  EXPECT_TRUE(ShowsBitmap(*Reference()->GetBitmap()));
}

// The stored form keeps the width set by the program, 3 here, because no paint has run yet to
// replace it.
TEST_F(BarcodeControlTest, StoredControlLoadsAndPaintsTheStoredSymbol) {
  Form->SetName("Form1");
  Bc->SetName("Barcode1");
  Bc->SetBarcodeType(bcCode93);
  Bc->SetBarcodeText("a\tb");  // the default type would drop the tab
  Bc->SetScale(2);
  Bc->SetInterpret(false);
  Bc->SetHeight(40);
  Bc->SetColor(clAqua);
  Bc->SetWidth(3);  // left to the next paint; stored as it is
  const std::string text = WriteComponentText(*Form);
  EXPECT_NE(text.find("    Width = 3\n"
                      "    Height = 40\n"
                      "    BarcodeText = 'a'#9'b'\n"
                      "    BarcodeType = bcCode93\n"
                      "    Scale = 2\n"
                      "    Interpret = False\n"
                      "    Color = clAqua\n"
                      "  end\n"),
            std::string::npos)
      << text;
  // This paints the original form; its surface becomes the reference for the loaded copy.
  Settle();

  // The classes are registered only for the read, which must build the form and the barcode by
  // class name.
  RegisterClasses({&TForm::ClassInfo, &TBarcode::ClassInfo});
  std::unique_ptr<TComponent> copy(ReadComponentText(text, nullptr));
  UnRegisterClass(&TBarcode::ClassInfo);
  UnRegisterClass(&TForm::ClassInfo);
  auto* form = As<TForm>(copy.get());
  auto* loaded = As<TBarcode>(form->FindComponent("Barcode1"));
  // BarcodeText is stored before BarcodeType. The tab survives only because the text read is
  // filtered by the Code 93 type read after it, not by the default Code 128.
  EXPECT_EQ(loaded->GetBarcodeText(), "a\tb");
  {  // The stored copy ends with the loading: a later read of a form that
     // stores only the type refilters the text the control has now.
    TBarcode other(nullptr);
    other.SetBarcodeType(bcCode93);
    ReadComponentTextInto("object B: TBarcode\n  BarcodeText = 'a'#9'b'\n  BarcodeType = bcCode93\nend\n", other);
    other.SetBarcodeText("");
    // This read stores only the type. What gets refiltered is the empty text set just above, not
    // the earlier stored "a\tb".
    ReadComponentTextInto("object B: TBarcode\n  BarcodeType = bcCode39\nend\n", other);
    EXPECT_EQ(other.GetBarcodeText(), "");
  }
  EXPECT_EQ(loaded->GetParent(), form);
  // The loaded width stays at the stored 3 until the loaded form paints.
  EXPECT_EQ(loaded->GetWidth(), 3);
  form->ShowForm();
  Application().ProcessMessages();
  EXPECT_EQ(loaded->GetWidth(), CalcWidth(2, bcCode93, "a\tb"));
  // Whole 32-bit words are compared at the same form positions on both surfaces.
  for (int y = 0; y < loaded->GetHeight(); ++y)
    for (int x = 0; x < loaded->GetWidth(); ++x)
      ASSERT_EQ(form->Surface().ScanLine(BcTop + y)[BcLeft + x], Form->Surface().ScanLine(BcTop + y)[BcLeft + x])
          << x << ", " << y;
}

}  // namespace
