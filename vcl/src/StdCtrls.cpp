/*
 * Implements the label and edit controls. When ShowAccelChar is set, a label's caption is first
 * stripped of its accelerator marks. BreakLines then splits it into runs of that text, which
 * AdjustBounds measures to resize an AutoSize label and DrawText lays out in the client area,
 * placed by Alignment and Layout, with the accelerator underlined. TEdit edits its own text:
 * KeyPress appends or deletes, TextChanged raises OnChange only on a real change, and PaintControl
 * draws the fill, text, caret and frame. The property tables and ClassInfo records give each class
 * its properties and constructor.
 */
#include <vcl/StdCtrls.h>

#include <vcl/Forms.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <limits>
#include <vector>

#include "Fonts.h"

namespace vcl {

namespace {

constexpr const char* AlignmentNames[] = {"taLeftJustify", "taRightJustify", "taCenter"};
constexpr const char* TextLayoutNames[] = {"tlTop", "tlCenter", "tlBottom"};

// One line of a label's text: a run of the display text.
struct TLine {
  // Offsets into the text the lines were broken from, so every use needs that same string.
  std::size_t Start = 0, Length = 0;
};

// Negative values become 0 and values past the int32 range become its maximum, so 3000000000 gives
// 2147483647.
std::int32_t Clamp32(std::int64_t V) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(V, 0, std::numeric_limits<std::int32_t>::max()));
}

std::int32_t Measure(const fonts::TFontSpec& Spec, const std::string& Text, std::size_t Start, std::size_t Length) {
  return Clamp32(fonts::MeasureText(Spec, Text.substr(Start, Length)));
}

// Breaks Text into lines at CR, LF and CR LF, and with Wrap at spaces so that
// each line fits MaxWidth. A word that does not fit on a line of its own stays
// whole. The spaces at a wrap belong to no line.
std::vector<TLine> BreakLines(const fonts::TFontSpec& Spec, const std::string& Text, bool Wrap,
                              std::int32_t MaxWidth) {
  std::vector<TLine> lines;
  std::size_t pos = 0;
  for (;;) {
    // Empty text still yields one empty line, because end is then 0 and one line is pushed before
    // the break.
    std::size_t end = Text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = Text.size();
    if (!Wrap) {
      lines.push_back({pos, end - pos});
    } else {
      // cut is the end of the last word that fitted. Requiring cut > lineStart before breaking
      // lets the first word of every line through, however wide it is.
      std::size_t lineStart = pos, cut = pos, i = pos;
      while (i < end) {
        std::size_t j = i;
        while (j < end && Text[j] == ' ') ++j;
        while (j < end && Text[j] != ' ') ++j;
        // Example: "ab cd" when only "ab" fits: {0,2} is pushed, the space is skipped, and "cd"
        // starts the line {3,2}.
        if (cut > lineStart && Measure(Spec, Text, lineStart, j - lineStart) > MaxWidth) {
          lines.push_back({lineStart, cut - lineStart});
          lineStart = cut;
          while (lineStart < end && Text[lineStart] == ' ') ++lineStart;
          cut = i = lineStart;
          continue;
        }
        cut = i = j;
      }
      // Pushed even when empty, so "a\n\nb" gives three lines and a trailing newline gives an
      // empty last line.
      lines.push_back({lineStart, cut - lineStart});
    }
    if (end == Text.size()) break;
    // CR LF counts as one break, while a lone CR or LF counts as one break each.
    pos = end + (Text[end] == '\r' && end + 1 < Text.size() && Text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

// The caption without its accelerator marks (as StripAccelChars), and the
// index in it of the accelerator character, npos when there is none.
std::string StripAccel(const std::string& Caption, std::size_t& AccelIndex) {
  AccelIndex = std::string::npos;
  std::string out;
  out.reserve(Caption.size());
  for (std::size_t i = 0; i < Caption.size(); ++i) {
    if (Caption[i] == '&') {
      // A lone '&' at the end is dropped.
      if (i + 1 >= Caption.size()) continue;
      ++i;
      // "&&" gives one literal '&', and only the first marked character becomes the accelerator.
      // For example, "A&&B &Cd" gives "A&B Cd" with index 4.
      if (Caption[i] != '&' && AccelIndex == std::string::npos) AccelIndex = out.size();
    }
    out += Caption[i];
  }
  return out;
}

}  // namespace

constinit const TEnumInfo AlignmentInfo = {"TAlignment", AlignmentNames, static_cast<int>(std::size(AlignmentNames))};
constinit const TEnumInfo TextLayoutInfo = {"TTextLayout", TextLayoutNames,
                                            static_cast<int>(std::size(TextLayoutNames))};

// ---- TCustomLabel -----------------------------------------------------------

constinit const TClassInfo TCustomLabel::ClassInfo = {"TCustomLabel", &TGraphicControl::ClassInfo};

TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetParentColor(true);
  SetBounds(0, 0, 65, 17);
  AdjustBounds();
}

TCustomLabel::~TCustomLabel() {
  // Drops the free notification so the focus control never notifies a label that is gone.
  if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
}

void TCustomLabel::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  Invalidate();
}

