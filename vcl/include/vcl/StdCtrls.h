// Standard controls: the text label and a minimal one-line edit box.
#pragma once

#include <cstdint>
#include <string>

#include "Controls.h"
#include "Menus.h"

namespace vcl {

// Horizontal placement of each line of a label's text.
enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };
extern const TEnumInfo AlignmentInfo;

// Vertical placement of a label's block of text.
enum TTextLayout : std::uint8_t { tlTop, tlCenter, tlBottom };
extern const TEnumInfo TextLayoutInfo;

// A control that shows its caption in its font. The text breaks at line
// breaks (CR, LF or CR LF) and, with WordWrap, at spaces so that each line
// fits the width; a word longer than the width stays whole and is clipped.
//
// AutoSize (on by default) sizes the label to its text whenever the caption,
// the font, AutoSize or WordWrap change: without WordWrap both the width and
// the height follow the text (a right-justified label keeps its right edge,
// a centred one its centre), with WordWrap the width stays and the height
// follows, also when the width is changed. An empty caption sizes like a
// single space. While a stored form is being read the size is left alone
// and fitted once in Loaded.
//
// With ShowAccelChar (on by default) "&O" shows O underlined with a one-pixel
// line and "&&" shows one '&'; the underlined character is the accelerator
// that focuses FocusControl. A label follows its parent's colour
// (ParentColor) until Color is set. Right-to-left alignment (BiDiMode
// bdRightToLeft) swaps left and right justification, in drawing and in the
// edge AutoSize keeps.
class TCustomLabel : public TGraphicControl {
  TVCL_CLASS(TCustomLabel, TGraphicControl)
  explicit TCustomLabel(TComponent* AOwner);
  ~TCustomLabel() override;

  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  bool GetAutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  bool GetWordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  // False: the label paints its background in Color first; true: the
  // parent's pixels show between the characters.
  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  TTextLayout GetLayout() const { return FLayout; }
  void SetLayout(TTextLayout Value);
  bool GetShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool Value);
  // The control the accelerator focuses; cleared when that control is freed.
  TWinControl* GetFocusControl() const { return FFocusControl; }
  void SetFocusControl(TWinControl* Value);

  // Fits the size to the text when AutoSize is on (see above).
  void AdjustBounds();
  // The caption as drawn: without the accelerator marks when ShowAccelChar.
  std::string DisplayText() const;

  // The accelerator typed: focuses FocusControl when it can take the focus.
  bool DialogChar(char Key) override;
  void SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight) override;
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // Stored-form rules: Color is stored unless it follows the parent, Font
  // unless it does.
  bool IsColorStored() const { return !GetParentColor(); }
  bool IsFontStored() const { return !GetParentFont(); }

protected:
  // Draws the background (unless Transparent) and the text; disabled labels
  // draw their text embossed in the button shadow and highlight greys.
  void Paint() override;
  void TextChanged() override;
  void FontChanged() override;

private:
  // Draws the text with its top-left at (DX, DY) in Color.
  void DrawText(TCanvas& Canvas, std::int32_t DX, std::int32_t DY, TColor Color);
  // Alignment as drawn: left and right swapped for right-to-left alignment.
  TAlignment DrawnAlignment() const;

  TAlignment FAlignment = taLeftJustify;
  bool FAutoSize = true;
  bool FWordWrap = false;
  bool FTransparent = false;
  TTextLayout FLayout = tlTop;
  bool FShowAccelChar = true;
  TWinControl* FFocusControl = nullptr;
  bool FAdjusting = false;   // AdjustBounds is resizing the label
};

// The label as forms use it, with its properties published.
class TLabel : public TCustomLabel {
  TVCL_CLASS(TLabel, TCustomLabel)
  explicit TLabel(TComponent* AOwner) : TCustomLabel(AOwner) {}
};

