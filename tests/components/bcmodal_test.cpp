// The barcode preview form: its stored layout, the Okay glyph, the copy it
// shows, where the picture and the form go, and how its modal loop ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <vcl/Messages.h>

#include "BCModal.h"
#include "WindowBackend.h"

using namespace tolvane;
using namespace vcl;

// The package's resource module, registered when the library loads.
extern const vcl::TResourceModule TolvaneResources;

namespace {

// A property's text by path ("Font.Name"), walking the sub-objects.
std::string PropText(TPersistent& Object, const std::string& Path) {
  TPersistent* target = &Object;
  std::string rest = Path;
  for (std::size_t dot; (dot = rest.find('.')) != std::string::npos; rest.erase(0, dot + 1)) {
    const TPropInfo* p = target->ClassType()->FindProperty(rest.substr(0, dot));
    if (!p || p->Kind != TTypeKind::Class) return "<no sub-object " + Path + ">";
    target = dynamic_cast<TPersistent*>(p->GetObj(*target));
  }
  const TPropInfo* p = target->ClassType()->FindProperty(rest);
  return p ? GetPropText(*target, *p) : "<no property " + Path + ">";
}

TColor PixelAt(const TBitmap& B, int X, int Y) { return static_cast<TColor>(B.ScanLine(Y)[X] & 0xFFFFFFu); }

// Where Image1's client area lies on the form: Panel1 at (8, 8), its two
// one-pixel bevels, then the 213 x 157 image.
constexpr TRect ImageArea = {10, 10, 10 + 213, 10 + 157};

TEST(BCModalTest, StoredLayoutReadsBackPropertyByProperty) {
  TFBCModal form(nullptr);
  ASSERT_NE(form.Panel1, nullptr);
  ASSERT_NE(form.Image1, nullptr);
  ASSERT_NE(form.BitBtn1, nullptr);
  EXPECT_EQ(form.GetName(), "FBCModal");
  // Declared in this order, each a child of the form except Image1.
  ASSERT_EQ(form.ComponentCount(), 3);
  EXPECT_EQ(form.Components(0), form.Panel1);
  EXPECT_EQ(form.Components(1), form.Image1);
  EXPECT_EQ(form.Components(2), form.BitBtn1);
  EXPECT_EQ(form.Panel1->GetParent(), &form);
  EXPECT_EQ(form.Image1->GetParent(), form.Panel1);
  EXPECT_EQ(form.BitBtn1->GetParent(), &form);

  struct TRow {
    TPersistent* Component;
    const char* Property;
    const char* Value;
  };
  const TRow rows[] = {
      {&form, "Caption", "Tolvane SW - Barcode"},
      {&form, "ClientWidth", "232"},
      {&form, "ClientHeight", "205"},
      {&form, "Left", "798"},
      {&form, "Top", "243"},
      {&form, "Position", "poScreenCenter"},
      {&form, "BorderStyle", "bsSingle"},
      {&form, "BorderIcons", "[biSystemMenu]"},
      {&form, "Color", "clBtnFace"},
      {&form, "Font.Name", "MS Sans Serif"},
      {&form, "Font.Height", "-11"},
      {&form, "Font.Color", "clWindowText"},
      {&form, "Font.Charset", "DEFAULT_CHARSET"},
      {&form, "Font.Style", "[]"},
      {&form, "PixelsPerInch", "96"},
      {&form, "TextHeight", "13"},
      {&form, "OldCreateOrder", "False"},
      {form.Panel1, "Left", "8"},
      {form.Panel1, "Top", "8"},
      {form.Panel1, "Width", "217"},
      {form.Panel1, "Height", "161"},
      {form.Panel1, "BevelOuter", "bvLowered"},
      {form.Panel1, "BevelInner", "bvRaised"},
      {form.Panel1, "TabOrder", "0"},
      {form.Image1, "Left", "2"},
      {form.Image1, "Top", "2"},
      {form.Image1, "Width", "213"},
      {form.Image1, "Height", "157"},
      {form.Image1, "Align", "alClient"},
      {form.Image1, "AutoSize", "True"},
      {form.Image1, "Center", "True"},
      {form.BitBtn1, "Left", "147"},
      {form.BitBtn1, "Top", "177"},
      {form.BitBtn1, "Width", "75"},
      {form.BitBtn1, "Height", "25"},
      {form.BitBtn1, "Caption", "&Okay"},
      {form.BitBtn1, "ModalResult", "1"},
      {form.BitBtn1, "TabOrder", "1"},
      {form.BitBtn1, "NumGlyphs", "2"},
  };
  for (const TRow& r : rows)
    EXPECT_EQ(PropText(*r.Component, r.Property), r.Value)
        << static_cast<TComponent*>(r.Component)->GetName() << "." << r.Property;
  EXPECT_EQ(form.GetFont()->GetSize(), 8);
}

// The stored glyph as the form writer would write it, for pasting into
// components/BCModal.form when the drawing changes.
std::string FormHex(const std::vector<std::uint8_t>& Bytes) {
  std::ostringstream out;
  out << "    Glyph.Data = {\n";
  char hex[3];
  for (std::size_t i = 0; i < Bytes.size(); ++i) {
    if (i % 32 == 0) out << (i ? "\n" : "") << "      ";
    std::snprintf(hex, sizeof hex, "%02X", Bytes[i]);
    out << hex;
  }
  out << "\n      }\n";
  return out.str();
}

TEST(BCModalTest, GlyphIsTheDrawnSixteenColourCheckMark) {
  TFBCModal form(nullptr);
  const TBitmap& glyph = *form.BitBtn1->GetGlyph();
  const std::vector<std::uint8_t> drawn = DrawOkayGlyph();
  ASSERT_EQ(glyph.SaveToBMP(), drawn) << "the stored glyph differs from the drawing; the stored form wants:\n"
                                      << FormHex(drawn);
  ASSERT_GE(drawn.size(), 54u);
  EXPECT_EQ(drawn[28], 4) << "bits per pixel";
  EXPECT_EQ(glyph.GetPixelFormat(), pf4bit);
  ASSERT_EQ(glyph.GetWidth(), 36);
  ASSERT_EQ(glyph.GetHeight(), 18);
  EXPECT_EQ(glyph.GetTransparentColor(), RGB(128, 128, 0));

  // The two images: a green mark whose outline is darker than its inside,
  // and the same mark in shadow grey over a white copy one pixel down and
  // to the right. Everything else is the olive background.
  auto mark = [&](int X, int Y) { return X >= 0 && Y >= 0 && X < 18 && Y < 18 && PixelAt(glyph, X, Y) != clOlive; };
  int markPixels = 0, minInsideGreen = 255, maxEdgeGreen = 0;
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 18; ++x) {
      const TColor normal = PixelAt(glyph, x, y), disabled = PixelAt(glyph, 18 + x, y);
      if (!mark(x, y)) {
        EXPECT_EQ(disabled, mark(x - 1, y - 1) ? clWhite : clOlive) << x << "," << y;
        continue;
      }
      ++markPixels;
      EXPECT_EQ(disabled, clGray) << x << "," << y;
      EXPECT_GT(GetGValue(normal), GetRValue(normal) + 60) << x << "," << y;
      EXPECT_GT(GetGValue(normal), GetBValue(normal) + 60) << x << "," << y;
      const bool edge = !mark(x - 1, y) || !mark(x + 1, y) || !mark(x, y - 1) || !mark(x, y + 1);
      if (edge) maxEdgeGreen = std::max<int>(maxEdgeGreen, GetGValue(normal));
      else minInsideGreen = std::min<int>(minInsideGreen, GetGValue(normal));
    }
  EXPECT_GT(markPixels, 50) << "a thick tick";
  EXPECT_LT(maxEdgeGreen, minInsideGreen);
  // The embossed copy must stay inside its image, and the corner that gives
  // the transparent colour must be background in both.
  for (int i = 0; i < 18; ++i) {
    EXPECT_FALSE(mark(17, i));
    EXPECT_FALSE(mark(i, 17));
  }
}

