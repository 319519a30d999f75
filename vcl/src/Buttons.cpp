// Push buttons with a glyph.
#include "vcl/Buttons.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>

#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

namespace vcl {

namespace {

constexpr const char* ButtonLayoutNames[] = {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"};

}  // namespace

constinit const TEnumInfo ButtonLayoutInfo = {"TButtonLayout", ButtonLayoutNames,
                                              static_cast<int>(std::size(ButtonLayoutNames))};

namespace {

constexpr TPropInfo BitBtnProps[] = {
    StringProp<TControl, &TControl::GetCaption, &TControl::SetCaption>("Caption"),
    StoredWhen<TControl, &TControl::IsColorStored>(
        WithDefault(ColorProp<TControl, &TControl::GetColor, &TControl::SetColor>("Color"), clBtnFace)),
    WithDefault(BooleanProp<TControl, &TControl::GetEnabled, &TControl::SetEnabled>("Enabled"), true),
    StoredWhen<TControl, &TControl::IsFontStored>(
        ClassProp<TControl, TFont, &TControl::GetFont, &TControl::SetFont>("Font")),
    ClassProp<TBitBtn, TBitmap, &TBitBtn::GetGlyph, &TBitBtn::SetGlyph>("Glyph"),
    WithDefault(EnumProp<TBitBtn, &TBitBtn::GetLayout, &TBitBtn::SetLayout>("Layout", &ButtonLayoutInfo),
                blGlyphLeft),
    WithDefault(IntegerProp<TBitBtn, &TBitBtn::GetMargin, &TBitBtn::SetMargin>("Margin"), -1),
    WithDefault(IntegerProp<TBitBtn, &TBitBtn::GetModalResult, &TBitBtn::SetModalResult>("ModalResult"), mrNone),
    WithDefault(IntegerProp<TBitBtn, &TBitBtn::GetNumGlyphs, &TBitBtn::SetNumGlyphs>("NumGlyphs"), 1),
    WithDefault(BooleanProp<TControl, &TControl::GetParentColor, &TControl::SetParentColor>("ParentColor"), false),
    WithDefault(BooleanProp<TControl, &TControl::GetParentFont, &TControl::SetParentFont>("ParentFont"), true),
    WithDefault(BooleanProp<TControl, &TControl::GetShowHint, &TControl::SetShowHint>("ShowHint"), false),
    WithDefault(IntegerProp<TBitBtn, &TBitBtn::GetSpacing, &TBitBtn::SetSpacing>("Spacing"), 4),
    WithDefault(IntegerProp<TWinControl, &TWinControl::GetTabOrder, &TWinControl::SetTabOrder>("TabOrder"), -1),
    WithDefault(BooleanProp<TWinControl, &TWinControl::GetTabStop, &TWinControl::SetTabStop>("TabStop"), true),
    WithDefault(BooleanProp<TControl, &TControl::GetVisible, &TControl::SetVisible>("Visible"), true),
};

// One image of the glyph strip is Width / NumGlyphs wide.
std::int32_t ImageWidth(const TBitmap& Glyph, std::int32_t NumGlyphs) {
  return Glyph.Empty() ? 0 : Glyph.GetWidth() / NumGlyphs;
}

// The caption without its '&' marks, and the position of the accelerator
// character in it (npos when there is none): "&&" is a literal '&', the
// first single '&' marks the character after it.
struct TCaptionText {
  std::string Text;
  std::size_t Accel = std::string::npos;
};

TCaptionText ParseCaption(const std::string& Caption) {
  TCaptionText t;
  for (std::size_t i = 0; i < Caption.size(); ++i) {
    if (Caption[i] != '&') {
      t.Text += Caption[i];
      continue;
    }
    if (++i == Caption.size()) break;
    if (Caption[i] != '&' && t.Accel == std::string::npos) t.Accel = t.Text.size();
    t.Text += Caption[i];
  }
  return t;
}

// Places a glyph of size G and a text of size T along one axis of length
// Avail: the start of each, following Margin and Spacing as TBitBtn
// describes them. A missing glyph or text has size 0 and no spacing.
struct TAxisPlacement {
  std::int32_t Glyph, Text;
};

TAxisPlacement PlaceAlong(std::int32_t Avail, std::int32_t G, std::int32_t T, std::int32_t Margin,
                          std::int32_t Spacing, bool GlyphFirst) {
  if (G == 0 || T == 0) Spacing = 0;
  if (Margin < 0) {
    if (Spacing < 0) {
      Spacing = (Avail - G - T) / 3;
      Margin = Spacing;
    } else {
      Margin = (Avail - G - Spacing - T) / 2;
    }
  } else if (Spacing < 0) {
    Spacing = (Avail - Margin - G - T) / 2;
  }
  if (GlyphFirst) return {Margin, Margin + G + Spacing};
  const std::int32_t glyph = Avail - Margin - G;
  return {glyph, glyph - Spacing - T};
}

}  // namespace

constinit const TClassInfo TBitBtn::ClassInfo = {"TBitBtn", &TCustomControl::ClassInfo, BitBtnProps,
                                                 std::size(BitBtnProps), &ConstructComponent<TBitBtn>};

TBitBtn::TBitBtn(TComponent* AOwner) : TCustomControl(AOwner), FGlyph(std::make_unique<TBitmap>()) {
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
}

TBitBtn::~TBitBtn() = default;

void TBitBtn::SetGlyph(const TBitmap* Value) {
  if (Value) {
    FGlyph->Assign(Value);
    const std::int32_t h = FGlyph->GetHeight();
    if (h > 0 && FGlyph->GetWidth() % h == 0) {
      const std::int32_t ratio = FGlyph->GetWidth() / h;
      if (ratio >= 1 && ratio <= 4) FNumGlyphs = ratio;
    }
  } else {
    FGlyph->SetSize(0, 0);
  }
  Invalidate();
}

void TBitBtn::SetNumGlyphs(std::int32_t Value) {
  FNumGlyphs = std::clamp(Value, 1, 4);
  Invalidate();
}

void TBitBtn::SetLayout(TButtonLayout Value) {
  FLayout = Value;
  Invalidate();
}

void TBitBtn::SetSpacing(std::int32_t Value) {
  FSpacing = Value;
  Invalidate();
}

void TBitBtn::SetMargin(std::int32_t Value) {
  FMargin = Value;
  Invalidate();
}

void TBitBtn::Click() {
  if (FModalResult != mrNone)
    if (TCustomForm* form = GetParentForm()) form->SetModalResult(FModalResult);
  inherited::Click();
}

bool TBitBtn::DialogChar(char Key) {
  const char accel = GetAccelChar(GetCaption());
  if (accel && std::toupper(static_cast<unsigned char>(Key)) == static_cast<unsigned char>(accel) && Showing() &&
      GetEnabled()) {
    if (CanFocus()) SetFocus();
    Click();
    return true;
  }
  return inherited::DialogChar(Key);
}

bool TBitBtn::Pressed() const { return ControlState().Contains(csLButtonDown) && FPointerInside; }

void TBitBtn::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) {
    FPointerInside = true;
    Invalidate();
  }
  inherited::MouseDown(Button, Shift, X, Y);
}

