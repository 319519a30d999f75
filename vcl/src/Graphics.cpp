// Colours, brushes, pens, fonts, the canvas and the bitmap.
#include "vcl/Graphics.h"
#include "vcl/OutputFiles.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "Fonts.h"
#include "ImageIO.h"

namespace vcl {

// ---- Colours ---------------------------------------------------------------------

namespace {

struct TColorName {
  TColor Value;
  const char* Name;
};
constexpr TColorName ColorNames[] = {
    {clBlack, "clBlack"},         {clMaroon, "clMaroon"},         {clGreen, "clGreen"},
    {clOlive, "clOlive"},         {clNavy, "clNavy"},             {clPurple, "clPurple"},
    {clTeal, "clTeal"},           {clGray, "clGray"},             {clSilver, "clSilver"},
    {clRed, "clRed"},             {clLime, "clLime"},             {clYellow, "clYellow"},
    {clBlue, "clBlue"},           {clFuchsia, "clFuchsia"},       {clAqua, "clAqua"},
    {clWhite, "clWhite"},         {clBtnFace, "clBtnFace"},       {clWindowText, "clWindowText"},
    {clWindow, "clWindow"},       {clBtnShadow, "clBtnShadow"},   {clBtnHighlight, "clBtnHighlight"},
    {clHighlight, "clHighlight"}, {clHighlightText, "clHighlightText"}, {clNone, "clNone"},
};

}  // namespace

// System colours resolve to the classic fixed scheme, so that drawings look
// the same everywhere: grey button faces with grey shadows and white
// highlights, black text on white windows, white on navy for selections.
// System colours this library has no name for resolve to black.
TColor ColorToRGB(TColor Color) {
  if (Color >= 0) return Color;
  switch (Color & 0xFF) {
    case clBtnFace & 0xFF: return clSilver;
    case clWindowText & 0xFF: return clBlack;
    case clWindow & 0xFF: return clWhite;
    case clBtnShadow & 0xFF: return clGray;
    case clBtnHighlight & 0xFF: return clWhite;
    case clHighlight & 0xFF: return clNavy;
    case clHighlightText & 0xFF: return clWhite;
    default: return clBlack;
  }
}

std::string ColorToString(TColor Color) {
  for (const TColorName& c : ColorNames)
    if (c.Value == Color) return c.Name;
  char text[16];
  std::snprintf(text, sizeof text, "$%08X", static_cast<unsigned>(static_cast<std::uint32_t>(Color)));
  return text;
}

// A colour name (any ASCII case), or a number: $ and up to eight hex digits
// for the bit pattern, or decimal within the 32-bit range.
TColor StringToColor(const std::string& S) {
  TColor color;
  if (IdentToColor(S, color)) return color;
  try {
    return StrToInt(S);
  } catch (const EConvertError&) {
    throw EConvertError("'" + S + "' is not a valid colour value");
  }
}

bool IdentToColor(const std::string& Ident, TColor& Color) {
  for (const TColorName& c : ColorNames)
    if (SameText(Ident, c.Name)) {
      Color = c.Value;
      return true;
    }
  return false;
}

// ---- Graphics objects and their published properties ------------------------------

namespace {

constexpr const char* BrushStyleNames[] = {"bsSolid",  "bsClear",     "bsHorizontal", "bsVertical",
                                           "bsFDiagonal", "bsBDiagonal", "bsCross",  "bsDiagCross"};
constexpr const char* PenStyleNames[] = {"psSolid",      "psDash",  "psDot",        "psDashDot",
                                         "psDashDotDot", "psClear", "psInsideFrame"};
constexpr const char* FontStyleNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

}  // namespace

constinit const TEnumInfo BrushStyleInfo = {"TBrushStyle", BrushStyleNames,
                                            static_cast<int>(std::size(BrushStyleNames))};
constinit const TEnumInfo PenStyleInfo = {"TPenStyle", PenStyleNames, static_cast<int>(std::size(PenStyleNames))};
constinit const TEnumInfo FontStyleInfo = {"TFontStyle", FontStyleNames,
                                           static_cast<int>(std::size(FontStyleNames))};

namespace {

constexpr bool NeverStored(const TObject&) { return false; }
constexpr TPropInfo NotStored(TPropInfo P) {
  P.IsStored = &NeverStored;
  return P;
}

constexpr TPropInfo BrushProps[] = {
    WithDefault(ColorProp<TBrush, &TBrush::GetColor, &TBrush::SetColor>("Color"), clWhite),
    WithDefault(EnumProp<TBrush, &TBrush::GetStyle, &TBrush::SetStyle>("Style", &BrushStyleInfo), bsSolid),
};

constexpr TPropInfo PenProps[] = {
    WithDefault(ColorProp<TPen, &TPen::GetColor, &TPen::SetColor>("Color"), clBlack),
    WithDefault(EnumProp<TPen, &TPen::GetStyle, &TPen::SetStyle>("Style", &PenStyleInfo), psSolid),
    WithDefault(IntegerProp<TPen, &TPen::GetWidth, &TPen::SetWidth>("Width"), 1),
};

constexpr TIdentMapEntry CharsetNames[] = {
    {ANSI_CHARSET, "ANSI_CHARSET"},           {DEFAULT_CHARSET, "DEFAULT_CHARSET"},
    {SYMBOL_CHARSET, "SYMBOL_CHARSET"},       {MAC_CHARSET, "MAC_CHARSET"},
    {SHIFTJIS_CHARSET, "SHIFTJIS_CHARSET"},   {HANGEUL_CHARSET, "HANGEUL_CHARSET"},
    {JOHAB_CHARSET, "JOHAB_CHARSET"},         {GB2312_CHARSET, "GB2312_CHARSET"},
    {CHINESEBIG5_CHARSET, "CHINESEBIG5_CHARSET"}, {GREEK_CHARSET, "GREEK_CHARSET"},
    {TURKISH_CHARSET, "TURKISH_CHARSET"},     {VIETNAMESE_CHARSET, "VIETNAMESE_CHARSET"},
    {HEBREW_CHARSET, "HEBREW_CHARSET"},       {ARABIC_CHARSET, "ARABIC_CHARSET"},
    {BALTIC_CHARSET, "BALTIC_CHARSET"},       {RUSSIAN_CHARSET, "RUSSIAN_CHARSET"},
    {THAI_CHARSET, "THAI_CHARSET"},           {EASTEUROPE_CHARSET, "EASTEUROPE_CHARSET"},
    {OEM_CHARSET, "OEM_CHARSET"},
};

}  // namespace

constinit const TIdentMap CharsetIdents = {CharsetNames, std::size(CharsetNames)};

namespace {

// Size is never stored: Height carries the same size exactly.
constexpr TPropInfo FontProps[] = {
    WithIdents(WithDefault(IntegerProp<TFont, &TFont::GetCharset, &TFont::SetCharset>("Charset"), DEFAULT_CHARSET),
               &CharsetIdents),
    WithDefault(ColorProp<TFont, &TFont::GetColor, &TFont::SetColor>("Color"), clWindowText),
    IntegerProp<TFont, &TFont::GetHeight, &TFont::SetHeight>("Height"),
    StringProp<TFont, &TFont::GetName, &TFont::SetName>("Name"),
    NotStored(IntegerProp<TFont, &TFont::GetSize, &TFont::SetSize>("Size")),
    WithDefault(SetProp<TFont, &TFont::GetStyle, &TFont::SetStyle>("Style", &FontStyleInfo), 0),
};

}  // namespace

constinit const TClassInfo TGraphicsObject::ClassInfo = {"TGraphicsObject", &TPersistent::ClassInfo, nullptr, 0,
                                                         nullptr};
constinit const TClassInfo TBrush::ClassInfo = {"TBrush", &TGraphicsObject::ClassInfo, BrushProps,
                                                std::size(BrushProps), nullptr};
constinit const TClassInfo TPen::ClassInfo = {"TPen", &TGraphicsObject::ClassInfo, PenProps, std::size(PenProps),
                                              nullptr};
constinit const TClassInfo TFont::ClassInfo = {"TFont", &TGraphicsObject::ClassInfo, FontProps,
                                               std::size(FontProps), nullptr};
constinit const TClassInfo TCanvas::ClassInfo = {"TCanvas", &TPersistent::ClassInfo, nullptr, 0, nullptr};
constinit const TClassInfo TGraphic::ClassInfo = {"TGraphic", &TPersistent::ClassInfo, nullptr, 0, nullptr};
constinit const TClassInfo TBitmap::ClassInfo = {"TBitmap", &TGraphic::ClassInfo, nullptr, 0, nullptr};

void TGraphicsObject::Changed() {
  if (OnChange) OnChange(this);
}

// Every setter reports a change, even when the value stays the same: owners
// use OnChange to repaint, and a redundant repaint is harmless.
void TBrush::SetColor(TColor Value) {
  FColor = Value;
  Changed();
}
void TBrush::SetStyle(TBrushStyle Value) {
  FStyle = Value;
  Changed();
}
void TBrush::Assign(const TPersistent* Source) {
  if (auto* brush = dynamic_cast<const TBrush*>(Source)) {
    FColor = brush->FColor;
    FStyle = brush->FStyle;
    Changed();
    return;
  }
  inherited::Assign(Source);
}

void TPen::SetColor(TColor Value) {
  FColor = Value;
  Changed();
}
void TPen::SetWidth(std::int32_t Value) {
  FWidth = Value;
  Changed();
}
void TPen::SetStyle(TPenStyle Value) {
  FStyle = Value;
  Changed();
}
void TPen::Assign(const TPersistent* Source) {
  if (auto* pen = dynamic_cast<const TPen*>(Source)) {
    FColor = pen->FColor;
    FWidth = pen->FWidth;
    FStyle = pen->FStyle;
    Changed();
    return;
  }
  inherited::Assign(Source);
}

TFont::TFont() : FName("MS Sans Serif"), FHeight(-11) {}

void TFont::SetName(const std::string& Value) {
  FName = Value;
  Changed();
}

// Points to pixels at 96 per inch, rounded half up: 8 points are 11 pixels,
// 16 points 21. A size of 0 or below has no sensible em, so it becomes the
// smallest one, 1 pixel. Huge sizes saturate at the largest em Height holds.
void TFont::SetSize(std::int32_t Value) {
  const std::int64_t points = std::max<std::int64_t>(Value, 0);
  const std::int64_t pixels = std::clamp<std::int64_t>((points * PixelsPerInch + 36) / 72, 1,
                                                       std::numeric_limits<std::int32_t>::max());
  SetHeight(static_cast<std::int32_t>(-pixels));
}

// Pixels back to points, rounded half up. A negative Height is the em; a
// positive one is the cell height, converted the same way, which overstates
// the size a little (the cell is taller than the em) but keeps the two
// properties in step.
std::int32_t TFont::GetSize() const {
  const std::int64_t pixels = FHeight < 0 ? -std::int64_t{FHeight} : FHeight;
  return static_cast<std::int32_t>((pixels * 72 + PixelsPerInch / 2) / PixelsPerInch);
}

void TFont::SetHeight(std::int32_t Value) {
  FHeight = Value;
  Changed();
}
void TFont::SetColor(TColor Value) {
  FColor = Value;
  Changed();
}
void TFont::SetStyle(TFontStyles Value) {
  FStyle = Value;
  Changed();
}
void TFont::SetCharset(TFontCharset Value) {
  FCharset = Value;
  Changed();
}
void TFont::SetQuality(TFontQuality Value) {
  FQuality = Value;
  Changed();
}
void TFont::Assign(const TPersistent* Source) {
  if (auto* font = dynamic_cast<const TFont*>(Source)) {
    FName = font->FName;
    FHeight = font->FHeight;
    FColor = font->FColor;
    FStyle = font->FStyle;
    FCharset = font->FCharset;
    FQuality = font->FQuality;
    Changed();
    return;
  }
  inherited::Assign(Source);
}

// ---- Canvas --------------------------------------------------------------------

namespace {

using fonts::TBox;

bool Usable(const TPixelSurface& S) { return S.Pixels && S.Width > 0 && S.Height > 0 && S.Stride >= S.Width; }

// The pixels an operation may touch: the surface, narrowed by the clip rect.
TBox DrawArea(const TPixelSurface& S, bool HasClip, const TRect& Clip) {
  TBox box{0, 0, S.Width, S.Height};
  if (HasClip) {
    box.Left = std::max<std::int64_t>(box.Left, Clip.Left);
    box.Top = std::max<std::int64_t>(box.Top, Clip.Top);
    box.Right = std::min<std::int64_t>(box.Right, Clip.Right);
    box.Bottom = std::min<std::int64_t>(box.Bottom, Clip.Bottom);
  }
  return box;
}

TBox Intersect(const TBox& A, const TBox& B) {
  return {std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right), std::min(A.Bottom, B.Bottom)};
}

// The pixel value to paint for Color; false for clNone, which paints nothing.
bool PixelValue(TColor Color, std::uint32_t& Value) {
  if (Color >= 0 && Color != clNone) {  // an RGB value, the common case
    Value = static_cast<std::uint32_t>(Color) & 0x00FFFFFFu;
    return true;
  }
  const TColor rgb = ColorToRGB(Color);
  if (rgb == clNone) return false;
  Value = static_cast<std::uint32_t>(rgb) & 0x00FFFFFFu;
  return true;
}

std::uint32_t* PixelAt(const TPixelSurface& S, std::int64_t X, std::int64_t Y) {
  return S.Pixels + static_cast<std::size_t>(Y) * static_cast<std::size_t>(S.Stride) + static_cast<std::size_t>(X);
}

// Fills the part of Box inside Area (which lies within the surface).
// Barcode bars are boxes one or two modules wide and many rows high, so a
// narrow box is written column-wise without a fill call per row.
void FillBox(const TPixelSurface& S, const TBox& Area, const TBox& Box, std::uint32_t Value) {
  const TBox b = Intersect(Area, Box);
  if (b.Empty()) return;
  const auto width = static_cast<std::size_t>(b.Right - b.Left);
  const auto stride = static_cast<std::size_t>(S.Stride);
  std::uint32_t* row = PixelAt(S, b.Left, b.Top);
  std::uint32_t* const end = row + static_cast<std::size_t>(b.Bottom - b.Top) * stride;
  if (width <= 4) {
    for (; row != end; row += stride)
      for (std::size_t x = 0; x < width; ++x) row[x] = Value;
    return;
  }
  for (; row != end; row += stride) std::fill_n(row, width, Value);
}

// Hatched brushes paint as solid ones: a control that asked for a pattern
// gets its area covered rather than left see-through.
bool BrushPaints(const TBrush& Brush) { return Brush.GetStyle() != bsClear; }


// Antialiased glyph coverage: each channel moves from the pixel already
// there towards the text colour in proportion to the coverage.

std::uint32_t Blend(std::uint32_t Back, std::uint32_t Fore, std::uint32_t Coverage) {
  std::uint32_t result = 0;
  for (unsigned shift = 0; shift < 24; shift += 8) {
    const std::uint32_t b = (Back >> shift) & 0xFF, f = (Fore >> shift) & 0xFF;
    result |= ((b * (255 - Coverage) + f * Coverage + 127) / 255) << shift;
  }
  return result;
}

// The blends of one text colour over one background for every coverage.
// Text mostly lies on a plain background, and a canvas draws the same
// colours again and again (a symbol's line on every label), so the canvas
// keeps the last table.
struct TBlendTable {
  std::uint32_t Back = 0, Fore = 0;
  bool Valid = false;
  std::array<std::uint32_t, 256> Entries{};