TEST(BCModalTest, WritingTheFormBackKeepsTheSixteenColourGlyph) {
  TFBCModal form(nullptr);
  const std::string text = WriteComponentText(form);
  EXPECT_NE(text.find(FormHex(DrawOkayGlyph())), std::string::npos) << text;
}

TEST(BCModalTest, LayoutResourceIsRegisteredWithTheLibrary) {
  // Nothing here registers it: loading the package did.
  EXPECT_NE(FindResource("TFBCMODAL", "FORM"), nullptr);
}

// A picture whose every pixel says where it came from; blue 77 appears
// nowhere on the form itself.
void FillPattern(TBitmap& B, int W, int H) {
  B.SetSize(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) B.ScanLine(y)[x] = static_cast<std::uint32_t>(RGB(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 77));
}

TEST(BCModalTest, SetBitmapShowsACopy) {
  TFBCModal form(nullptr);
  TBitmap caller;
  FillPattern(caller, 40, 30);
  form.SetBitmap(&caller);
  form.ShowForm();
  TBitmap before;
  before.Assign(&form.Surface());
  caller.GetCanvas()->GetBrush()->SetColor(clRed);
  caller.GetCanvas()->FillRect(Rect(0, 0, 40, 30));
  caller.SetSize(60, 60);
  form.Invalidate();
  form.PaintPendingArea();
  for (int y = 0; y < form.Surface().GetHeight(); ++y)
    for (int x = 0; x < form.Surface().GetWidth(); ++x)
      ASSERT_EQ(PixelAt(form.Surface(), x, y), PixelAt(before, x, y)) << x << "," << y;
  EXPECT_EQ(form.Image1->GetPicture()->GetWidth(), 40);
  form.HideForm();

  form.SetBitmap(nullptr);
  EXPECT_TRUE(form.Image1->GetPicture()->Empty());
}

