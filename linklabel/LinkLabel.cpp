#include "LinkLabel.h"

#include <iterator>

#include <vcl/Forms.h>
#include <vcl/ShellAPI.h>

namespace tolvane {

using namespace vcl;

namespace {

// The published properties, in the order forms store them. Left out, because
// the class library has no such property: Anchors, BiDiMode, Constraints,
// DragCursor, DragKind, DragMode, ParentBiDiMode, ParentShowHint and
// PopupMenu. The events (OnClick, OnDblClick, OnMouseDown, OnMouseMove,
// OnMouseUp) are plain members of TControl that forms do not store; OnDragDrop,
// OnDragOver, OnEndDock, OnEndDrag, OnStartDock and OnStartDrag do not exist.
// Class library version 3 lacks Anchors, BiDiMode, Constraints, DragKind,
// ParentBiDiMode, OnEndDock and OnStartDock; none of them is in the table, so
// both versions publish the same list.
constexpr TPropInfo LinkLabelProps[] = {
    LabelProps::Align,
    LabelProps::Alignment,
    LabelProps::AutoSize,
    LabelProps::Caption,
    LabelProps::Color,
    LabelProps::Enabled,
    LabelProps::FocusControl,
    LabelProps::ParentColor,
    LabelProps::ParentFont,
    LabelProps::ShowAccelChar,
    LabelProps::ShowHint,
    LabelProps::Transparent,
    LabelProps::Layout,
    StringProp<TLinkLabel, &TLinkLabel::GetLink, &TLinkLabel::SetLink>("Link"),
    ClassProp<TLinkLabel, TFont, &TLinkLabel::GetVisitedFont, &TLinkLabel::SetVisitedFont>("VisitedFont"),
    ClassProp<TLinkLabel, TFont, &TLinkLabel::GetUnVisitedFont, &TLinkLabel::SetUnVisitedFont>("UnVisitedFont"),
    BooleanProp<TLinkLabel, &TLinkLabel::GetVisited, &TLinkLabel::SetVisited>("Visited"),
    LabelProps::Visible,
    LabelProps::WordWrap,
};

}  // namespace

constinit const TClassInfo TLinkLabel::ClassInfo = {"TLinkLabel", &TCustomLabel::ClassInfo, LinkLabelProps,
                                                    std::size(LinkLabelProps), &ConstructComponent<TLinkLabel>};

TLinkLabel::TLinkLabel(TComponent* AOwner) : TCustomLabel(AOwner) {
  FLink = DefaultLink;
  SetCursor(crHandPoint);
  FVisitedFont = std::make_unique<TFont>();
  FUnVisitedFont = std::make_unique<TFont>();
  FVisitedFont->SetName(GetFont()->GetName());
  FUnVisitedFont->SetName(GetFont()->GetName());
  FVisitedFont->SetCharset(GetFont()->GetCharset());
  FUnVisitedFont->SetCharset(GetFont()->GetCharset());
  FUnVisitedFont->SetColor(clBlue);
  FUnVisitedFont->SetStyle(TFontStyles{fsUnderline});
  FVisitedFont->SetColor(clRed);
  FVisitedFont->SetStyle(TFontStyles{fsUnderline});
  SetVisited(false);
}

TLinkLabel::~TLinkLabel() {
  FVisitedFont.reset();
  FUnVisitedFont.reset();
}

void TLinkLabel::SetVisited(bool Value) {
  FVisited = Value;
  UpdateFont();
}

void TLinkLabel::UpdateFont() { SetFont(FVisited ? FVisitedFont.get() : FUnVisitedFont.get()); }

void TLinkLabel::SetVisitedFont(const TFont* Value) {
  FVisitedFont->Assign(Value);
  UpdateFont();
}

void TLinkLabel::SetUnVisitedFont(const TFont* Value) {
  FUnVisitedFont->Assign(Value);
  UpdateFont();
}

void TLinkLabel::WndProc(TMessage& Message) {
  inherited::WndProc(Message);
  if (Message.Msg != WM_LBUTTONDOWN || GetText().empty() || ComponentState().Contains(csDesigning)) return;
  SetVisited(true);
  Application().ProcessMessages();
  Screen().SetCursor(crAppStart);
  ShellExecuteA(GetDesktopWindow(), "open", FLink.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  Screen().SetCursor(crDefault);
}

}  // namespace tolvane