  void Prepare(std::uint32_t B, std::uint32_t F) {
    if (Valid && B == Back && F == Fore) return;
    for (std::uint32_t c = 0; c < 256; ++c) Entries[c] = Blend(B, F, c);
    Back = B;
    Fore = F;
    Valid = true;
  }
};

// Where one TextOut draws: the first pixel a glyph covers picks the
// background the table is made for; pixels on any other background blend
// directly.
struct TBlendTarget {
  TBlendTarget(TPixelSurface S, std::uint32_t C, TBlendTable& T) : Surface(S), Color(C), Table(T) {}
  TPixelSurface Surface;
  std::uint32_t Color;
  TBlendTable& Table;
  bool Ready = false;

  void Prepare(std::uint32_t Back) {
    if (Ready) return;
    Table.Prepare(Back, Color);
    Ready = true;
  }
  std::uint32_t Over(std::uint32_t Back, std::uint8_t Coverage) const {
    if (Back == Table.Back) return Table.Entries[Coverage];
    return Coverage ? Blend(Back, Color, Coverage) : Back;
  }
};

void BlendSpan(void* Context, std::int64_t X, std::int64_t Y, std::int32_t Length, std::uint8_t Coverage) {
  auto& t = *static_cast<TBlendTarget*>(Context);
  std::uint32_t* p = PixelAt(t.Surface, X, Y);
  if (Coverage == 255) {
    std::fill(p, p + Length, t.Color);
    return;
  }
  t.Prepare(p[0]);
  for (std::int32_t i = 0; i < Length; ++i) p[i] = t.Over(p[i], Coverage);
}

void BlendMask(void* Context, std::int64_t X, std::int64_t Y, std::int32_t Width, std::int32_t Height,
               const std::uint8_t* Coverage, std::int32_t Stride) {
  auto& t = *static_cast<TBlendTarget*>(Context);
  std::uint32_t* row = PixelAt(t.Surface, X, Y);
  t.Prepare(row[0]);
  for (std::int32_t y = 0; y < Height; ++y, row += t.Surface.Stride, Coverage += Stride)
    for (std::int32_t x = 0; x < Width;) {
      // Glyph boxes are mostly empty: eight untouched pixels at a time are skipped.
      std::uint64_t eight = 0;
      if (x + 8 <= Width) std::memcpy(&eight, Coverage + x, 8);
      if (x + 8 <= Width && eight == 0) {
        x += 8;
        continue;
      }
      for (const std::int32_t end = std::min(x + 8, Width); x < end; ++x) row[x] = t.Over(row[x], Coverage[x]);
    }
}

}  // namespace

