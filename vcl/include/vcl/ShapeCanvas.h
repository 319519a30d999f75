// The base of the canvases that draw shapes rather than pixels (SVG, PDF).
#pragma once

#include <cstdint>

#include "Graphics.h"

namespace vcl {

// Rectangle and FillRect become boxes of one colour each, exactly covering
// the pixels a bitmap canvas would paint: a rectangle's interior when the
// brush is not clear, then its one-pixel (pen width) outline unless that is
// the fill's colour. The origin offset applies. A derived canvas draws the
// boxes, and text its own way.
class TShapeCanvas : public TCanvas {
  TVCL_CLASS(TShapeCanvas, TCanvas)
  void Rectangle(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2) override;
  void FillRect(const TRect& R) override;

protected:
  // Columns X1..X2-1 and rows Y1..Y2-1 in Color; empty boxes and clNone are
  // the derived canvas's to skip.
  virtual void Box(std::int64_t X1, std::int64_t Y1, std::int64_t X2, std::int64_t Y2, TColor Color) = 0;
  TPixelSurface Surface() const override { return {}; }
};

}  // namespace vcl