TEST(BCModalTest, PictureIsCentredAndCutOffWhileTheFormKeepsItsSize) {
  struct TCase {
    int Width, Height;
  } cases[] = {{40, 20}, {41, 21}, {213, 157}, {213, 300}, {313, 257}, {300, 10}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height));
    TFBCModal form(nullptr);
    TBitmap picture;
    FillPattern(picture, c.Width, c.Height);
    form.SetBitmap(&picture);
    form.ShowForm();
    EXPECT_EQ(form.GetClientWidth(), 232);
    EXPECT_EQ(form.GetClientHeight(), 205);
    EXPECT_EQ(form.Image1->BoundsRect(), Rect(2, 2, 215, 159));
    EXPECT_EQ(form.Panel1->BoundsRect(), Rect(8, 8, 225, 169));
    // The picture's top-left corner on the form: centred, so a larger one
    // starts off the image area and is cut off evenly.
    const int left = ImageArea.Left + (213 - c.Width) / 2, top = ImageArea.Top + (157 - c.Height) / 2;
    const TColor face = ColorToRGB(clBtnFace);
    const TBitmap& s = form.Surface();
    for (int y = ImageArea.Top - 2; y < ImageArea.Bottom + 2; ++y)
      for (int x = ImageArea.Left - 2; x < ImageArea.Right + 2; ++x) {
        const bool inImage = x >= ImageArea.Left && x < ImageArea.Right && y >= ImageArea.Top && y < ImageArea.Bottom;
        const bool inPicture = x >= left && x < left + c.Width && y >= top && y < top + c.Height;
        const TColor p = PixelAt(s, x, y);
        if (inImage && inPicture)
          ASSERT_EQ(p, PixelAt(picture, x - left, y - top)) << x << "," << y;
        else if (inImage)
          ASSERT_EQ(p, face) << x << "," << y;
        else
          ASSERT_NE(GetBValue(p), 77) << "picture drawn outside the image at " << x << "," << y;
      }
    form.HideForm();
  }
}