void TCustomLabel::SetAutoSize(bool Value) {
  FAutoSize = Value;
  AdjustBounds();
}

void TCustomLabel::SetWordWrap(bool Value) {
  FWordWrap = Value;
  AdjustBounds();
  Invalidate();
}

void TCustomLabel::SetTransparent(bool Value) {
  FTransparent = Value;
  Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout Value) {
  FLayout = Value;
  Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool Value) {
  FShowAccelChar = Value;
  AdjustBounds();
  Invalidate();
}

void TCustomLabel::SetFocusControl(TWinControl* Value) {
  if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
  FFocusControl = Value;
  // Registers so that Notification clears FFocusControl when that control is freed.
  if (Value) Value->FreeNotification(this);
}

void TCustomLabel::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FFocusControl) FFocusControl = nullptr;
}

// Uses the same stripping as DrawText, so AdjustBounds measures exactly the text that is drawn.
std::string TCustomLabel::DisplayText() const {
  if (!FShowAccelChar) return GetText();
  std::size_t accel;
  return StripAccel(GetText(), accel);
}

void TCustomLabel::AdjustBounds() {
  // SetBounds calls back into AdjustBounds when the width changes under WordWrap, and FAdjusting
  // stops that recursion. While loading, the work is left to Loaded.
  if (!FAutoSize || FAdjusting) return;
  if (ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying)) return;
  const fonts::TFontSpec spec = fonts::SpecOf(*GetFont());
  const fonts::TTextMetrics m = fonts::GetMetrics(spec);
  std::string text = DisplayText();
  // An empty caption is measured as one space, so the label keeps one line's height.
  if (text.empty()) text = " ";
  // With WordWrap the width is kept and only the height follows the wrapped lines. Without it, the
  // width becomes the widest line.
  const std::vector<TLine> lines = BreakLines(spec, text, FWordWrap, GetWidth());
  std::int32_t width = GetWidth();
  if (!FWordWrap) {
    width = 0;
    for (const TLine& l : lines) width = std::max(width, Measure(spec, text, l.Start, l.Length));
  }
  const std::int64_t height = static_cast<std::int64_t>(lines.size()) * (m.Ascent + m.Descent);
  std::int32_t left = GetLeft();
  const TAlignment alignment = DrawnAlignment();
  // Keeps the right edge or the centre in place. Example: left 10, width 100, new width 60,
  // right-justified gives left 50, so the right edge stays at 110.
  if (alignment == taRightJustify) left += GetWidth() - width;
  else if (alignment == taCenter) left += (GetWidth() - width) / 2;
  FAdjusting = true;
  try {
    SetBounds(left, GetTop(), width, Clamp32(height));
  } catch (...) {
    // The flag is cleared on a throw too, or the label would never adjust again.
    FAdjusting = false;
    throw;
  }
  FAdjusting = false;
}

void TCustomLabel::SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight) {
  // Read before the inherited call changes the width.
  const bool widthChanged = AWidth != GetWidth();
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (widthChanged && FWordWrap) AdjustBounds();
}

void TCustomLabel::Loaded() {
  inherited::Loaded();
  AdjustBounds();
}

void TCustomLabel::TextChanged() {
  AdjustBounds();
  Invalidate();
}

void TCustomLabel::FontChanged() {
  AdjustBounds();
  Invalidate();
}

bool TCustomLabel::DialogChar(char Key) {
  if (!FFocusControl || !FShowAccelChar) return false;
  const char accel = GetAccelChar(GetText());
  // The key is compared in upper case against the caption's accelerator.
  if (accel == 0 || accel != static_cast<char>(std::toupper(static_cast<unsigned char>(Key)))) return false;
  // Returns false, so the key counts as unhandled, when the control cannot take focus.
  if (!FFocusControl->CanFocus()) return false;
  FFocusControl->SetFocus();
  return true;
}