// While the left button is held the button looks pressed only with the
// pointer over it, so that the user sees that releasing elsewhere cancels.
void TBitBtn::MouseMove(TShiftState Shift, int X, int Y) {
  if (ControlState().Contains(csLButtonDown)) {
    const bool inside = X >= 0 && Y >= 0 && X < GetWidth() && Y < GetHeight();
    if (inside != FPointerInside) {
      FPointerInside = inside;
      Invalidate();
    }
  }
  inherited::MouseMove(Shift, X, Y);
}

void TBitBtn::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) {
    FPointerInside = false;
    Invalidate();
  }
  inherited::MouseUp(Button, Shift, X, Y);
}

void TBitBtn::KeyPress(char& Key) {
  inherited::KeyPress(Key);
  if (Key == ' ' || Key == '\r') {
    Key = 0;
    Click();
  }
}

// Image 1 is the disabled look when the strip has it; a single image is
// embossed instead: every drawn pixel becomes the button shadow, over a
// highlight copy one pixel down and to the right.
void TBitBtn::DrawGlyph(TCanvas& Canvas, std::int32_t X, std::int32_t Y, std::int32_t Width) const {
  const TColor transparent = FGlyph->GetTransparentColor();
  const std::int32_t h = FGlyph->GetHeight();
  if (GetEnabled() || FNumGlyphs >= 2) {
    const std::int32_t index = GetEnabled() ? 0 : 1;
    StretchDrawBitmap(Canvas, Rect(X, Y, X + Width, Y + h), *FGlyph, Rect(index * Width, 0, (index + 1) * Width, h),
                      transparent);
    return;
  }
  const auto key = static_cast<std::uint32_t>(transparent);
  for (TColor colour : {clBtnHighlight, clBtnShadow}) {
    const std::int32_t shift = colour == clBtnHighlight ? 1 : 0;
    for (std::int32_t y = 0; y < h; ++y) {
      const std::uint32_t* row = FGlyph->ScanLine(y);
      for (std::int32_t x = 0; x < Width; ++x)
        if ((row[x] & 0x00FFFFFFu) != key) Canvas.SetPixel(X + x + shift, Y + y + shift, colour);
    }
  }
}