namespace fonts {
TFontSpec SpecOf(const TFont& Font) {
  return {Font.GetName(), Font.GetHeight(), Font.GetStyle().Contains(fsBold), Font.GetStyle().Contains(fsItalic),
          Font.GetQuality() == fqNonAntialiased};
}
}  // namespace fonts

// What a canvas keeps between operations: the bars collected while
// BeginBars is in force, and the last table of text blends.
struct TCanvas::TDrawState {
  int BarDepth = 0;
  // The collected bars cover rows Top..Bottom-1 in Value; each span is the
  // columns Left..Right-1, already clipped. Spans that touch are merged.
  std::int64_t Top = 0, Bottom = 0;
  std::uint32_t Value = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> Spans;
  std::vector<std::uint32_t> Before;  // the first row's pixels under the bars, before painting
  // While collecting, a FillRect waits too (clipped to Plain), to be painted
  // with the bars: the rows under them are then written once.
  bool PlainPending = false;
  TBox Plain;
  std::uint32_t PlainValue = 0;
  TBlendTable Blends;
};

TCanvas::TCanvas()
    : FBrush(std::make_unique<TBrush>()),
      FPen(std::make_unique<TPen>()),
      FFont(std::make_unique<TFont>()),
      FState(std::make_unique<TDrawState>()) {}

