// A canvas that prints: PDF and EPS documents at physical sizes, drawn with
// cairo (its PDF and PostScript surfaces).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ShapeCanvas.h"

namespace vcl {

enum class TVectorFormat : std::uint8_t {
  Pdf,   // any number of pages
  Eps,   // one page, for placing into a layout
};

// Every drawing operation becomes vector shapes and text on the current
// page. Canvas coordinates are pixels of the bitmap canvas, placed on the
// page by SetPlacement: pixel (x, y) lands at (OriginX + x * Unit,
// OriginY + y * Unit) points from the page's top-left corner, so a shape's
// edges lie on exact multiples of Unit. The shape canvas's boxes of one
// colour that meet along a row are drawn as one (no seams between a bar's
// modules); text is
// real, selectable text in the face the bitmap canvas uses, embedded as a
// subset, each glyph where the bitmap canvas's advances put it.
//
// The document goes to FileName by the rules of OutputFiles.h when Finish
// is called; a canvas destroyed without Finish leaves nothing behind (and an
// older file as it was). Failures raise EInOutError naming the file.
class TVectorCanvas : public TShapeCanvas {
  TVCL_CLASS(TVectorCanvas, TShapeCanvas)
  // A document whose pages are PageWidth x PageHeight points.
  TVectorCanvas(const std::string& FileName, TVectorFormat Format, double PageWidth, double PageHeight);
  ~TVectorCanvas() override;

  // Where drawing goes, and the Width x Height pixels it is kept inside (a
  // bitmap of that size would cut off the rest).
  void SetPlacement(double OriginX, double OriginY, double Unit, std::int32_t Width, std::int32_t Height);

  void TextOut(std::int32_t X, std::int32_t Y, const std::string& Text) override;

  // Drawing in points, outside the pixel grid: a hairline outline of a box,
  // and a line of UTF-8 text in the sans face (Liberation Sans) at Size
  // points, centred on CentreX with its top at Top, shrunk to fit MaxWidth.
  void Outline(double X, double Y, double Width, double Height, TColor Color);
  void CaptionText(const std::string& Text, double CentreX, double Top, double Size, double MaxWidth, TColor Color);

  // Ends the current page; what is drawn next goes on a new one (PDF).
  void NewPage();
  // Completes the document and moves it into place.
  void Finish();

protected:
  void Box(std::int64_t X1, std::int64_t Y1, std::int64_t X2, std::int64_t Y2, TColor Color) override;

private:
  struct TImpl;
  void FlushBox();
  std::unique_ptr<TImpl> FImpl;
};

// A length with its unit ("0.33mm", "13mil", "0.013in", "1pt", "2.5cm") in
// points; false when Text is not one, or not above zero.
bool ParseLength(const std::string& Text, double& Points);

}  // namespace vcl
