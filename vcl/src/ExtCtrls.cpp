// Panels, image controls, and drawing bitmaps onto a canvas.
#include "vcl/ExtCtrls.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace vcl {

// ---- Drawing bitmaps -----------------------------------------------------------

namespace {

// Restores a canvas's brush when drawing is done with it.
class TBrushSaver {
public:
  // Captures the brush's colour and style at construction. It keeps a reference to the brush, so
  // the canvas must outlive the saver.
  explicit TBrushSaver(TCanvas& Canvas)
      : FBrush(*Canvas.GetBrush()), FColor(FBrush.GetColor()), FStyle(FBrush.GetStyle()) {}
  ~TBrushSaver() {
    FBrush.SetColor(FColor);
    FBrush.SetStyle(FStyle);
  }
  // Copying is deleted so that one saved state is restored only once.
  TBrushSaver(const TBrushSaver&) = delete;
  TBrushSaver& operator=(const TBrushSaver&) = delete;

private:
  TBrush& FBrush;
  TColor FColor;
  TBrushStyle FStyle;
};

}  // namespace

// Draws the bitmap at its natural size by stretching the whole of it onto a rectangle of the same
// size, one source pixel to one destination pixel.
void DrawBitmap(TCanvas& Canvas, std::int32_t X, std::int32_t Y, const TBitmap& Source, TColor TransparentColor) {
  const std::int32_t w = Source.GetWidth(), h = Source.GetHeight();
  StretchDrawBitmap(Canvas, Rect(X, Y, X + w, Y + h), Source, Rect(0, 0, w, h), TransparentColor);
}

// Each destination row is written as runs of equal colour, one FillRect a
// run: a barcode is mostly long runs, so this costs far fewer canvas calls
// than one per pixel. Source pixels outside the bitmap count as transparent.
void StretchDrawBitmap(TCanvas& Canvas, const TRect& Dest, const TBitmap& Source, const TRect& SourceRect,
                       TColor TransparentColor) {
  // The widths and heights are computed in 64 bits, so subtracting extreme int32 coordinates
  // cannot overflow.
  const std::int64_t dw = std::int64_t{Dest.Right} - Dest.Left, dh = std::int64_t{Dest.Bottom} - Dest.Top;
  const std::int64_t sw = std::int64_t{SourceRect.Right} - SourceRect.Left,
                     sh = std::int64_t{SourceRect.Bottom} - SourceRect.Top;
  // An empty or inverted rectangle, or an empty bitmap, draws nothing and leaves the brush
  // untouched.
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || Source.Empty()) return;
  const TBrushSaver saved(Canvas);
  TBrush& brush = *Canvas.GetBrush();
  brush.SetStyle(bsSolid);
  constexpr std::int64_t Skip = -1;  // a pixel that is not drawn
  // Masked colours lie in 0..0xFFFFFF and Skip is -1. With clNone the transparent value becomes
  // -2, which no pixel equals, so every pixel inside the bitmap is drawn.
  const std::int64_t transparent =
      TransparentColor == clNone ? Skip - 1 : std::int64_t{ColorToRGB(TransparentColor) & 0x00FFFFFF};
  for (std::int64_t dy = 0; dy < dh; ++dy) {
    // Rows are mapped to the nearest source row by flooring. For example, sh 3 into dh 6 maps dy
    // 0..5 to sy 0,0,1,1,2,2.
    const std::int64_t sy = SourceRect.Top + dy * sh / dh;
    // A source row outside the bitmap leaves row null, so the whole destination row is skipped.
    const std::uint32_t* row = sy >= 0 && sy < Source.GetHeight() ? Source.ScanLine(static_cast<std::int32_t>(sy))
                                                                  : nullptr;
    auto colourAt = [&](std::int64_t dx) -> std::int64_t {
      const std::int64_t sx = SourceRect.Left + dx * sw / dw;
      if (!row || sx < 0 || sx >= Source.GetWidth()) return Skip;
      // Only the low 24 bits are compared and drawn; the top byte of the stored pixel is ignored.
      const std::int64_t c = row[sx] & 0x00FFFFFFu;
      return c == transparent ? Skip : c;
    };
    const auto y = static_cast<std::int32_t>(Dest.Top + dy);
    // Each run grows while colourAt returns the same value. For example, a 1:1 row of red, red,
    // blue becomes two FillRects, of widths 2 and 1. Runs of Skip are passed over without drawing.
    for (std::int64_t dx = 0; dx < dw;) {
      const std::int64_t colour = colourAt(dx);
      std::int64_t end = dx + 1;
      while (end < dw && colourAt(end) == colour) ++end;
      if (colour != Skip) {
        brush.SetColor(static_cast<TColor>(colour));
        Canvas.FillRect(Rect(static_cast<std::int32_t>(Dest.Left + dx), y, static_cast<std::int32_t>(Dest.Left + end),
                             y + 1));
      }
      dx = end;
    }
  }
}