TCanvas::~TCanvas() = default;

void TCanvas::BeginBars() { ++FState->BarDepth; }

void TCanvas::EndBars() {
  if (FState->BarDepth > 0 && --FState->BarDepth == 0) FlushBars();
}

TPixelSurface TCanvas::DrawSurface() const {
  FlushBars();
  return Surface();
}

// Adds a clipped, non-empty box to the collected bars when it covers the
// same rows in the same value as they do (after painting the bars of other
// rows or another value first).
void TCanvas::CollectBar(std::int64_t Left, std::int64_t Top, std::int64_t Right,
                         std::int64_t Bottom, std::uint32_t Value) {
  TDrawState& st = *FState;
  if (!st.Spans.empty() && (Top != st.Top || Bottom != st.Bottom || Value != st.Value)) FlushBars();
  if (st.Spans.empty()) {
    st.Top = Top;
    st.Bottom = Bottom;
    st.Value = Value;
  }
  if (!st.Spans.empty() && Left <= st.Spans.back().second && Right >= st.Spans.back().first) {
    st.Spans.back().first = std::min(st.Spans.back().first, Left);
    st.Spans.back().second = std::max(st.Spans.back().second, Right);
  } else {
    st.Spans.emplace_back(Left, Right);
  }
}

// Paints what was collected: a pending plain fill and the bars. The bars'
// first row gets its spans; every other row of the bars that held the same
// pixels as the first one did (the plain fill under a symbol's bars) becomes
// a copy of it, and any other row gets its spans one by one. Each pixel ends
// as painting the fill and then bar after bar would leave it, and a row
// under the bars is written once, not filled and then painted again.
void TCanvas::FlushBars() const {
  TDrawState& st = *FState;
  const bool plainPending = std::exchange(st.PlainPending, false);
  if (st.Spans.empty() && !plainPending) return;
  const TPixelSurface s = Surface();
  const TBox whole{0, 0, s.Width, s.Height};
  std::int64_t from = s.Width, to = 0;
  for (const auto& [left, right] : st.Spans) {
    from = std::min(from, std::max<std::int64_t>(left, 0));
    to = std::max(to, std::min<std::int64_t>(right, s.Width));
  }
  const std::int64_t top = std::max<std::int64_t>(st.Top, 0), bottom = std::min<std::int64_t>(st.Bottom, s.Height);
  const bool bars = Usable(s) && from < to && top < bottom;
  if (!bars) {
    st.Spans.clear();
    if (plainPending && Usable(s)) FillBox(s, whole, st.Plain, st.PlainValue);
    return;
  }
  auto paint = [&](std::uint32_t* Row) {
    for (const auto& [left, right] : st.Spans)
      for (std::int64_t x = std::max<std::int64_t>(left, from), end = std::min(right, to); x < end; ++x)
        Row[x] = st.Value;
  };
  // The bars lie inside the fill: fill the rows above and below them, and
  // make the bars' first row with the fill's columns, to be copied down.
  const TBox& p = st.Plain;
  const bool inside = plainPending && p.Left <= from && p.Right >= to && p.Top <= top && p.Bottom >= bottom;
  if (plainPending && !inside) FillBox(s, whole, p, st.PlainValue);
  if (inside) {
    FillBox(s, whole, {p.Left, p.Top, p.Right, top}, st.PlainValue);
    FillBox(s, whole, {p.Left, bottom, p.Right, p.Bottom}, st.PlainValue);
    from = p.Left;
    to = p.Right;
  }
  std::uint32_t* first = PixelAt(s, 0, top);
  if (inside) std::fill(first + from, first + to, st.PlainValue);
  else st.Before.assign(first + from, first + to);
  paint(first);
  const auto bytes = static_cast<std::size_t>(to - from) * sizeof(std::uint32_t);
  for (std::int64_t y = top + 1; y < bottom; ++y) {
    std::uint32_t* row = PixelAt(s, 0, y);
    if (inside || std::memcmp(row + from, st.Before.data(), bytes) == 0) std::memcpy(row + from, first + from, bytes);
    else paint(row);
  }
  st.Spans.clear();
}

