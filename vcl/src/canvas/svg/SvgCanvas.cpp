/*
 * Builds an SVG document from drawing calls. Box and TextOut append rect and text elements to
 * FBody in the order they are called, so later shapes paint over earlier ones. Document wraps that
 * body in an svg root whose size and viewBox come from the constructor. SaveToFile writes the
 * result through WriteOutputFile. TextOut adds the canvas origin to its position, while Box takes
 * its coordinates as they are given.
 */
#include "vcl/SvgCanvas.h"

#include <algorithm>
#include <cstdio>

#include "../../Fonts.h"
#include "vcl/OutputFiles.h"

namespace vcl {

constinit const TClassInfo TSvgCanvas::ClassInfo = {"TSvgCanvas", &TShapeCanvas::ClassInfo};

namespace {

// Resolves Color through ColorToRGB and writes it as lowercase hex; red (255, 0, 0) gives
// "#ff0000". Seven characters plus the NUL fill the 8-byte buffer exactly.
std::string Hex(TColor Color) {
  const TColor rgb = ColorToRGB(Color);
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
  return buf;
}

// Text bytes are Latin-1; the document is UTF-8. Markup characters are
// escaped and the control characters XML cannot hold become U+FFFD.
std::string XmlText(const std::string& Text) {
  std::string out;
  for (char ch : Text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Newlines and carriage returns are replaced too; only the tab survives below 32.
        if (c < 32 && c != '\t') out += "\xEF\xBF\xBD";
        else if (c < 128) out += static_cast<char>(c);
        else {
          // A Latin-1 byte at or above 128 becomes two UTF-8 bytes: 0xE9 gives 0xC3 0xA9.
          out += static_cast<char>(0xC0 | (c >> 6));
          out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
  }
  return out;
}

}  // namespace

// Negative sizes clamp to 0, so the svg root never gets a negative width or height.
TSvgCanvas::TSvgCanvas(std::int32_t Width, std::int32_t Height)
    : FWidth(std::max(Width, 0)), FHeight(std::max(Height, 0)) {}

void TSvgCanvas::Box(std::int64_t X1, std::int64_t Y1, std::int64_t X2, std::int64_t Y2, TColor Color) {
  // Empty or inverted rectangles and clNone draw nothing. X2 and Y2 are exclusive: Box(10, 20, 30,
  // 25) is 20 wide and 5 high.
  if (X2 <= X1 || Y2 <= Y1 || Color == clNone) return;
  FBody += "<rect x=\"" + std::to_string(X1) + "\" y=\"" + std::to_string(Y1) + "\" width=\"" +
           std::to_string(X2 - X1) + "\" height=\"" + std::to_string(Y2 - Y1) + "\" fill=\"" + Hex(Color) +
           "\"/>\n";
}

// The cell background as a rectangle, then the text on the cell's baseline,
// stretched to the width the bitmap canvas measures so that both agree.
void TSvgCanvas::TextOut(std::int32_t X, std::int32_t Y, const std::string& Text) {
  const fonts::TFontSpec request = fonts::SpecOf(*GetFont());
  const fonts::TTextMetrics m = fonts::GetMetrics(request);
  const std::int64_t width = fonts::MeasureText(request, Text);
  // The sums are kept in 64 bits, so adding the origin cannot overflow an int32.
  const std::int64_t x = X + std::int64_t{GetOrigin().X}, y = Y + std::int64_t{GetOrigin().Y};
  // The background covers the line height Ascent + Descent and is drawn before the empty-text
  // return, so a blank cell still gets its fill.
  if (GetBrush()->GetStyle() != bsClear) Box(x, y, x + width, y + m.Ascent + m.Descent, GetBrush()->GetColor());
  if (Text.empty()) return;
  const TFont& font = *GetFont();
  std::string style;
  if (font.GetStyle().Contains(fsBold)) style += " font-weight=\"bold\"";
  if (font.GetStyle().Contains(fsItalic)) style += " font-style=\"italic\"";
  if (font.GetStyle().Contains(fsUnderline)) style += " text-decoration=\"underline\"";
  // y + Ascent is the baseline. The font list tries the resolved family, then the requested name,
  // then monospace. textLength makes the viewer stretch the glyphs to the measured width.
  FBody += "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y + m.Ascent) +
           "\" font-family=\"'" + XmlText(fonts::FamilyName(request)) + "', '" + XmlText(font.GetName()) +
           "', monospace\" font-size=\"" + std::to_string(m.Em) + "\" fill=\"" + Hex(font.GetColor()) + "\"" +
           style + " textLength=\"" + std::to_string(width) +
           "\" lengthAdjust=\"spacingAndGlyphs\" xml:space=\"preserve\">" + XmlText(Text) + "</text>\n";
}

std::string TSvgCanvas::Document() const {
  // The viewBox equals the width and height, so one user unit is one pixel.
  const std::string w = std::to_string(FWidth), h = std::to_string(FHeight);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + w + "\" height=\"" + h +
         "\" viewBox=\"0 0 " + w + " " + h + "\" shape-rendering=\"crispEdges\">\n" + FBody + "</svg>\n";
}

void TSvgCanvas::SaveToFile(const std::string& FileName) const {
  const std::string doc = Document();
  WriteOutputFile(FileName, doc.data(), doc.size());
}

}  // namespace vcl