// ---- Panel -------------------------------------------------------------------

namespace {

// The order follows the TPanelBevel values, so each value indexes its own name.
constexpr const char* PanelBevelNames[] = {"bvNone", "bvLowered", "bvRaised", "bvSpace"};

}  // namespace

constinit const TEnumInfo PanelBevelInfo = {"TPanelBevel", PanelBevelNames,
                                            static_cast<int>(std::size(PanelBevelNames))};

namespace {

// The properties TPanel publishes, with their defaults. Color and Font are stored only when
// IsColorStored and IsFontStored allow it.
constexpr TPropInfo PanelProps[] = {
    WithDefault(EnumProp<TControl, &TControl::GetAlign, &TControl::SetAlign>("Align", &AlignInfo), alNone),
    WithDefault(EnumProp<TPanel, &TPanel::GetBevelInner, &TPanel::SetBevelInner>("BevelInner", &PanelBevelInfo),
                bvNone),
    WithDefault(EnumProp<TPanel, &TPanel::GetBevelOuter, &TPanel::SetBevelOuter>("BevelOuter", &PanelBevelInfo),
                bvRaised),
    WithDefault(IntegerProp<TPanel, &TPanel::GetBevelWidth, &TPanel::SetBevelWidth>("BevelWidth"), 1),
    WithDefault(IntegerProp<TPanel, &TPanel::GetBorderWidth, &TPanel::SetBorderWidth>("BorderWidth"), 0),
    StringProp<TControl, &TControl::GetCaption, &TControl::SetCaption>("Caption"),
    StoredWhen<TControl, &TControl::IsColorStored>(
        WithDefault(ColorProp<TControl, &TControl::GetColor, &TControl::SetColor>("Color"), clBtnFace)),
    WithDefault(BooleanProp<TControl, &TControl::GetEnabled, &TControl::SetEnabled>("Enabled"), true),
    StoredWhen<TControl, &TControl::IsFontStored>(
        ClassProp<TControl, TFont, &TControl::GetFont, &TControl::SetFont>("Font")),
    WithDefault(BooleanProp<TControl, &TControl::GetParentColor, &TControl::SetParentColor>("ParentColor"), false),
    WithDefault(BooleanProp<TControl, &TControl::GetParentFont, &TControl::SetParentFont>("ParentFont"), true),
    WithDefault(BooleanProp<TControl, &TControl::GetShowHint, &TControl::SetShowHint>("ShowHint"), false),
    WithDefault(IntegerProp<TWinControl, &TWinControl::GetTabOrder, &TWinControl::SetTabOrder>("TabOrder"), -1),
    WithDefault(BooleanProp<TWinControl, &TWinControl::GetTabStop, &TWinControl::SetTabStop>("TabStop"), false),
    WithDefault(BooleanProp<TControl, &TControl::GetVisible, &TControl::SetVisible>("Visible"), true),
};

}  // namespace

// Links TPanel to its parent class's info and to a constructor function, so the class can be found
// and built from this record.
constinit const TClassInfo TPanel::ClassInfo = {"TPanel", &TCustomControl::ClassInfo, PanelProps,
                                                std::size(PanelProps), &ConstructComponent<TPanel>};

TPanel::TPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 185, 41);
  // The button-face colour equals the Color default in PanelProps, so a new panel starts at its
  // default.
  SetColor(clBtnFace);
}

void TPanel::SetBevelOuter(TPanelBevel Value) {
  FBevelOuter = Value;
  FrameChanged();
}