// Published property rows of the label properties, with the label's
// defaults, for the tables of TLabel and of labels derived elsewhere.
namespace LabelProps {
inline constexpr TPropInfo Align =
    WithDefault(EnumProp<TControl, &TControl::GetAlign, &TControl::SetAlign>("Align", &AlignInfo), alNone);
inline constexpr TPropInfo Alignment = WithDefault(
    EnumProp<TCustomLabel, &TCustomLabel::GetAlignment, &TCustomLabel::SetAlignment>("Alignment", &AlignmentInfo),
    taLeftJustify);
inline constexpr TPropInfo AutoSize =
    WithDefault(BooleanProp<TCustomLabel, &TCustomLabel::GetAutoSize, &TCustomLabel::SetAutoSize>("AutoSize"), 1);
inline constexpr TPropInfo Caption = StringProp<TControl, &TControl::GetCaption, &TControl::SetCaption>("Caption");
inline constexpr TPropInfo Color = StoredWhen<TCustomLabel, &TCustomLabel::IsColorStored>(
    ColorProp<TControl, &TControl::GetColor, &TControl::SetColor>("Color"));
inline constexpr TPropInfo Enabled =
    WithDefault(BooleanProp<TControl, &TControl::GetEnabled, &TControl::SetEnabled>("Enabled"), 1);
inline constexpr TPropInfo FocusControl =
    ComponentProp<TCustomLabel, TWinControl, &TCustomLabel::GetFocusControl, &TCustomLabel::SetFocusControl>(
        "FocusControl");
inline constexpr TPropInfo Font = StoredWhen<TCustomLabel, &TCustomLabel::IsFontStored>(
    ClassProp<TControl, TFont, &TControl::GetFont, &TControl::SetFont>("Font"));
inline constexpr TPropInfo ParentColor =
    WithDefault(BooleanProp<TControl, &TControl::GetParentColor, &TControl::SetParentColor>("ParentColor"), 1);
inline constexpr TPropInfo ParentFont =
    WithDefault(BooleanProp<TControl, &TControl::GetParentFont, &TControl::SetParentFont>("ParentFont"), 1);
inline constexpr TPropInfo ShowAccelChar = WithDefault(
    BooleanProp<TCustomLabel, &TCustomLabel::GetShowAccelChar, &TCustomLabel::SetShowAccelChar>("ShowAccelChar"),
    1);
// ShowHint is stored when it is the label's own and true.
inline constexpr TPropInfo ShowHint = StoredWhen<TControl, &TControl::IsShowHintStored>(
    WithDefault(BooleanProp<TControl, &TControl::GetShowHint, &TControl::SetShowHint>("ShowHint"), 0));
inline constexpr TPropInfo ParentShowHint = WithDefault(
    BooleanProp<TControl, &TControl::GetParentShowHint, &TControl::SetParentShowHint>("ParentShowHint"), 1);
inline constexpr TPropInfo DragCursor =
    WithIdents(WithDefault(IntegerProp<TControl, &TControl::GetDragCursor, &TControl::SetDragCursor>("DragCursor"),
                           crDrag),
               &CursorIdents);
inline constexpr TPropInfo DragMode = WithDefault(
    EnumProp<TControl, &TControl::GetDragMode, &TControl::SetDragMode>("DragMode", &DragModeInfo), dmManual);
inline constexpr TPropInfo PopupMenu =
    ComponentProp<TControl, TPopupMenu, &TControl::GetPopupMenu, &TControl::SetPopupMenu>("PopupMenu");
#if TVCL_VERSION >= 4
inline constexpr TPropInfo Anchors =
    WithDefault(SetProp<TControl, &TControl::GetAnchors, &TControl::SetAnchors>("Anchors", &AnchorKindInfo),
                static_cast<std::int64_t>(DefaultAnchors));
inline constexpr TPropInfo BiDiMode = StoredWhen<TControl, &TControl::IsBiDiModeStored>(WithDefault(
    EnumProp<TControl, &TControl::GetBiDiMode, &TControl::SetBiDiMode>("BiDiMode", &BiDiModeInfo), bdLeftToRight));
inline constexpr TPropInfo ParentBiDiMode = WithDefault(
    BooleanProp<TControl, &TControl::GetParentBiDiMode, &TControl::SetParentBiDiMode>("ParentBiDiMode"), 1);
inline constexpr TPropInfo Constraints =
    ClassProp<TControl, TSizeConstraints, &TControl::GetConstraints, &TControl::SetConstraints>("Constraints");
inline constexpr TPropInfo DragKind = WithDefault(
    EnumProp<TControl, &TControl::GetDragKind, &TControl::SetDragKind>("DragKind", &DragKindInfo), dkDrag);
#endif
// The events, by the names of their handlers.
template <TControlEvent E>
inline constexpr TPropInfo Event(const char* Name) {
  return MethodProp<TControl, &TControl::GetEventHandlerOf<E>, &TControl::SetEventHandlerOf<E>>(Name);
}
inline constexpr TPropInfo OnClick = Event<evClick>("OnClick");
inline constexpr TPropInfo OnDblClick = Event<evDblClick>("OnDblClick");
inline constexpr TPropInfo OnDragDrop = Event<evDragDrop>("OnDragDrop");
inline constexpr TPropInfo OnDragOver = Event<evDragOver>("OnDragOver");
inline constexpr TPropInfo OnEndDrag = Event<evEndDrag>("OnEndDrag");
inline constexpr TPropInfo OnMouseDown = Event<evMouseDown>("OnMouseDown");
inline constexpr TPropInfo OnMouseMove = Event<evMouseMove>("OnMouseMove");
inline constexpr TPropInfo OnMouseUp = Event<evMouseUp>("OnMouseUp");
inline constexpr TPropInfo OnStartDrag = Event<evStartDrag>("OnStartDrag");
#if TVCL_VERSION >= 4
inline constexpr TPropInfo OnEndDock = Event<evEndDock>("OnEndDock");
inline constexpr TPropInfo OnStartDock = Event<evStartDock>("OnStartDock");
#endif
inline constexpr TPropInfo Transparent = WithDefault(
    BooleanProp<TCustomLabel, &TCustomLabel::GetTransparent, &TCustomLabel::SetTransparent>("Transparent"), 0);
inline constexpr TPropInfo Layout = WithDefault(
    EnumProp<TCustomLabel, &TCustomLabel::GetLayout, &TCustomLabel::SetLayout>("Layout", &TextLayoutInfo), tlTop);
inline constexpr TPropInfo Visible =
    WithDefault(BooleanProp<TControl, &TControl::GetVisible, &TControl::SetVisible>("Visible"), 1);
inline constexpr TPropInfo WordWrap =
    WithDefault(BooleanProp<TCustomLabel, &TCustomLabel::GetWordWrap, &TCustomLabel::SetWordWrap>("WordWrap"), 0);
}  // namespace LabelProps