void TCustomLabel::Paint() {
  TCanvas& c = *GetCanvas();
  if (!FTransparent) {
    c.GetBrush()->SetStyle(bsSolid);
    c.GetBrush()->SetColor(GetColor());
    c.FillRect(GetClientRect());
  }
  if (GetEnabled()) {
    DrawText(c, 0, 0, GetFont()->GetColor());
  } else {
    // A disabled label is drawn twice: highlight one pixel down and right, then shadow on top,
    // giving an etched look.
    DrawText(c, 1, 1, clBtnHighlight);
    DrawText(c, 0, 0, clBtnShadow);
  }
}

TAlignment TCustomLabel::DrawnAlignment() const {
#if TVCL_VERSION >= 4
  // Under right-to-left, left and right swap places, while centred text stays as it is.
  if (UseRightToLeftAlignment()) {
    if (FAlignment == taLeftJustify) return taRightJustify;
    if (FAlignment == taRightJustify) return taLeftJustify;
  }
#endif
  return FAlignment;
}

void TCustomLabel::DrawText(TCanvas& Canvas, std::int32_t DX, std::int32_t DY, TColor Color) {
  TFont& font = *Canvas.GetFont();
  // The canvas font is reset from the label's font on every call before it is recoloured.
  font.Assign(GetFont());
  font.SetColor(Color);
  const fonts::TFontSpec spec = fonts::SpecOf(font);
  const fonts::TTextMetrics m = fonts::GetMetrics(spec);
  const std::int32_t lineHeight = m.Ascent + m.Descent;

  std::size_t accel = std::string::npos;
  const std::string text = FShowAccelChar ? StripAccel(GetText(), accel) : GetText();
  const TRect client = GetClientRect();
  const std::int32_t width = client.Right - client.Left, height = client.Bottom - client.Top;
  const std::vector<TLine> lines = BreakLines(spec, text, FWordWrap, width);

  const std::int64_t total = static_cast<std::int64_t>(lines.size()) * lineHeight;
  std::int64_t y = client.Top;
  // The offset can go negative when the text is taller than the client. For example, height 17 and
  // total 26 give y = -4, and the lines above the top are skipped below.
  if (FLayout == tlCenter) y += (height - total) / 2;
  else if (FLayout == tlBottom) y += height - total;

  const TAlignment alignment = DrawnAlignment();
  for (const TLine& l : lines) {
    // Lines are drawn top-down, so once one starts at or below the bottom, none that follow can
    // show.
    if (y >= client.Bottom) break;
    if (y + lineHeight > client.Top) {
      const std::string line = text.substr(l.Start, l.Length);
      const std::int32_t lineWidth = Measure(spec, text, l.Start, l.Length);
      std::int32_t x = client.Left;
      if (alignment == taRightJustify) x += width - lineWidth;
      else if (alignment == taCenter) x += (width - lineWidth) / 2;
      // Fits in 32 bits here, since y lies between client.Top minus one line and client.Bottom.
      const auto top = static_cast<std::int32_t>(y);
      Canvas.GetBrush()->SetStyle(bsClear);
      Canvas.TextOut(x + DX, top + DY, line);
      // Underlines only on the line that holds the accelerator's index.
      if (accel != std::string::npos && accel >= l.Start && accel < l.Start + l.Length) {
        const std::int32_t ux = x + DX + Measure(spec, text, l.Start, accel - l.Start);
        const std::int32_t uw = Measure(spec, text, accel, 1);
        // A one-pixel bar at the baseline plus UnderlineTop, as wide as the accelerator character
        // and starting after the text before it.
        const std::int32_t uy = top + DY + m.Ascent + m.UnderlineTop;
        Canvas.GetBrush()->SetStyle(bsSolid);
        Canvas.GetBrush()->SetColor(Color);
        Canvas.FillRect(Rect(ux, uy, ux + uw, uy + 1));
        Canvas.GetBrush()->SetStyle(bsClear);
      }
    }
    y += lineHeight;
  }
}

// ---- TLabel -----------------------------------------------------------------

namespace {

constexpr TPropInfo LabelPropTable[] = {
    LabelProps::Align,       LabelProps::Alignment,  LabelProps::AutoSize,      LabelProps::Caption,
    LabelProps::Color,       LabelProps::Enabled,    LabelProps::FocusControl,  LabelProps::Font,
    LabelProps::ParentColor, LabelProps::ParentFont, LabelProps::ShowAccelChar, LabelProps::ShowHint,
    LabelProps::Transparent, LabelProps::Layout,     LabelProps::Visible,       LabelProps::WordWrap,
};

}  // namespace

constinit const TClassInfo TLabel::ClassInfo = {"TLabel", &TCustomLabel::ClassInfo, LabelPropTable,
                                                std::size(LabelPropTable), &ConstructComponent<TLabel>};

