// The vector canvas over cairo: its PDF and PostScript surfaces write
// through a stream into the output file, and the faces of the bitmap
// canvas reach it through cairo's FreeType backend.

#include "vcl/VectorCanvas.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>
#include <optional>
#include <vector>

#include "../../Fonts.h"
#include "vcl/OutputFiles.h"

namespace vcl {

constinit const TClassInfo TVectorCanvas::ClassInfo = {"TVectorCanvas", &TShapeCanvas::ClassInfo};

namespace {

// ColorToRGB resolves the colour to RGB before each channel is scaled to cairo's 0..1 range.
void SetColor(cairo_t* Cr, TColor Color) {
  const TColor rgb = ColorToRGB(Color);
  cairo_set_source_rgb(Cr, GetRValue(rgb) / 255.0, GetGValue(rgb) / 255.0, GetBValue(rgb) / 255.0);
}

}  // namespace

struct TVectorCanvas::TImpl {
  std::string FileName;
  std::optional<TOutputFile> Out;
  int WriteError = 0;   // errno of a failed write, reported when the document is finished
  cairo_surface_t* Surface = nullptr;
  cairo_t* Cr = nullptr;
  double OriginX = 0, OriginY = 0, Unit = 1;
  // A box not yet drawn, which the next one may extend along its row.
  bool HasBox = false;
  std::int64_t BoxLeft = 0, BoxTop = 0, BoxRight = 0, BoxBottom = 0;
  TColor BoxColor = clNone;
  // Faces are created once per file and index and released only in the destructor.
  std::map<std::pair<std::string, int>, cairo_font_face_t*> Faces;   // by file and index

  // The surface is finished in the body while Out, a member destroyed after the body, still
  // exists, so the output cairo flushes through Write has somewhere to go.
  ~TImpl() {
    for (auto& [key, face] : Faces) cairo_font_face_destroy(face);
    if (Cr) cairo_destroy(Cr);
    if (Surface) {
      cairo_surface_finish(Surface);
      cairo_surface_destroy(Surface);
    }
  }

  // After one failed write, later writes are refused without touching the file; an error code of 0
  // is stored as EIO so that WriteError stays non-zero for Finish.
  static cairo_status_t Write(void* Closure, const unsigned char* Data, unsigned int Length) {
    auto* self = static_cast<TImpl*>(Closure);
    if (self->WriteError) return CAIRO_STATUS_WRITE_ERROR;
    try {
      self->Out->Write(Data, Length);
    } catch (const EInOutError& e) {
      self->WriteError = e.ErrorCode ? e.ErrorCode : EIO;
      return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
  }

  // A face comes from a fontconfig pattern that names only the file and its face index; the
  // pattern can be destroyed once cairo has made the face.
  cairo_font_face_t* Face(const std::string& Path, int Index) {
    auto it = Faces.find({Path, Index});
    if (it != Faces.end()) return it->second;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(Path.c_str()));
    FcPatternAddInteger(pattern, FC_INDEX, Index);
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(pattern);
    FcPatternDestroy(pattern);
    Faces.emplace(std::make_pair(Path, Index), face);
    return face;
  }