void TCanvas::Rectangle(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2) {
  const std::int64_t ox = FOrigin.X, oy = FOrigin.Y;
  const TBox r{std::min(X1, X2) + ox, std::min(Y1, Y2) + oy, std::max(X1, X2) + ox, std::max(Y1, Y2) + oy};
  if (r.Empty()) return;
  std::uint32_t value = 0, outline = 0;
  const bool filled = BrushPaints(*FBrush) && PixelValue(FBrush->GetColor(), value);
  // An outline in the fill's own colour changes nothing (the barcode bars:
  // black on black), so its four strips are skipped.
  const bool outlined =
      FPen->GetStyle() != psClear && PixelValue(FPen->GetColor(), outline) && !(filled && outline == value);
  if (filled && !outlined && FState->BarDepth > 0) {
    const TPixelSurface s = Surface();
    if (!Usable(s)) return;
    const TBox b = Intersect(DrawArea(s, FHasClip, FClip), r);
    if (!b.Empty()) CollectBar(b.Left, b.Top, b.Right, b.Bottom, value);
    return;
  }
  const TPixelSurface s = DrawSurface();
  if (!Usable(s)) return;
  const TBox area = DrawArea(s, FHasClip, FClip);
  if (filled) FillBox(s, area, r, value);
  if (!outlined) return;
  value = outline;
  const std::int64_t t = std::max<std::int64_t>(FPen->GetWidth(), 1);
  FillBox(s, area, {r.Left, r.Top, r.Right, std::min(r.Bottom, r.Top + t)}, value);
  FillBox(s, area, {r.Left, std::max(r.Top, r.Bottom - t), r.Right, r.Bottom}, value);
  FillBox(s, area, {r.Left, r.Top, std::min(r.Right, r.Left + t), r.Bottom}, value);
  FillBox(s, area, {std::max(r.Left, r.Right - t), r.Top, r.Right, r.Bottom}, value);
}

