#include "LinkLabel.h"

#include <iterator>

#include <vcl/Forms.h>
#include <vcl/ShellAPI.h>

namespace tolvane {

using namespace vcl;

namespace {

// The published properties, in the order forms store them, after the name,
// tag, position, size, cursor and hint that every control publishes. The
// label's own Font is not among them: it is always a copy of one of the two
// link fonts. The events are stored by the names of their handlers. Class
// library version 3 has no Anchors, BiDiMode, Constraints, DragKind,
// ParentBiDiMode, OnEndDock or OnStartDock, so that build publishes the rest
// of the list.
constexpr TPropInfo LinkLabelProps[] = {
    LabelProps::Align,
    LabelProps::Alignment,
#if TVCL_VERSION >= 4
    LabelProps::Anchors,
#endif
    LabelProps::AutoSize,
#if TVCL_VERSION >= 4
    LabelProps::BiDiMode,
#endif
    LabelProps::Caption,
    LabelProps::Color,
#if TVCL_VERSION >= 4
    LabelProps::Constraints,
#endif
    LabelProps::DragCursor,
#if TVCL_VERSION >= 4
    LabelProps::DragKind,
#endif
    LabelProps::DragMode,
    LabelProps::Enabled,
    LabelProps::FocusControl,
#if TVCL_VERSION >= 4
    LabelProps::ParentBiDiMode,
#endif
    LabelProps::ParentColor,
    LabelProps::ParentFont,
    LabelProps::ParentShowHint,
    LabelProps::PopupMenu,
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
    LabelProps::OnClick,
    LabelProps::OnDblClick,
    LabelProps::OnDragDrop,
    LabelProps::OnDragOver,
#if TVCL_VERSION >= 4
    LabelProps::OnEndDock,
#endif
    LabelProps::OnEndDrag,
    LabelProps::OnMouseDown,
    LabelProps::OnMouseMove,
    LabelProps::OnMouseUp,
#if TVCL_VERSION >= 4
    LabelProps::OnStartDock,
#endif
    LabelProps::OnStartDrag,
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
  // The pending messages may run any handler, one that frees this label
  // among them: from here on nothing touches the label's fields.
  const std::string link = FLink;
  Application().ProcessMessages();
  Screen().SetCursor(crAppStart);
  ShellExecuteA(GetDesktopWindow(), "open", link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  Screen().SetCursor(crDefault);
}

}  // namespace tolvane