void TPanel::SetBevelInner(TPanelBevel Value) {
  FBevelInner = Value;
  FrameChanged();
}

void TPanel::SetBevelWidth(std::int32_t Value) {
  // A negative width is clamped to 0.
  FBevelWidth = std::max(Value, 0);
  FrameChanged();
}

void TPanel::SetBorderWidth(std::int32_t Value) {
  FBorderWidth = std::max(Value, 0);
  FrameChanged();
}

// The frame decides how much room aligned children get.
void TPanel::FrameChanged() {
  // Realign runs first so that aligned children are placed in the client rect that
  // AdjustClientRect now gives; then the panel is repainted.
  Realign();
  Invalidate();
}

// The border plus one bevel width for each bevel that is not bvNone. For example, border 2 with
// bevel width 1 and both bevels on gives 4. The sum is taken in 64 bits and capped so that it fits
// in an int32.
std::int32_t TPanel::FrameWidth() const {
  std::int64_t width = FBorderWidth;
  if (FBevelOuter != bvNone) width += FBevelWidth;
  if (FBevelInner != bvNone) width += FBevelWidth;
  return static_cast<std::int32_t>(std::min<std::int64_t>(width, INT32_MAX / 2));
}

void TPanel::AdjustClientRect(TRect& R) const {
  inherited::AdjustClientRect(R);
  const std::int32_t f = FrameWidth();
  R.Left += f;
  R.Top += f;
  // Right and Bottom never fall below Left and Top, so a frame wider than the panel leaves an
  // empty client rect rather than an inverted one.
  R.Right = std::max(R.Left, R.Right - f);
  R.Bottom = std::max(R.Top, R.Bottom - f);
}

// A lowered bevel is lit from the top left, so its top and left edges lie
// in shadow and its bottom and right edges catch the light; a raised one the
// other way round.
void TPanel::Paint() {
  TCanvas& canvas = *GetCanvas();
  TRect r = GetClientRect();
  // The outer bevel, then the border, then the inner bevel are drawn with the same r, which is
  // then filled. A bevel of width 0 is not drawn.
  auto bevel = [&](TPanelBevel Bevel) {
    if (Bevel == bvNone || FBevelWidth <= 0) return;
    switch (Bevel) {
      case bvLowered: Frame3D(canvas, r, clBtnShadow, clBtnHighlight, FBevelWidth); break;
      case bvRaised: Frame3D(canvas, r, clBtnHighlight, clBtnShadow, FBevelWidth); break;
      // bvSpace draws a frame in the panel's own colour, giving blank space as wide as the bevel.
      default: Frame3D(canvas, r, GetColor(), GetColor(), FBevelWidth); break;
    }
  };
  bevel(FBevelOuter);
  if (FBorderWidth > 0) Frame3D(canvas, r, GetColor(), GetColor(), FBorderWidth);
  bevel(FBevelInner);
  canvas.GetBrush()->SetStyle(bsSolid);
  canvas.GetBrush()->SetColor(GetColor());
  canvas.FillRect(r);

  const std::string& caption = GetCaption();
  if (caption.empty()) return;
  canvas.GetFont()->Assign(GetFont());
  // A clear brush keeps the text from painting a background box over the fill.
  canvas.GetBrush()->SetStyle(bsClear);
  const TRect client = GetClientRect();
  // The caption is centred on the whole client rect, not on the area inside the frame; for
  // example, width 185 and text width 45 give x 70.
  canvas.TextOut((client.Right - canvas.TextWidth(caption)) / 2, (client.Bottom - canvas.TextHeight(caption)) / 2,
                 caption);
}

// ---- Image -------------------------------------------------------------------

