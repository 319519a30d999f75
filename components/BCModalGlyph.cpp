// Draws the preview form's Okay glyph: a check mark, normal and disabled.
#include <algorithm>
#include <array>
#include <cmath>

#include "BCModal.h"

namespace tolvane {

namespace {

constexpr int Cell = 18;  // each image is Cell x Cell

constexpr vcl::TColor Background = vcl::clOlive;                  // 128, 128, 0: left out when drawn
constexpr vcl::TColor EdgeGreen = vcl::RGB(0, 92, 0);
constexpr vcl::TColor BodyGreen = vcl::RGB(0, 168, 0);
constexpr vcl::TColor LightGreen = vcl::RGB(96, 216, 96);
constexpr vcl::TColor Shadow = vcl::clGray;                       // the disabled mark
constexpr vcl::TColor Highlight = vcl::clWhite;                   // its embossed light edge

struct TPointF {
  double X, Y;
};

// The centre line of the tick: down the short arm, up the long one. The
// stroke is 2 * HalfWidth thick with round ends.
constexpr std::array<TPointF, 3> Stroke = {{{3.6, 9.2}, {7.0, 12.6}, {14.4, 4.2}}};
constexpr double HalfWidth = 1.75;

double DistanceToSegment(TPointF P, TPointF A, TPointF B) {
  const double dx = B.X - A.X, dy = B.Y - A.Y;
  const double t = std::clamp(((P.X - A.X) * dx + (P.Y - A.Y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(P.X - (A.X + t * dx), P.Y - (A.Y + t * dy));
}

// Which pixels the mark covers: those at least half inside the stroke,
// judged on 4 x 4 samples a pixel.
using TMask = std::array<std::array<bool, Cell>, Cell>;

TMask MarkMask() {
  TMask mask{};
  for (int y = 0; y < Cell; ++y)
    for (int x = 0; x < Cell; ++x) {
      int inside = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          const TPointF p{x + (sx + 0.5) / 4, y + (sy + 0.5) / 4};
          double d = DistanceToSegment(p, Stroke[0], Stroke[1]);
          d = std::min(d, DistanceToSegment(p, Stroke[1], Stroke[2]));
          if (d <= HalfWidth) ++inside;
        }
      mask[y][x] = inside >= 8;
    }
  return mask;
}

bool At(const TMask& M, int X, int Y) { return X >= 0 && Y >= 0 && X < Cell && Y < Cell && M[Y][X]; }

}  // namespace

std::vector<std::uint8_t> DrawOkayGlyph() {
  vcl::TBitmap glyph;
  glyph.SetSize(2 * Cell, Cell);
  vcl::TCanvas& canvas = *glyph.GetCanvas();
  canvas.GetBrush()->SetColor(Background);
  canvas.FillRect(vcl::Rect(0, 0, 2 * Cell, Cell));

  const TMask mask = MarkMask();
  for (int y = 0; y < Cell; ++y)
    for (int x = 0; x < Cell; ++x) {
      // Normal: the outline dark, a lit row under its top edge, the rest green.
      if (mask[y][x]) {
        const bool edge = !At(mask, x - 1, y) || !At(mask, x + 1, y) || !At(mask, x, y - 1) || !At(mask, x, y + 1);
        const bool lit = !edge && !At(mask, x, y - 2);
        canvas.SetPixel(x, y, edge ? EdgeGreen : lit ? LightGreen : BodyGreen);
      }
      // Disabled: the mark in shadow grey over a highlight copy one pixel
      // down and to the right, as if pressed into the button face.
      if (mask[y][x])
        canvas.SetPixel(Cell + x, y, Shadow);
      else if (At(mask, x - 1, y - 1))
        canvas.SetPixel(Cell + x, y, Highlight);
    }

  glyph.SetPixelFormat(vcl::pf4bit);
  return glyph.SaveToBMP();
}

}  // namespace tolvane
