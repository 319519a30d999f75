/*
 * Draws rectangles and filled areas by breaking them into axis-aligned boxes, handed to the
 * canvas's Box, in coordinates shifted by the canvas origin. The brush fills the interior and the
 * pen draws an outline inside the rectangle's edges.
 */
#include "vcl/ShapeCanvas.h"

#include <algorithm>

namespace vcl {

constinit const TClassInfo TShapeCanvas::ClassInfo = {"TShapeCanvas", &TCanvas::ClassInfo};

void TShapeCanvas::Rectangle(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2) {
  const std::int64_t ox = GetOrigin().X, oy = GetOrigin().Y;
  // 64-bit arithmetic keeps the origin shift from overflowing int32, and min/max order the
  // corners, so (10,0,0,5) draws the same as (0,0,10,5).
  const std::int64_t l = std::min(X1, X2) + ox, r = std::max(X1, X2) + ox;
  const std::int64_t t = std::min(Y1, Y2) + oy, b = std::max(Y1, Y2) + oy;
  const bool filled = GetBrush()->GetStyle() != bsClear && GetBrush()->GetColor() != clNone;
  if (filled) Box(l, t, r, b, GetBrush()->GetColor());
  const TPen& pen = *GetPen();
  if (pen.GetStyle() == psClear || pen.GetColor() == clNone) return;
  // An outline in the fill's RGB colour would not show over the fill, so it is skipped.
  if (filled && ColorToRGB(pen.GetColor()) == ColorToRGB(GetBrush()->GetColor())) return;
  // The four edges are drawn inside the rectangle and clamped to it: with t=0, b=3 and width 5,
  // the top band covers rows 0..3 only.
  const std::int64_t w = std::max<std::int64_t>(pen.GetWidth(), 1);
  Box(l, t, r, std::min(b, t + w), pen.GetColor());
  Box(l, std::max(t, b - w), r, b, pen.GetColor());
  Box(l, t, std::min(r, l + w), b, pen.GetColor());
  Box(std::max(l, r - w), t, r, b, pen.GetColor());
}

void TShapeCanvas::FillRect(const TRect& R) {
  // Unlike Rectangle, R's corners are used as given, without ordering or a pen.
  if (GetBrush()->GetStyle() == bsClear) return;
  const std::int64_t ox = GetOrigin().X, oy = GetOrigin().Y;
  Box(R.Left + ox, R.Top + oy, R.Right + ox, R.Bottom + oy, GetBrush()->GetColor());
}

}  // namespace vcl