namespace {

constexpr TPropInfo ImageProps[] = {
    WithDefault(EnumProp<TControl, &TControl::GetAlign, &TControl::SetAlign>("Align", &AlignInfo), alNone),
    WithDefault(BooleanProp<TImage, &TImage::GetAutoSize, &TImage::SetAutoSize>("AutoSize"), false),
    WithDefault(BooleanProp<TImage, &TImage::GetCenter, &TImage::SetCenter>("Center"), false),
    WithDefault(BooleanProp<TControl, &TControl::GetEnabled, &TControl::SetEnabled>("Enabled"), true),
    ClassProp<TImage, TPicture, &TImage::GetPicture, &TImage::SetPicture>("Picture"),
    WithDefault(BooleanProp<TControl, &TControl::GetShowHint, &TControl::SetShowHint>("ShowHint"), false),
    WithDefault(BooleanProp<TImage, &TImage::GetStretch, &TImage::SetStretch>("Stretch"), false),
    WithDefault(BooleanProp<TImage, &TImage::GetTransparent, &TImage::SetTransparent>("Transparent"), false),
    WithDefault(BooleanProp<TControl, &TControl::GetVisible, &TControl::SetVisible>("Visible"), true),
};

}  // namespace

constinit const TClassInfo TImage::ClassInfo = {"TImage", &TGraphicControl::ClassInfo, ImageProps,
                                                std::size(ImageProps), &ConstructComponent<TImage>};

// The picture is owned by the image, and its OnChange handler sends every change of the picture to
// PictureChanged.
TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), FPicture(std::make_unique<TPicture>()) {
  SetBounds(0, 0, 105, 105);
  FPicture->OnChange = [this](TObject*) { PictureChanged(); };
}

// Detaches the handler, which captures this, before the owned picture is released.
TImage::~TImage() { FPicture->OnChange = nullptr; }

// The value is copied into the owned picture; the pointer passed in is not kept.
void TImage::SetPicture(const TPicture* Value) { FPicture->Assign(Value); }

void TImage::SetAutoSize(bool Value) {
  FAutoSize = Value;
  ApplyAutoSize();
}

void TImage::SetCenter(bool Value) {
  FCenter = Value;
  Invalidate();
}

void TImage::SetStretch(bool Value) {
  FStretch = Value;
  Invalidate();
}

void TImage::SetTransparent(bool Value) {
  FTransparent = Value;
  Invalidate();
}

void TImage::PictureChanged() {
  ApplyAutoSize();
  Invalidate();
}

// An aligned side belongs to the parent's layout: growing it would only be
// undone by the next realignment, or worse, push the parent's other
// children around. So AutoSize changes only the sides the alignment leaves.
void TImage::ApplyAutoSize() {
  // Nothing happens while AutoSize is off or the picture is empty, and turning AutoSize off does
  // not restore an earlier size.
  if (!FAutoSize || FPicture->Empty()) return;
  std::int32_t w = GetWidth(), h = GetHeight();
  switch (GetAlign()) {
    case alNone: w = FPicture->GetWidth(); h = FPicture->GetHeight(); break;
    case alTop:
    case alBottom: h = FPicture->GetHeight(); break;
    case alLeft:
    case alRight: w = FPicture->GetWidth(); break;
    case alClient: break;
  }
  // SetBounds is called only on a real change of size, so an unchanged size causes no new layout.
  if (w != GetWidth() || h != GetHeight()) SetBounds(GetLeft(), GetTop(), w, h);
}

void TImage::Paint() {
  if (FPicture->Empty()) return;
  TCanvas& canvas = *GetCanvas();
  const TBitmap& picture = *FPicture->GetBitmap();
  // With Transparent off, clNone makes StretchDrawBitmap draw every pixel.
  const TColor transparent = FTransparent ? picture.GetTransparentColor() : clNone;
  const TRect client = GetClientRect();
  if (FStretch) {
    // Stretch takes precedence over Center.
    StretchDrawBitmap(canvas, client, picture, Rect(0, 0, picture.GetWidth(), picture.GetHeight()), transparent);
    return;
  }
  std::int32_t x = 0, y = 0;
  if (FCenter) {
    // The offset is computed in 64 bits. A picture larger than the client rect gives a negative
    // offset, so it is centred and overhangs both sides equally.
    x = static_cast<std::int32_t>((std::int64_t{client.Right} - client.Left - picture.GetWidth()) / 2);
    y = static_cast<std::int32_t>((std::int64_t{client.Bottom} - client.Top - picture.GetHeight()) / 2);
  }
  DrawBitmap(canvas, client.Left + x, client.Top + y, picture, transparent);
}

}  // namespace vcl