// Unlike Rectangle, a rectangle whose corners are swapped is empty.
void TCanvas::FillRect(const TRect& R) {
  const TPixelSurface s = DrawSurface();
  std::uint32_t value;
  if (!Usable(s) || !BrushPaints(*FBrush) || !PixelValue(FBrush->GetColor(), value)) return;
  const std::int64_t ox = FOrigin.X, oy = FOrigin.Y;
  const TBox area = DrawArea(s, FHasClip, FClip), box{R.Left + ox, R.Top + oy, R.Right + ox, R.Bottom + oy};
  if (FState->BarDepth == 0) {
    FillBox(s, area, box, value);
    return;
  }
  FState->PlainPending = true;
  FState->Plain = Intersect(area, box);
  FState->PlainValue = value;
}

void TCanvas::TextOut(std::int32_t X, std::int32_t Y, const std::string& Text) {
  const TPixelSurface s = DrawSurface();
  if (!Usable(s)) return;
  const fonts::TFontSpec request = fonts::SpecOf(*FFont);
  const fonts::TTextMetrics m = fonts::GetMetrics(request);
  const std::int64_t width = fonts::MeasureText(request, Text);
  const std::int64_t x = X + std::int64_t{FOrigin.X}, y = Y + std::int64_t{FOrigin.Y};
  const std::int64_t baseline = y + m.Ascent;
  const TBox area = DrawArea(s, FHasClip, FClip);
  std::uint32_t value;
  if (BrushPaints(*FBrush) && PixelValue(FBrush->GetColor(), value))
    FillBox(s, area, {x, y, x + width, baseline + m.Descent}, value);
  if (!PixelValue(FFont->GetColor(), value) || area.Empty()) return;
  TBlendTarget target(s, value, FState->Blends);
  fonts::RenderText(request, Text, x, baseline, area, &BlendSpan, &BlendMask, &target);
  const TFontStyles style = FFont->GetStyle();
  if (style.Contains(fsUnderline))
    FillBox(s, area, {x, baseline + m.UnderlineTop, x + width, baseline + m.UnderlineTop + m.LineThickness}, value);
  if (style.Contains(fsStrikeOut))
    FillBox(s, area, {x, baseline + m.StrikeOutTop, x + width, baseline + m.StrikeOutTop + m.LineThickness}, value);
}

std::int32_t TCanvas::TextWidth(const std::string& Text) {
  const std::int64_t width = fonts::MeasureText(fonts::SpecOf(*FFont), Text);
  return static_cast<std::int32_t>(std::min<std::int64_t>(width, std::numeric_limits<std::int32_t>::max()));
}

std::int32_t TCanvas::TextHeight(const std::string&) {
  const fonts::TTextMetrics m = fonts::GetMetrics(fonts::SpecOf(*FFont));
  return m.Ascent + m.Descent;
}

// Like drawing, reading sees only the pixels inside the clip rect.
TColor TCanvas::GetPixel(std::int32_t X, std::int32_t Y) const {
  const TPixelSurface s = DrawSurface();
  if (!Usable(s)) return clNone;
  const std::int64_t x = X + std::int64_t{FOrigin.X}, y = Y + std::int64_t{FOrigin.Y};
  const TBox area = DrawArea(s, FHasClip, FClip);
  if (x < area.Left || x >= area.Right || y < area.Top || y >= area.Bottom) return clNone;
  return static_cast<TColor>(*PixelAt(s, x, y) & 0x00FFFFFFu);
}