// A one-line edit box, enough for typed (or wedge-posted) characters to land
// in. Characters arrive as WM_CHAR; after OnKeyPress (which may replace the
// character or swallow it by setting it to 0) a printable character (32..255)
// is appended at the end, backspace (8) removes the last character, and every
// other control character, Enter (13) among them, is ignored. MaxLength
// limits typing only (0: no limit); Text may be set longer. ReadOnly ignores
// typing. The caret always stands after the last character; when the text is
// wider than the box its end is shown. A left press focuses the box.
class TEdit : public TWinControl {
  TVCL_CLASS(TEdit, TWinControl)
  explicit TEdit(TComponent* AOwner);

  std::int32_t GetMaxLength() const { return FMaxLength; }
  void SetMaxLength(std::int32_t Value);
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool IsFontStored() const { return !GetParentFont(); }

  // A sunken white box with the text left-aligned and vertically centred,
  // and a one-pixel caret after it while focused.
  void PaintControl() override;

  // Fires after the text changed, by typing or by SetText; setting the same
  // text again is no change.
  TNotifyEvent OnChange;

protected:
  void KeyPress(char& Key) override;
  bool WantsChars() const override { return true; }
  void TextChanged() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
  std::int32_t FMaxLength = 0;
  bool FReadOnly = false;
  std::string FLastText;   // the text OnChange last reported
};

}  // namespace vcl