// ---- TEdit ------------------------------------------------------------------

namespace {

// TEdit's properties with their default values, and Font stored only when IsFontStored says so.
constexpr TPropInfo EditProps[] = {
    StringProp<TControl, &TControl::GetText, &TControl::SetText>("Text"),
    StoredWhen<TEdit, &TEdit::IsFontStored>(ClassProp<TControl, TFont, &TControl::GetFont, &TControl::SetFont>("Font")),
    WithDefault(ColorProp<TControl, &TControl::GetColor, &TControl::SetColor>("Color"), clWindow),
    WithDefault(IntegerProp<TEdit, &TEdit::GetMaxLength, &TEdit::SetMaxLength>("MaxLength"), 0),
    WithDefault(BooleanProp<TEdit, &TEdit::GetReadOnly, &TEdit::SetReadOnly>("ReadOnly"), 0),
    WithDefault(IntegerProp<TWinControl, &TWinControl::GetTabOrder, &TWinControl::SetTabOrder>("TabOrder"), -1),
    WithDefault(BooleanProp<TControl, &TControl::GetVisible, &TControl::SetVisible>("Visible"), 1),
    WithDefault(BooleanProp<TControl, &TControl::GetEnabled, &TControl::SetEnabled>("Enabled"), 1),
};

}  // namespace

constinit const TClassInfo TEdit::ClassInfo = {"TEdit", &TWinControl::ClassInfo, EditProps, std::size(EditProps),
                                               &ConstructComponent<TEdit>};

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 121, 21);
  SetColor(clWindow);
  SetCursor(crIBeam);
  SetTabStop(true);
}

// Negative values become 0, which KeyPress treats as no limit.
void TEdit::SetMaxLength(std::int32_t Value) { FMaxLength = std::max(Value, 0); }

void TEdit::KeyPress(char& Key) {
  inherited::KeyPress(Key);
  // A zero Key means an inherited handler has already taken the key.
  if (Key == 0 || FReadOnly) return;
  const auto code = static_cast<unsigned char>(Key);
  const std::string& text = GetText();
  // Backspace (8) removes the last character, and other control characters below 32 are ignored.
  if (code == 8) {
    if (!text.empty()) SetText(text.substr(0, text.size() - 1));
  } else if (code >= 32) {
    // Example: with MaxLength 3, "abc" takes no further characters.
    if (FMaxLength == 0 || text.size() < static_cast<std::size_t>(FMaxLength)) SetText(text + Key);
  }
}

void TEdit::TextChanged() {
  inherited::TextChanged();
  // OnChange fires only when the text differs from the last text seen, so setting the same text
  // twice raises it once.
  if (GetText() == FLastText) return;
  FLastText = GetText();
  if (OnChange) OnChange(this);
}

void TEdit::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Focus is taken before the inherited handler runs, so that handler sees the edit already
  // focused.
  if (Button == mbLeft && !Focused() && CanFocus()) SetFocus();
  inherited::MouseDown(Button, Shift, X, Y);
}

void TEdit::PaintControl() {
  TCanvas& c = *ControlCanvas();
  TRect r = GetClientRect();
  // Inset by 2, which leaves room for the two one-pixel frames drawn last.
  TRect inner = Rect(r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2);
  c.GetBrush()->SetStyle(bsSolid);
  c.GetBrush()->SetColor(GetColor());
  c.FillRect(inner);

  // The text may run under the frame when it is wider than the box: the frame
  // is drawn last, over it.
  c.GetFont()->Assign(GetFont());
  const std::string& text = GetText();
  const std::int32_t tw = c.TextWidth(text), th = c.TextHeight(text);
  std::int32_t x = inner.Left + 1;
  // Example: with inner.Right 119 and a 200-pixel text, x = -82, so the end of the text and the
  // caret stay visible.
  if (x + tw + 1 > inner.Right) x = inner.Right - 1 - tw;   // keep the end and the caret in view
  const std::int32_t y = inner.Top + (inner.Bottom - inner.Top - th) / 2;
  c.GetBrush()->SetStyle(bsClear);
  c.TextOut(x, y, text);
  if (Focused()) {
    c.GetBrush()->SetStyle(bsSolid);
    c.GetBrush()->SetColor(GetFont()->GetColor());
    // The caret is a one-pixel bar in the font colour just after the text.
    c.FillRect(Rect(x + tw, y, x + tw + 1, y + th));
  }

  Frame3D(c, r, clBtnShadow, clBtnHighlight, 1);
  Frame3D(c, r, clBlack, clBtnFace, 1);
}

}  // namespace vcl