// The accelerator character is drawn on its own with an underline; the
// parts either side at the advances the whole caption would give them.
void TBitBtn::DrawCaption(TCanvas& Canvas, std::int32_t X, std::int32_t Y) const {
  const TCaptionText caption = ParseCaption(GetCaption());
  TFont& font = *Canvas.GetFont();
  font.Assign(GetFont());
  Canvas.GetBrush()->SetStyle(bsClear);
  auto draw = [&](std::int32_t Left, std::int32_t Top) {
    if (caption.Accel == std::string::npos) {
      Canvas.TextOut(Left, Top, caption.Text);
      return;
    }
    const std::string before = caption.Text.substr(0, caption.Accel);
    const std::string accel = caption.Text.substr(caption.Accel, 1);
    const std::string after = caption.Text.substr(caption.Accel + 1);
    Canvas.TextOut(Left, Top, before);
    const std::int32_t accelLeft = Left + Canvas.TextWidth(before);
    const TFontStyles style = font.GetStyle();
    font.SetStyle(TFontStyles(style).Include(fsUnderline));
    Canvas.TextOut(accelLeft, Top, accel);
    font.SetStyle(style);
    Canvas.TextOut(accelLeft + Canvas.TextWidth(accel), Top, after);
  };
  if (GetEnabled()) {
    draw(X, Y);
    return;
  }
  // Disabled text is embossed: a highlight copy under a shadow-grey one.
  font.SetColor(clBtnHighlight);
  draw(X + 1, Y + 1);
  font.SetColor(clBtnShadow);
  draw(X, Y);
}

void TBitBtn::Paint() {
  TCanvas& canvas = *GetCanvas();
  const bool pressed = Pressed();
  TRect r = Rect(0, 0, GetWidth(), GetHeight());
  // Two one-pixel rings: raised (light top left, dark bottom right) at rest,
  // sunken while pressed.
  if (pressed) {
    Frame3D(canvas, r, clBtnShadow, clBtnHighlight, 1);
    Frame3D(canvas, r, clBlack, clBtnFace, 1);
  } else {
    Frame3D(canvas, r, clBtnHighlight, clBlack, 1);
    Frame3D(canvas, r, clBtnFace, clBtnShadow, 1);
  }
  canvas.GetBrush()->SetStyle(bsSolid);
  canvas.GetBrush()->SetColor(GetColor());
  canvas.FillRect(r);

  // Glyph and caption, laid out over the whole button; pressing moves them
  // one pixel down and to the right.
  canvas.GetFont()->Assign(GetFont());
  const std::string text = ParseCaption(GetCaption()).Text;
  const std::int32_t gw = ImageWidth(*FGlyph, FNumGlyphs), gh = gw > 0 ? FGlyph->GetHeight() : 0;
  const std::int32_t tw = text.empty() ? 0 : canvas.TextWidth(text);
  const std::int32_t th = text.empty() ? 0 : canvas.TextHeight(text);
  const bool horizontal = FLayout == blGlyphLeft || FLayout == blGlyphRight;
  const bool glyphFirst = FLayout == blGlyphLeft || FLayout == blGlyphTop;
  TPoint glyph, caption;
  if (horizontal) {
    const TAxisPlacement p = PlaceAlong(GetWidth(), gw, tw, FMargin, FSpacing, glyphFirst);
    glyph = {p.Glyph, (GetHeight() - gh) / 2};
    caption = {p.Text, (GetHeight() - th) / 2};
  } else {
    const TAxisPlacement p = PlaceAlong(GetHeight(), gh, th, FMargin, FSpacing, glyphFirst);
    glyph = {(GetWidth() - gw) / 2, p.Glyph};
    caption = {(GetWidth() - tw) / 2, p.Text};
  }
  const std::int32_t shift = pressed ? 1 : 0;
  if (gw > 0) DrawGlyph(canvas, glyph.X + shift, glyph.Y + shift, gw);
  if (!text.empty()) DrawCaption(canvas, caption.X + shift, caption.Y + shift);

  // The focus rectangle: a dotted line inside the frame.
  if (Focused() && r.Right - r.Left > 4 && r.Bottom - r.Top > 4) {
    const TRect f = Rect(r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2);
    for (std::int32_t x = f.Left; x < f.Right; ++x)
      for (std::int32_t y : {f.Top, f.Bottom - 1})
        if ((x + y) % 2 == 0) canvas.SetPixel(x, y, clBlack);
    for (std::int32_t y = f.Top + 1; y < f.Bottom - 1; ++y)
      for (std::int32_t x : {f.Left, f.Right - 1})
        if ((x + y) % 2 == 0) canvas.SetPixel(x, y, clBlack);
  }
}

}  // namespace vcl