TEST(BCModalTest, OpensCentredOnTheScreenWhateverItsStoredPosition) {
  TFBCModal form(nullptr);
  for (const TPoint stored : {TPoint{798, 243}, TPoint{0, 0}, TPoint{-500, 2000}}) {
    form.SetLeft(stored.X);
    form.SetTop(stored.Y);
    form.ShowForm();
    EXPECT_EQ(form.GetLeft(), (1024 - 232) / 2);
    EXPECT_EQ(form.GetTop(), (768 - 205) / 2);
    auto* window = dynamic_cast<detail::THeadlessWindow*>(form.NativeWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Bounds, Rect(396, 281, 396 + 232, 281 + 205));
    EXPECT_EQ(window->Caption, "Tolvane SW - Barcode");
    // A single border with a close box only.
    EXPECT_FALSE(window->Style.Sizeable);
    EXPECT_TRUE(window->Style.CloseBox);
    EXPECT_FALSE(window->Style.MinimizeBox);
    EXPECT_FALSE(window->Style.MaximizeBox);
    form.HideForm();
  }
}

TEST(BCModalTest, ModalLoopEndsWithTheButtonOrTheCloseBox) {
  struct TPosted {
    std::uint32_t Msg;
    WPARAM WParam;
    LPARAM LParam;
  };
  const LPARAM centre = MakeLParam(147 + 75 / 2, 177 + 25 / 2);
  struct TCase {
    const char* Name;
    std::vector<TPosted> Messages;
    TModalResult Result;
  } cases[] = {
      {"Okay clicked", {{WM_LBUTTONDOWN, MK_LBUTTON, centre}, {WM_LBUTTONUP, 0, centre}}, mrOk},
      {"O typed", {{WM_CHAR, 'o', 0}}, mrOk},
      {"Alt+O", {{WM_SYSCHAR, 'O', 0}}, mrOk},
      {"close box", {{WM_CLOSE, 0, 0}}, mrCancel},
      {"press on Okay, release off it",
       {{WM_LBUTTONDOWN, MK_LBUTTON, centre}, {WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(20, 20)},
        {WM_LBUTTONUP, 0, MakeLParam(20, 20)}},
       mrCancel},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFBCModal form(nullptr);
    TBitmap picture;
    FillPattern(picture, 10, 10);
    form.SetBitmap(&picture);
    const HWND wnd = form.Handle();
    for (const TPosted& m : c.Messages) ASSERT_TRUE(PostMessage(wnd, m.Msg, m.WParam, m.LParam));
    // The close box last, so that the loop ends even when the case's own
    // messages do not end it (and then the result tells).
    ASSERT_TRUE(PostMessage(wnd, WM_CLOSE, 0, 0));
    EXPECT_EQ(form.ShowModal(), c.Result);
    EXPECT_FALSE(form.GetVisible());
    EXPECT_FALSE(form.Modal());
  }
}

TEST(BCModalTest, PreviewsSharingAnOwnerGetTheirOwnNames) {
  TComponent owner(nullptr);
  auto* first = new TFBCModal(&owner);
  auto* second = new TFBCModal(&owner);
  EXPECT_EQ(first->GetName(), "FBCModal");
  EXPECT_EQ(second->GetName(), "FBCModal_1");
  EXPECT_EQ(second->ComponentCount(), 3);
  EXPECT_EQ(second->GetCaption(), "Tolvane SW - Barcode");
}

TEST(BCModalTest, WithoutTheLayoutResourceCreationFails) {
  UnregisterResourceModule(&TolvaneResources);
  EXPECT_THROW(TFBCModal form(nullptr), EResNotFound);
  RegisterResourceModule(&TolvaneResources);
  EXPECT_NO_THROW(TFBCModal form(nullptr));
}

}  // namespace
