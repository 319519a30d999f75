// The form font: "MS Sans Serif" drawn from fonts-wine's bitmap strikes, its
// sizes, synthetic bold, and the fallback to the outline sans family.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <set>
#include <string>

#include <vcl/Graphics.h>

#include "Fonts.h"

namespace vcl::fonts {
// Defined in Fonts.cpp and kept out of its header: points the form font at
// another strike file (null: the installed one).
void OverrideFormFontFileForTesting(const char* Path);
}  // namespace vcl::fonts

namespace {

using namespace vcl;
using fonts::TFontSpec;
using fonts::TTextMetrics;

constexpr const char* StrikeFile = "/usr/share/wine/fonts/sserife.fon";

TColor PixelOf(const TBitmap& B, int X, int Y) { return static_cast<TColor>(B.ScanLine(Y)[X] & 0xFFFFFFu); }

// Text drawn black on white with a clear brush, and what it left.
struct TInk {
  int Left = INT32_MAX, Right = -1, Top = INT32_MAX, Bottom = -1;  // ink box, Right/Bottom inclusive
  std::set<TColor> Colors;                                         // every colour in the bitmap
  std::string Rows;                                                // '#' for black, '.' otherwise, rows ended by '\n'
};

TInk Draw(const TFontSpec& Spec, const std::string& Text, int W = 120, int H = 40) {
  TBitmap b;
  b.SetSize(W, H);
  TCanvas& c = *b.GetCanvas();
  c.GetBrush()->SetStyle(bsClear);
  TFont& f = *c.GetFont();
  f.SetName(Spec.Name);
  f.SetHeight(Spec.Height);
  TFontStyles style;
  if (Spec.Bold) style.Include(fsBold);
  if (Spec.Italic) style.Include(fsItalic);
  f.SetStyle(style);
  f.SetColor(clBlack);
  c.TextOut(0, 0, Text);
  TInk ink;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const TColor p = PixelOf(b, x, y);
      ink.Colors.insert(p);
      ink.Rows += p == clBlack ? '#' : '.';
      if (p != clWhite) {
        ink.Left = std::min(ink.Left, x), ink.Right = std::max(ink.Right, x);
        ink.Top = std::min(ink.Top, y), ink.Bottom = std::max(ink.Bottom, y);
      }
    }
    ink.Rows += '\n';
  }
  return ink;
}

class FormFontTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(StrikeFile)) << StrikeFile << " is missing: fonts-wine is part of the set-up";
  }
  void TearDown() override { fonts::OverrideFormFontFileForTesting(nullptr); }
};

TEST_F(FormFontTest, SizesPickTheStrikeOrFallBack) {
  // The file holds strikes of em 11, 13 and 16 (8, 10 and 12 points) with
  // cells of 13, 16 and 20 rows. Sizes within an eighth of a strike use it;
  // others are drawn by the outline sans family at their own size.
  struct TCase {
    std::int32_t Height;
    const char* Family;
    std::int32_t Cell;  // ascent + descent
  };
  const TCase cases[] = {
      {-11, "MS Sans Serif", 13}, {-13, "MS Sans Serif", 16}, {-16, "MS Sans Serif", 20},
      {-12, "MS Sans Serif", 13},  // a tie between 11 and 13 goes to the smaller
      {13, "MS Sans Serif", 13},   {14, "MS Sans Serif", 13},   // largest cell that fits
      {20, "MS Sans Serif", 20},   {-40, "Liberation Sans", 0},  {-6, "Liberation Sans", 0},
      {40, "Liberation Sans", 40},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("Height " + std::to_string(c.Height));
    const TFontSpec spec{"MS Sans Serif", c.Height, false, false};
    EXPECT_EQ(fonts::FamilyName(spec), c.Family);
    const TTextMetrics m = fonts::GetMetrics(spec);
    if (c.Cell) {
      EXPECT_EQ(m.Ascent + m.Descent, c.Cell);
    }
  }
  // A form's default font is this one at 8 points.
  TBitmap b;
  b.SetSize(1, 1);
  EXPECT_EQ(b.GetCanvas()->GetFont()->GetName(), "MS Sans Serif");
  EXPECT_EQ(b.GetCanvas()->TextHeight("Hg"), 13);
  EXPECT_EQ(fonts::GetMetrics({"MS Sans Serif", -11, false, false}).Ascent, 11);
}