void TCanvas::SetPixel(std::int32_t X, std::int32_t Y, TColor Color) {
  const TPixelSurface s = DrawSurface();
  std::uint32_t value;
  if (!Usable(s) || !PixelValue(Color, value)) return;
  const std::int64_t x = X + std::int64_t{FOrigin.X}, y = Y + std::int64_t{FOrigin.Y};
  FillBox(s, DrawArea(s, FHasClip, FClip), {x, y, x + 1, y + 1}, value);
}

// ---- Bitmap --------------------------------------------------------------------

// The bitmap's own canvas: it draws into whatever pixel buffer the bitmap has
// at the time of each call, so resizing never leaves it on a stale buffer.
class TBitmap::TBitmapCanvas final : public TCanvas {
public:
  explicit TBitmapCanvas(TBitmap& Owner) : FOwner(Owner) {}

protected:
  TPixelSurface Surface() const override {
    if (FOwner.FWidth <= 0 || FOwner.FHeight <= 0) return {};
    return {FOwner.FPixels.data(), FOwner.FWidth, FOwner.FHeight, FOwner.FWidth};
  }

private:
  TBitmap& FOwner;
};

namespace {

constexpr std::uint32_t WhitePixel = 0x00FFFFFF;

[[noreturn]] void TooLarge(std::int64_t W, std::int64_t H, const char* Why) {
  throw EOutOfResources("Cannot make a bitmap of " + std::to_string(W) + " x " + std::to_string(H) +
                        " pixels: " + Why);
}

void CheckSaveable(const TBitmap& B) {
  // Neither format can hold a bitmap without pixels (PNG forbids a zero
  // dimension and many BMP readers reject one), so both refuse.
  if (B.Empty())
    throw EInvalidGraphic("cannot save an empty bitmap (" + std::to_string(B.GetWidth()) + " x " +
                          std::to_string(B.GetHeight()) + ")");
}

}  // namespace

static_assert(TBitmap::MaxPixels == imageio::MaxPixels && TBitmap::MaxPngSide == imageio::MaxPngSide);

TBitmap::TBitmap() : FCanvas(std::make_unique<TBitmapCanvas>(*this)) {}

TBitmap::~TBitmap() = default;

void TBitmap::SetWidth(std::int32_t Value) { SetSize(Value, FHeight); }
void TBitmap::SetHeight(std::int32_t Value) { SetSize(FWidth, Value); }

// The new buffer is built completely before anything changes, so a failure
// leaves the bitmap as it was.
void TBitmap::SetSize(std::int32_t W, std::int32_t H) {
  FCanvas->FlushBars();
  W = std::max(W, 0);
  H = std::max(H, 0);
  if (W == FWidth && H == FHeight) return;
  const std::int64_t count = std::int64_t{W} * H;
  if (count > imageio::MaxPixels) TooLarge(W, H, "more than 2^26 pixels");
  std::vector<std::uint32_t> pixels;
  try {
    pixels.assign(static_cast<std::size_t>(count), WhitePixel);
  } catch (const std::bad_alloc&) {
    TooLarge(W, H, "out of memory");
  }
  const std::size_t keepW = static_cast<std::size_t>(std::min(W, FWidth));
  const std::int32_t keepH = std::min(H, FHeight);
  if (!FPixels.empty())
    for (std::int32_t y = 0; y < keepH; ++y)
      std::copy_n(FPixels.data() + std::size_t(y) * std::size_t(FWidth), keepW,
                  pixels.data() + std::size_t(y) * std::size_t(W));
  FPixels.swap(pixels);
  FWidth = W;
  FHeight = H;
}

std::uint32_t* TBitmap::ScanLine(std::int32_t Y) {
  FCanvas->FlushBars();
  return FPixels.data() + static_cast<std::size_t>(Y) * static_cast<std::size_t>(FWidth);
}
const std::uint32_t* TBitmap::ScanLine(std::int32_t Y) const {
  FCanvas->FlushBars();
  return FPixels.data() + static_cast<std::size_t>(Y) * static_cast<std::size_t>(FWidth);
}

void TBitmap::SaveToFile(const std::string& FileName) const {
  const std::string ext = LowerCase(ExtractFileExt(FileName));
  std::vector<std::uint8_t> bytes;
  if (ext == ".png")
    bytes = SaveToPNG();
  else if (ext == ".bmp")
    bytes = SaveToBMP();
  else
    throw EInvalidGraphic("Cannot save a bitmap to '" + FileName + "': unsupported file extension '" + ext + "'");
  WriteOutputFile(FileName, bytes.data(), bytes.size());
}

std::vector<std::uint8_t> TBitmap::SaveToPNG() const {
  FCanvas->FlushBars();
  CheckSaveable(*this);
  return imageio::EncodePNG(FPixels.data(), FWidth, FHeight);
}