  // Write errors are left to Finish, which reports them with the errno kept in WriteError.
  void Check() const {
    const cairo_status_t status = Cr ? cairo_status(Cr) : cairo_surface_status(Surface);
    if (status != CAIRO_STATUS_SUCCESS && status != CAIRO_STATUS_WRITE_ERROR)
      throw EInOutError("cannot draw '" + PrintableText(FileName) + "': " + cairo_status_to_string(status), EIO);
  }
};

// FImpl.get() is the closure for TImpl::Write and stays at one address because it is held by
// unique_ptr; page sizes are in points, and the PostScript output is EPS.
TVectorCanvas::TVectorCanvas(const std::string& FileName, TVectorFormat Format, double PageWidth, double PageHeight)
    : FImpl(std::make_unique<TImpl>()) {
  FImpl->FileName = FileName;
  FImpl->Out.emplace(FileName, TOutputFile::nStream);
  if (Format == TVectorFormat::Pdf) {
    FImpl->Surface = cairo_pdf_surface_create_for_stream(&TImpl::Write, FImpl.get(), PageWidth, PageHeight);
    cairo_pdf_surface_set_metadata(FImpl->Surface, CAIRO_PDF_METADATA_CREATOR, "tolvane");
  } else {
    FImpl->Surface = cairo_ps_surface_create_for_stream(&TImpl::Write, FImpl.get(), PageWidth, PageHeight);
    cairo_ps_surface_set_eps(FImpl->Surface, 1);
  }
  FImpl->Cr = cairo_create(FImpl->Surface);
  // A failed surface or context creation shows up as an error status here and raises.
  FImpl->Check();
}

TVectorCanvas::~TVectorCanvas() = default;

// The pending box was placed with the old origin and unit, so it is drawn first; later drawing is
// clipped to Width x Height units.
void TVectorCanvas::SetPlacement(double OriginX, double OriginY, double Unit, std::int32_t Width, std::int32_t Height) {
  FlushBox();
  TImpl& d = *FImpl;
  d.OriginX = OriginX;
  d.OriginY = OriginY;
  d.Unit = Unit;
  cairo_reset_clip(d.Cr);
  cairo_rectangle(d.Cr, OriginX, OriginY, Width * Unit, Height * Unit);
  cairo_clip(d.Cr);
}

// Canvas units map to points as origin + coordinate * Unit.
void TVectorCanvas::FlushBox() {
  TImpl& d = *FImpl;
  if (!d.HasBox) return;
  // The flag is cleared before drawing so a later call cannot draw the same box twice.
  d.HasBox = false;
  SetColor(d.Cr, d.BoxColor);
  cairo_rectangle(d.Cr, d.OriginX + static_cast<double>(d.BoxLeft) * d.Unit, d.OriginY + static_cast<double>(d.BoxTop) * d.Unit,
                  static_cast<double>(d.BoxRight - d.BoxLeft) * d.Unit, static_cast<double>(d.BoxBottom - d.BoxTop) * d.Unit);
  cairo_fill(d.Cr);
}

void TVectorCanvas::Box(std::int64_t X1, std::int64_t Y1, std::int64_t X2, std::int64_t Y2, TColor Color) {
  // Empty or inverted boxes and clNone draw nothing and leave any pending box alone.
  if (X2 <= X1 || Y2 <= Y1 || Color == clNone) return;
  TImpl& d = *FImpl;
  // A box that continues the last one along the same rows in the same
  // colour makes it longer: a bar of several modules is one shape.
  if (d.HasBox && d.BoxColor == Color && d.BoxTop == Y1 && d.BoxBottom == Y2 && d.BoxRight == X1) {
    d.BoxRight = X2;
    return;
  }
  // Any other box first draws the pending one, so boxes keep their drawing order.
  FlushBox();
  d.HasBox = true;
  d.BoxLeft = X1;
  d.BoxTop = Y1;
  d.BoxRight = X2;
  d.BoxBottom = Y2;
  d.BoxColor = Color;
}

// The cell background, then each glyph at the pen position the bitmap
// canvas's advances give, on the cell's baseline, at the face's em size.
void TVectorCanvas::TextOut(std::int32_t X, std::int32_t Y, const std::string& Text) {
  const fonts::TFontSpec request = fonts::SpecOf(*GetFont());
  const fonts::TTextMetrics m = fonts::GetMetrics(request);
  const std::int64_t x = X + std::int64_t{GetOrigin().X}, y = Y + std::int64_t{GetOrigin().Y};
  if (GetBrush()->GetStyle() != bsClear)
    Box(x, y, x + fonts::MeasureText(request, Text), y + m.Ascent + m.Descent, GetBrush()->GetColor());
  // The background box is drawn now so that it lies beneath the glyphs.
  FlushBox();
  if (Text.empty()) return;
  const fonts::TFaceLocation where = fonts::FaceLocation(request);
  TImpl& d = *FImpl;
  cairo_set_font_face(d.Cr, d.Face(where.Path, where.Index));
  cairo_set_font_size(d.Cr, m.Em * d.Unit);
  // The glyphs of the text with the text they stand for (so that a reader
  // can select and search it), then the pen positions the pixels have.
  cairo_glyph_t* glyphs = nullptr;
  int count = 0;
  cairo_text_cluster_t* clusters = nullptr;
  int clusterCount = 0;
  cairo_text_cluster_flags_t flags{};
  const std::string utf8 = Latin1ToUtf8(Text);   // the canvas's bytes are Latin-1
  cairo_scaled_font_t* font = cairo_get_scaled_font(d.Cr);
  if (cairo_scaled_font_text_to_glyphs(font, 0, 0, utf8.data(), static_cast<int>(utf8.size()), &glyphs, &count,
                                       &clusters, &clusterCount, &flags) != CAIRO_STATUS_SUCCESS) {
    d.Check();
    return;
  }
  std::int64_t pen = x;
  // One pen position per byte of Text, each advanced by MeasureText of that single byte; the bound
  // on Text.size() stops positioning if cairo returns more glyphs than bytes.
  for (int i = 0; i < count && i < static_cast<int>(Text.size()); ++i) {
    glyphs[i].x = d.OriginX + static_cast<double>(pen) * d.Unit;
    // Every glyph sits on the baseline, Ascent units below the cell's top.
    glyphs[i].y = d.OriginY + static_cast<double>(y + m.Ascent) * d.Unit;
    pen += fonts::MeasureText(request, Text.substr(static_cast<std::size_t>(i), 1));
  }
  SetColor(d.Cr, GetFont()->GetColor());
  cairo_show_text_glyphs(d.Cr, utf8.data(), static_cast<int>(utf8.size()), glyphs, count, clusters, clusterCount, flags);
  cairo_text_cluster_free(clusters);
  cairo_glyph_free(glyphs);
  d.Check();
}

void TVectorCanvas::Outline(double X, double Y, double Width, double Height, TColor Color) {
  FlushBox();
  TImpl& d = *FImpl;
  cairo_reset_clip(d.Cr);
  SetColor(d.Cr, Color);
  cairo_set_line_width(d.Cr, 0.25);
  cairo_rectangle(d.Cr, X, Y, Width, Height);
  cairo_stroke(d.Cr);
}

// Unlike TextOut, Text goes to cairo as it is (read as UTF-8), placed in points and not through
// the canvas origin, with the clip reset.
void TVectorCanvas::CaptionText(const std::string& Text, double CentreX, double Top, double Size, double MaxWidth,
                                TColor Color) {
  FlushBox();
  if (Text.empty()) return;
  TImpl& d = *FImpl;
  cairo_reset_clip(d.Cr);
  fonts::TFontSpec sans;
  sans.Name = "Arial";   // Liberation Sans, by the bitmap canvas's table
  sans.Height = -100;
  const fonts::TFaceLocation where = fonts::FaceLocation(sans);
  cairo_set_font_face(d.Cr, d.Face(where.Path, where.Index));
  cairo_set_font_size(d.Cr, Size);
  cairo_text_extents_t extents;
  cairo_text_extents(d.Cr, Text.c_str(), &extents);
  // Too-wide text is scaled to fit: size 12 with an advance of 200 and MaxWidth 150 becomes size
  // 9.
  if (extents.x_advance > MaxWidth && extents.x_advance > 0) {
    cairo_set_font_size(d.Cr, Size * MaxWidth / extents.x_advance);
    cairo_text_extents(d.Cr, Text.c_str(), &extents);
  }
  cairo_font_extents_t font;
  cairo_font_extents(d.Cr, &font);
  SetColor(d.Cr, Color);
  // The text is centred on CentreX, and Top is the top of the font's ascent.
  cairo_move_to(d.Cr, CentreX - extents.x_advance / 2, Top + font.ascent);
  cairo_show_text(d.Cr, Text.c_str());
  d.Check();
}

void TVectorCanvas::NewPage() {
  FlushBox();
  cairo_show_page(FImpl->Cr);
  FImpl->Check();
}

// The context is destroyed and the surface finished before any status is read, because finishing
// writes the rest of the output through Write; a recorded write errno is reported before cairo's
// status, and Commit is reached only after both pass.
void TVectorCanvas::Finish() {
  FlushBox();
  TImpl& d = *FImpl;
  d.Check();
  cairo_destroy(d.Cr);
  d.Cr = nullptr;
  cairo_surface_finish(d.Surface);
  const cairo_status_t status = cairo_surface_status(d.Surface);
  cairo_surface_destroy(d.Surface);
  d.Surface = nullptr;
  if (d.WriteError) d.Out->Fail("write", d.WriteError);
  if (status != CAIRO_STATUS_SUCCESS)
    throw EInOutError("cannot write '" + PrintableText(d.FileName) + "': " + cairo_status_to_string(status), EIO);
  d.Out->Commit();
}

// The unit must follow the number directly: "12.5mm" gives about 35.43 points and "2cm" about
// 56.69; a missing or unknown unit, or a result outside (0, 1e6), returns false.
bool ParseLength(const std::string& Text, double& Points) {
  double value = 0;
  const char* first = Text.data();
  const char* last = first + Text.size();
  // from_chars accepts neither leading blanks nor a '+' sign, so " 5mm" and "+5mm" fail.
  const auto r = std::from_chars(first, last, value);
  if (r.ec != std::errc() || r.ptr == first) return false;
  const std::string unit(r.ptr, last);
  double perUnit = 0;
  if (unit == "mm") perUnit = 72 / 25.4;
  else if (unit == "cm") perUnit = 720 / 25.4;
  else if (unit == "in") perUnit = 72;
  else if (unit == "pt") perUnit = 1;
  else if (unit == "mil") perUnit = 72 / 1000.0;
  else return false;
  Points = value * perUnit;
  return Points > 0 && Points < 1e6;
}

}  // namespace vcl