TEST_F(FormFontTest, GlyphsAreCrispAndWhereMeasured) {
  const TFontSpec spec{"MS Sans Serif", -11, false, false};
  // The 8-point "A" as the strike draws it, its cell's top row at y 0: the
  // glyph body ends on row 10, the last above the baseline (ascent 11).
  const TInk a = Draw(spec, "A", 8, 13);
  EXPECT_EQ(a.Rows,
            "........\n"
            "........\n"
            "...#....\n"
            "...#....\n"
            "..#.#...\n"
            "..#.#...\n"
            ".#...#..\n"
            ".#####..\n"
            "#.....#.\n"
            "#.....#.\n"
            "#.....#.\n"
            "........\n"
            "........\n");
  EXPECT_EQ(fonts::MeasureText(spec, "A"), 7);

  // Every character of the 8-bit set draws only black and white, inside the
  // advance MeasureText gives it and inside the cell.
  for (int ch = 0x21; ch <= 0xFF; ++ch) {
    if (ch >= 0x7F && ch < 0xA1) continue;  // controls and the no-break space have no ink
    const std::string text(1, static_cast<char>(ch));
    SCOPED_TRACE("character " + std::to_string(ch));
    for (bool bold : {false, true}) {
      const TFontSpec s{"MS Sans Serif", -11, bold, false};
      const TInk ink = Draw(s, text, 24, 16);
      ASSERT_GE(ink.Right, 0) << "no ink";
      EXPECT_TRUE(ink.Colors == (std::set<TColor>{clBlack, clWhite}));
      EXPECT_GE(ink.Left, 0);
      EXPECT_LT(ink.Right, fonts::MeasureText(s, text));
      EXPECT_LT(ink.Bottom, 13);
    }
  }
  // A run of text is the sum of its advances, and its ink stays inside it.
  const TInk hello = Draw(spec, "Hello, World");
  EXPECT_LT(hello.Right, fonts::MeasureText(spec, "Hello, World"));
  EXPECT_TRUE(hello.Colors == (std::set<TColor>{clBlack, clWhite}));
}

TEST_F(FormFontTest, BoldAndItalicAreSynthesised) {
  const TFontSpec regular{"MS Sans Serif", -11, false, false}, bold{"MS Sans Serif", -11, true, false},
      italic{"MS Sans Serif", -11, false, true};
  EXPECT_EQ(fonts::FamilyName(bold), "MS Sans Serif");
  EXPECT_EQ(fonts::MeasureText(bold, "AAA"), fonts::MeasureText(regular, "AAA") + 3);
  // Emboldening doubles every vertical stem of "l" (one column wide).
  EXPECT_EQ(Draw(bold, "l").Right - Draw(bold, "l").Left, Draw(regular, "l").Right - Draw(regular, "l").Left + 1);
  // Italic keeps the advances and the bottom row, and leans the top right.
  EXPECT_EQ(fonts::MeasureText(italic, "Hello"), fonts::MeasureText(regular, "Hello"));
  const TInk upright = Draw(regular, "l"), leaning = Draw(italic, "l");
  EXPECT_EQ(leaning.Top, upright.Top);
  EXPECT_EQ(leaning.Bottom, upright.Bottom);
  EXPECT_GT(leaning.Right, upright.Right);
  EXPECT_TRUE(leaning.Colors == (std::set<TColor>{clBlack, clWhite}));
}

TEST_F(FormFontTest, MissingStrikeFileFallsBackToTheSansFamily) {
  fonts::OverrideFormFontFileForTesting("/nonexistent/sserife.fon");
  const TFontSpec spec{"MS Sans Serif", -11, false, false};
  EXPECT_EQ(fonts::FamilyName(spec), "Liberation Sans");
  EXPECT_GT(fonts::MeasureText(spec, "Hello"), 0);
  // Outline glyphs are antialiased: grey levels between black and white.
  EXPECT_GT(Draw(spec, "Hello").Colors.size(), 2u);
  fonts::OverrideFormFontFileForTesting(nullptr);
  EXPECT_EQ(fonts::FamilyName(spec), "MS Sans Serif");
}

}  // namespace