std::vector<std::uint8_t> TBitmap::SaveToBMP() const {
  FCanvas->FlushBars();
  CheckSaveable(*this);
  const std::uint32_t bits = FPixelFormat == pf1bit ? 1 : FPixelFormat == pf4bit ? 4 : FPixelFormat == pf8bit ? 8 : 0;
  if (bits) {
    std::vector<std::uint8_t> bytes = imageio::EncodePaletteBMP(FPixels.data(), FWidth, FHeight, bits, FPalette);
    if (!bytes.empty()) return bytes;
  }
  return imageio::EncodeBMP(FPixels.data(), FWidth, FHeight);
}

// Reads whatever the extension says; the bytes must be a BMP file.
void TBitmap::LoadFromFile(const std::string& FileName) {
  const std::vector<std::uint8_t> bytes = imageio::ReadWholeFile(FileName);
  try {
    LoadFromBMP(bytes.data(), bytes.size());
  } catch (EInvalidGraphic& e) {
    e.SetMessage(FileName + ": " + e.Message());
    throw;
  }
}

void TBitmap::LoadFromBMP(const std::uint8_t* Data, std::size_t Size) {
  imageio::TImage image = imageio::DecodeBMP(Data, Size);
  FCanvas->FlushBars();
  FPixels.swap(image.Pixels);
  FWidth = image.Width;
  FHeight = image.Height;
  switch (image.BitCount) {
    case 1: FPixelFormat = pf1bit; break;
    case 4: FPixelFormat = pf4bit; break;
    case 8: FPixelFormat = pf8bit; break;
    case 24: FPixelFormat = pf24bit; break;
    default: FPixelFormat = pf32bit; break;
  }
  FPalette.swap(image.Palette);
}

void TBitmap::SetPixelFormat(TPixelFormat Value) {
  FPixelFormat = Value;
  FPalette.clear();
}

void TBitmap::Assign(const TPersistent* Source) {
  if (auto* bitmap = dynamic_cast<const TBitmap*>(Source)) {
    if (bitmap == this) return;
    bitmap->FCanvas->FlushBars();
    FCanvas->FlushBars();
    std::vector<std::uint32_t> pixels, palette;
    try {
      pixels = bitmap->FPixels;
      palette = bitmap->FPalette;
    } catch (const std::bad_alloc&) {
      TooLarge(bitmap->FWidth, bitmap->FHeight, "out of memory");
    }
    FPixels.swap(pixels);
    FPalette.swap(palette);
    FWidth = bitmap->FWidth;
    FHeight = bitmap->FHeight;
    FPixelFormat = bitmap->FPixelFormat;
    return;
  }
  inherited::Assign(Source);
}

void TBitmap::DefineProperties(TFiler& Filer) {
  inherited::DefineProperties(Filer);
  Filer.DefineBinaryProperty(
      "Data", [this](const std::vector<std::uint8_t>& Bytes) { LoadFromBMP(Bytes.data(), Bytes.size()); },
      [this] { return SaveToBMP(); }, !Empty());
}

TColor TBitmap::GetTransparentColor() const {
  if (Empty()) return clNone;
  FCanvas->FlushBars();
  return static_cast<TColor>(FPixels[std::size_t(FHeight - 1) * std::size_t(FWidth)] & 0x00FFFFFFu);
}

// ---- Picture -------------------------------------------------------------------

constinit const TClassInfo TPicture::ClassInfo = {"TPicture", &TPersistent::ClassInfo, nullptr, 0, nullptr};

TPicture::TPicture() : FBitmap(std::make_unique<TBitmap>()) {}

TPicture::~TPicture() = default;

void TPicture::SetBitmap(const TBitmap* Value) {
  if (Value)
    FBitmap->Assign(Value);
  else
    FBitmap->SetSize(0, 0);
  Changed();
}

void TPicture::Assign(const TPersistent* Source) {
  if (!Source) {
    SetBitmap(nullptr);
    return;
  }
  if (auto* bitmap = dynamic_cast<const TBitmap*>(Source)) {
    SetBitmap(bitmap);
    return;
  }
  if (auto* picture = dynamic_cast<const TPicture*>(Source)) {
    SetBitmap(picture->FBitmap.get());
    return;
  }
  inherited::Assign(Source);
}

void TPicture::AssignTo(TPersistent* Dest) const {
  if (auto* bitmap = dynamic_cast<TBitmap*>(Dest)) {
    bitmap->Assign(FBitmap.get());
    return;
  }
  inherited::AssignTo(Dest);
}

void TPicture::DefineProperties(TFiler& Filer) {
  inherited::DefineProperties(Filer);
  Filer.DefineBinaryProperty(
      "Data",
      [this](const std::vector<std::uint8_t>& Bytes) {
        FBitmap->LoadFromBMP(Bytes.data(), Bytes.size());
        Changed();
      },
      [this] { return FBitmap->SaveToBMP(); }, !FBitmap->Empty());
}

void TPicture::LoadFromFile(const std::string& FileName) {
  FBitmap->LoadFromFile(FileName);
  Changed();
}

void TPicture::Changed() {
  if (OnChange) OnChange(this);
}

}  // namespace vcl
