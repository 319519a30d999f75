// Bars collected between BeginBars and EndBars must leave every pixel as
// drawing each rectangle at once does: random drawing programs run on two
// bitmaps, one collecting and one not, and every read along the way and the
// final pixels must agree.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <vcl/Graphics.h>

#include "Barcode.h"
#include "BarcodeDef.h"

namespace {

using namespace vcl;

constexpr int Width = 61, Height = 23;

std::vector<std::uint32_t> PixelsOf(const TBitmap& B) {
  std::vector<std::uint32_t> out;
  for (int y = 0; y < B.GetHeight(); ++y) out.insert(out.end(), B.ScanLine(y), B.ScanLine(y) + B.GetWidth());
  return out;
}

// A starting picture that is not plain, so that rows under the bars differ.
void Stripes(TBitmap& B, int Seed) {
  B.SetSize(Width, Height);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x)
      B.ScanLine(y)[x] = (x * 7 + y * 3 + Seed) % 5 == 0 ? 0x00336699u : 0x00FFFFFFu;
}

// One random program, run on Plain directly and on Collecting inside
// BeginBars/EndBars (nested at random). Rows come from a few bands so that
// many rectangles share their rows, as a symbol's bars do.
void RunProgram(unsigned Seed) {
  std::mt19937 rng(Seed);
  auto pick = [&](int N) { return static_cast<int>(rng() % static_cast<unsigned>(N)); };
  TBitmap plain, collecting;
  Stripes(plain, static_cast<int>(Seed));
  Stripes(collecting, static_cast<int>(Seed));
  TCanvas& a = *plain.GetCanvas();
  TCanvas& b = *collecting.GetCanvas();
  const TColor colours[] = {clBlack, clWhite, clRed, clNavy, clNone, clBtnFace};
  const int bandTops[] = {-3, 0, 2, 5}, bandBottoms[] = {9, 15, 23, 30};
  int depth = 1;
  b.BeginBars();
  for (int step = 0; step < 60; ++step) {
    SCOPED_TRACE("seed " + std::to_string(Seed) + ", step " + std::to_string(step));
    const int op = pick(20);
    auto both = [&](auto&& F) {
      F(a);
      F(b);
    };
    if (op < 10) {  // a rectangle, mostly a bar
      const bool bar = pick(4) != 0;
      const TColor brush = colours[pick(bar ? 2 : 6)];
      const TBrushStyle style = pick(6) == 0 ? bsClear : bsSolid;
      const TPenStyle pen = bar ? (pick(2) ? psClear : psSolid) : (pick(2) ? psSolid : psDot);
      const TColor penColour = bar ? brush : colours[pick(6)];
      const int penWidth = 1 + pick(3);
      const int x = pick(Width + 8) - 4, w = 1 + pick(5);
      const int top = bar ? bandTops[pick(2)] : pick(Height + 4) - 2;
      const int bottom = bar ? bandBottoms[pick(2)] : pick(Height + 4) - 2;
      both([&](TCanvas& C) {
        C.GetBrush()->SetColor(brush);
        C.GetBrush()->SetStyle(style);
        C.GetPen()->SetStyle(pen);
        C.GetPen()->SetColor(penColour);
        C.GetPen()->SetWidth(penWidth);
        C.Rectangle(x, top, x + w, bottom);
      });
    } else if (op == 10) {
      const TColor colour = colours[pick(6)];
      const TRect r = Rect(pick(Width) - 5, pick(Height) - 3, pick(Width + 10), pick(Height + 6));
      both([&](TCanvas& C) {
        C.GetBrush()->SetColor(colour);
        C.GetBrush()->SetStyle(bsSolid);
        C.FillRect(r);
      });
    } else if (op == 11) {
      const int x = pick(Width) - 10, y = pick(Height) - 5;
      const bool clear = pick(2);
      both([&](TCanvas& C) {
        C.GetFont()->SetName("Courier New");
        C.GetFont()->SetSize(8);
        C.GetFont()->SetColor(clBlack);
        C.GetBrush()->SetStyle(clear ? bsClear : bsSolid);
        C.TextOut(x, y, "A1g");
      });
    } else if (op == 12) {
      const int x = pick(Width), y = pick(Height);
      const TColor colour = colours[pick(6)];
      both([&](TCanvas& C) { C.SetPixel(x, y, colour); });
    } else if (op == 13) {
      const int x = pick(Width), y = pick(Height);
      ASSERT_EQ(a.GetPixel(x, y), b.GetPixel(x, y));
    } else if (op == 14) {
      const TRect clip = Rect(pick(Width / 2), pick(Height / 2), Width / 2 + pick(Width), Height / 2 + pick(Height));
      const bool on = pick(2);
      both([&](TCanvas& C) {
        if (on) C.SetClipRect(clip);
        else C.ClearClipRect();
      });
    } else if (op == 15) {
      const TPoint origin{pick(5) - 2, pick(5) - 2};
      both([&](TCanvas& C) { C.SetOrigin(origin); });
    } else if (op == 16) {
      const int y = pick(Height);
      ASSERT_EQ(std::vector<std::uint32_t>(plain.ScanLine(y), plain.ScanLine(y) + Width),
                std::vector<std::uint32_t>(collecting.ScanLine(y), collecting.ScanLine(y) + Width));
    } else if (op == 17) {
      b.BeginBars();
      ++depth;
    } else if (op == 18 && depth > 0) {
      b.EndBars();
      --depth;
    } else {
      const TBitmap* copy = &collecting;
      TBitmap other;
      other.Assign(copy);
      ASSERT_EQ(PixelsOf(plain), PixelsOf(other));
    }
  }
  while (depth-- > 0) b.EndBars();
  ASSERT_EQ(PixelsOf(plain), PixelsOf(collecting)) << "seed " << Seed;
}

TEST(CanvasBarsTest, CollectedBarsPaintAsDrawnOneByOne) {
  for (unsigned seed = 1; seed <= 400; ++seed) {
    RunProgram(seed);
    if (HasFatalFailure()) return;
  }
}

// Every symbology as the components draw it (bars collected) against the
// engine drawing straight onto a bitmap, one rectangle at a time.
TEST(CanvasBarsTest, SymbolsMatchTheEngineDrawingStraight) {
  using namespace tolvane;
  const char* texts[] = {"0", "12345678901", "CODE-93 $", "4006381333931", "12", "90210"};
  for (int type = bcCode128; type <= bcUPC5ext; ++type)
    for (const char* raw : texts)
      for (int scale : {1, 3}) {
        const auto t = static_cast<TBarCodeType>(type);
        const std::string text = FilterBCText(t, raw);
        SCOPED_TRACE(std::to_string(type) + " '" + text + "' scale " + std::to_string(scale));
        TBitmap drawn, straight;
        drawn.SetSize(1, 60);
        PaintBarcodeBitmap(drawn, text, t, scale, true, clYellow);
        straight.SetSize(drawn.GetWidth(), 60);
        TCanvas& c = *straight.GetCanvas();
        c.GetBrush()->SetColor(clYellow);
        c.FillRect(Rect(0, 0, straight.GetWidth(), 60));
        CreateBC(&c, clYellow, t, scale, 60, straight.GetWidth(), text, true);
        ASSERT_EQ(PixelsOf(drawn), PixelsOf(straight));
      }
}

}  // namespace
