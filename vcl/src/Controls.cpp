/*
 * Implements the control tree. TControl keeps a control's position relative to its parent's client
 * area, inherited appearance (font, color, hint display, reading direction), mouse message
 * dispatch and repainting. TWinControl adds an ordered child list, pushes inherited properties
 * down on insertion and on change, lays out aligned and anchored children, and tracks focus
 * through Screen(). Positions become form coordinates by summing each level's offset in
 * FormOrigin. A change invalidates the old and new areas on the form, which paints them later in
 * PaintPendingArea. TControlCanvas clips drawing to the control's part of the form bitmap.
 */
#include <vcl/Controls.h>

#include <vcl/Forms.h>
#include <vcl/Menus.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>

#include "MessageQueue.h"

namespace vcl {

namespace {

// The names are listed in enumerator order, and the TEnumInfo objects below pair each table with
// its count.
constexpr const char* AlignNames[] = {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"};
#if TVCL_VERSION >= 4
constexpr const char* AnchorKindNames[] = {"akLeft", "akTop", "akRight", "akBottom"};
constexpr const char* BiDiModeNames[] = {"bdLeftToRight", "bdRightToLeft", "bdRightToLeftNoAlign",
                                         "bdRightToLeftReadingOnly"};
constexpr const char* DragKindNames[] = {"dkDrag", "dkDock"};
#endif
constexpr const char* DragModeNames[] = {"dmManual", "dmAutomatic"};

// Each entry pairs a cursor value with its identifier. CursorIdents looks entries up in both
// directions.
constexpr TIdentMapEntry CursorNames[] = {
    {crDefault, "crDefault"},   {crNone, "crNone"},         {crArrow, "crArrow"},   {crCross, "crCross"},
    {crIBeam, "crIBeam"},       {crSizeAll, "crSizeAll"},   {crHourGlass, "crHourGlass"},
    {crDrag, "crDrag"},         {crNo, "crNo"},             {crSQLWait, "crSQLWait"},
    {crAppStart, "crAppStart"}, {crHelp, "crHelp"},         {crHandPoint, "crHandPoint"},
};

// When A and B do not overlap, the result is inverted. For example, (0,0,10,10) and (20,0,30,10)
// give (20,0,10,10), which IsEmpty reports as empty.
TRect Intersect(const TRect& A, const TRect& B) {
  return Rect(std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
              std::min(A.Bottom, B.Bottom));
}
bool IsEmpty(const TRect& R) { return R.Left >= R.Right || R.Top >= R.Bottom; }
TRect Offset(const TRect& R, TPoint P) { return Rect(R.Left + P.X, R.Top + P.Y, R.Right + P.X, R.Bottom + P.Y); }

}  // namespace

constinit const TEnumInfo AlignInfo = {"TAlign", AlignNames, static_cast<int>(std::size(AlignNames))};
#if TVCL_VERSION >= 4
constinit const TEnumInfo AnchorKindInfo = {"TAnchorKind", AnchorKindNames,
                                            static_cast<int>(std::size(AnchorKindNames))};
constinit const TEnumInfo BiDiModeInfo = {"TBiDiMode", BiDiModeNames, static_cast<int>(std::size(BiDiModeNames))};
constinit const TEnumInfo DragKindInfo = {"TDragKind", DragKindNames, static_cast<int>(std::size(DragKindNames))};
#endif
constinit const TEnumInfo DragModeInfo = {"TDragMode", DragModeNames, static_cast<int>(std::size(DragModeNames))};

constinit const TIdentMap CursorIdents = {CursorNames, std::size(CursorNames)};

// A value missing from CursorNames comes back as its decimal text, so any cursor number can be
// turned into a string.
std::string CursorToString(TCursor Cursor) {
  const char* name = CursorIdents.NameOf(Cursor);
  return name ? name : IntToStr(Cursor);
}

// Only identifiers in the table are accepted. On failure, Cursor is left untouched and false is
// returned.
bool IdentToCursor(const std::string& Ident, TCursor& Cursor) {
  std::int64_t value = 0;
  if (!CursorIdents.ValueOf(Ident, value)) return false;
  Cursor = static_cast<TCursor>(value);
  return true;
}

// ---- TControlCanvas ---------------------------------------------------------

constinit const TClassInfo TControlCanvas::ClassInfo = {"TControlCanvas", &TCanvas::ClassInfo};

// Sets the canvas origin to the control's top-left corner in form coordinates, then clips to its
// area cut by every ancestor's client area. For example, a 100x30 control at form point (50,40)
// inside a parent whose client area spans (0,0,120,200) on the form is clipped to (50,40,120,70).
void TControlCanvas::Prepare() {
  const TPoint origin = FControl.FormOrigin();
  SetOrigin(origin);
  // The control's own area, cut by every parent's client area on the way up.
  TRect clip = Rect(origin.X, origin.Y, origin.X + FControl.GetWidth(), origin.Y + FControl.GetHeight());
  for (const TWinControl* p = FControl.GetParent(); p; p = p->GetParent()) {
    const TPoint po = p->FormOrigin();
    clip = Intersect(clip, Offset(p->GetClientRect(), po));
  }
  // An empty intersection collapses to a zero rectangle, so the canvas never gets an inverted
  // clip.
  if (IsEmpty(clip)) clip = Rect(0, 0, 0, 0);
  SetClipRect(clip);
}

// Area is in form coordinates. Prepare() runs first to set the origin, and the clip is then
// narrowed to Area as well as the control and its ancestors.
void TControlCanvas::Prepare(const TRect& Area) {
  Prepare();
  TRect clip = Intersect(Area, Rect(GetOrigin().X, GetOrigin().Y, GetOrigin().X + FControl.GetWidth(),
                                    GetOrigin().Y + FControl.GetHeight()));
  for (const TWinControl* p = FControl.GetParent(); p; p = p->GetParent())
    clip = Intersect(clip, Offset(p->GetClientRect(), p->FormOrigin()));
  if (IsEmpty(clip)) clip = Rect(0, 0, 0, 0);
  SetClipRect(clip);
}

// Returns an empty surface when the control is not on a form or the form's bitmap is empty.
// Otherwise it describes the bitmap from its first scan line, passing the width twice.
TPixelSurface TControlCanvas::Surface() const {
  TCustomForm* form = FControl.GetParentForm();
  if (!form) return {};
  TBitmap& b = form->Surface();
  if (b.Empty()) return {};
  return {b.ScanLine(0), b.GetWidth(), b.GetHeight(), b.GetWidth()};
}

// ---- TSizeConstraints -------------------------------------------------------

#if TVCL_VERSION >= 4

namespace {

// Every limit defaults to 0, which Apply treats as no limit.
constexpr TPropInfo SizeConstraintsProps[] = {
    WithDefault(IntegerProp<TSizeConstraints, &TSizeConstraints::GetMaxHeight, &TSizeConstraints::SetMaxHeight>(
                    "MaxHeight"),
                0),
    WithDefault(IntegerProp<TSizeConstraints, &TSizeConstraints::GetMaxWidth, &TSizeConstraints::SetMaxWidth>(
                    "MaxWidth"),
                0),
    WithDefault(IntegerProp<TSizeConstraints, &TSizeConstraints::GetMinHeight, &TSizeConstraints::SetMinHeight>(
                    "MinHeight"),
                0),
    WithDefault(IntegerProp<TSizeConstraints, &TSizeConstraints::GetMinWidth, &TSizeConstraints::SetMinWidth>(
                    "MinWidth"),
                0),
};

}  // namespace

constinit const TClassInfo TSizeConstraints::ClassInfo = {"TSizeConstraints", &TPersistent::ClassInfo,
                                                          SizeConstraintsProps, std::size(SizeConstraintsProps)};

// Negative values become 0. If a nonzero maximum ends up below the new minimum, the maximum is
// raised to match: with MaxWidth 100, SetMinWidth(150) leaves both at 150. Changed then lets the
// owning control reapply its bounds.
void TSizeConstraints::SetMinWidth(std::int32_t Value) {
  FMinWidth = std::max(Value, 0);
  if (FMaxWidth > 0 && FMaxWidth < FMinWidth) FMaxWidth = FMinWidth;
  Changed();
}
void TSizeConstraints::SetMinHeight(std::int32_t Value) {
  FMinHeight = std::max(Value, 0);
  if (FMaxHeight > 0 && FMaxHeight < FMinHeight) FMaxHeight = FMinHeight;
  Changed();
}
// Lowering a nonzero maximum below the minimum pulls the minimum down: with MinWidth 80,
// SetMaxWidth(50) leaves both at 50. Setting 0 removes the limit and keeps the minimum.
void TSizeConstraints::SetMaxWidth(std::int32_t Value) {
  FMaxWidth = std::max(Value, 0);
  if (FMaxWidth > 0 && FMinWidth > FMaxWidth) FMinWidth = FMaxWidth;
  Changed();
}
void TSizeConstraints::SetMaxHeight(std::int32_t Value) {
  FMaxHeight = std::max(Value, 0);
  if (FMaxHeight > 0 && FMinHeight > FMaxHeight) FMinHeight = FMaxHeight;
  Changed();
}

// Maximums are applied before minimums. For example, a width of 500 with MaxWidth 200 becomes 200,
// and a width of 10 with MinWidth 40 becomes 40.
void TSizeConstraints::Apply(std::int32_t& Width, std::int32_t& Height) const {
  if (FMaxWidth > 0) Width = std::min(Width, FMaxWidth);
  if (FMaxHeight > 0) Height = std::min(Height, FMaxHeight);
  Width = std::max(Width, FMinWidth);
  Height = std::max(Height, FMinHeight);
}

// Copies the four fields directly, without the setters' cross-adjustment, and fires a single
// Changed for the whole copy.
void TSizeConstraints::Assign(const TPersistent* Source) {
  if (auto* c = dynamic_cast<const TSizeConstraints*>(Source)) {
    FMinWidth = c->FMinWidth;
    FMinHeight = c->FMinHeight;
    FMaxWidth = c->FMaxWidth;
    FMaxHeight = c->FMaxHeight;
    Changed();
    return;
  }
  inherited::Assign(Source);
}

void TSizeConstraints::Changed() {
  if (OnChange) OnChange(this);
}

#endif

// ---- TControl ---------------------------------------------------------------

namespace {

// These are the streamed properties. Cursor defaults to crDefault and is written and read by name
// through CursorIdents.
constexpr TPropInfo ControlProps[] = {
    IntegerProp<TControl, &TControl::GetLeft, &TControl::SetLeft>("Left"),
    IntegerProp<TControl, &TControl::GetTop, &TControl::SetTop>("Top"),
    IntegerProp<TControl, &TControl::GetWidth, &TControl::SetWidth>("Width"),
    IntegerProp<TControl, &TControl::GetHeight, &TControl::SetHeight>("Height"),
    WithIdents(WithDefault(IntegerProp<TControl, &TControl::GetCursor, &TControl::SetCursor>("Cursor"), crDefault),
               &CursorIdents),
    StringProp<TControl, &TControl::GetHint, &TControl::SetHint>("Hint"),
};

}  // namespace

constinit const TClassInfo TControl::ClassInfo = {"TControl", &TComponent::ClassInfo, ControlProps,
                                                  std::size(ControlProps), nullptr};

// Both handlers capture this. A direct font change ends font inheritance, and a constraint change
// runs SetBounds at once with the current values.
TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FFont(std::make_unique<TFont>()) {
  FFont->OnChange = [this](TObject*) {
    FParentFont = false;
    FontChanged();
  };
#if TVCL_VERSION >= 4
  FConstraints = std::make_unique<TSizeConstraints>();
  // New limits apply to the present size at once.
  FConstraints->OnChange = [this](TObject*) { SetBounds(FLeft, FTop, FWidth, FHeight); };
#endif
}

// GetParentForm is called before RemoveControl, because afterwards the chain up to the form is
// cut. A control that is itself the root form sends these messages to nobody.
TControl::~TControl() {
  // A form forgets the control under the mouse and the one holding the capture.
  TCustomForm* f = GetParentForm();
  if (f == this) f = nullptr;
  if (f) f->Perform(CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(this));
  if (FParent) FParent->RemoveControl(this);
  // The pointer may have been over this control: the window shows the
  // cursor of what is there now (a form being freed shows nothing more).
  if (f && !f->ComponentState().Contains(csDestroying)) f->Perform(CM_MOUSEENTER, 0, 0);
}

// Walks AParent's ancestors to reject cycles before anything changes. RemoveControl and
// InsertControl maintain FParent and the child lists.
void TControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  if (AParent == this) throw EInvalidOperation("A control cannot be its own parent");
  for (TWinControl* p = AParent; p; p = p->GetParent())
    if (p == this) throw EInvalidOperation("A control cannot be the parent of its own parent");
  if (FParent) FParent->RemoveControl(this);
  if (AParent) AParent->InsertControl(this);
}

// A component that is not a TWinControl is ignored, and the parent stays as it was.
void TControl::SetParentComponent(TComponent* Value) {
  if (auto* w = dynamic_cast<TWinControl*>(Value)) SetParent(w);
}

// Climbs to the root of the tree. The result is that root only if it is a form, so a form with no
// parent returns itself and a detached control returns null.
TCustomForm* TControl::GetParentForm() const {
  const TControl* c = this;
  while (c->FParent) c = c->FParent;
  return dynamic_cast<TCustomForm*>(const_cast<TControl*>(c));
}

// Constraints are applied first, then sizes are clamped to zero or more. Unchanged bounds return
// early, which ends the SetBounds/Realign round trips. Invalidate runs both before and after the
// fields change, so both the old and new areas repaint. A resized window control anchors and
// realigns its children, and an aligned control makes its parent lay out again.
void TControl::SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight) {
#if TVCL_VERSION >= 4
  FConstraints->Apply(AWidth, AHeight);
#endif
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  const bool resized = AWidth != FWidth || AHeight != FHeight;
  // Read before the fields change, because the client size follows the outer size.
  [[maybe_unused]] const std::int32_t oldClientWidth = GetClientWidth(), oldClientHeight = GetClientHeight();
  Invalidate();
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  Invalidate();
  if (auto* self = dynamic_cast<TWinControl*>(this); self && resized) {
#if TVCL_VERSION >= 4
    AnchorChildren(oldClientWidth, oldClientHeight);
#endif
    self->Realign();
  }
  if (FParent && FAlign != alNone) FParent->Realign();
}

#if TVCL_VERSION >= 4
// Moves or stretches each non-aligned child after the client area changes by dx and dy. A child
// anchored on both sides stretches; one anchored on the far side only moves; one anchored on
// neither side moves by half. For example, when the width grows from 200 to 260 (dx 60), a
// left+right child 100 wide becomes 160, a right-only child at 50 moves to 110, and an unanchored
// child at 50 moves to 80.
void TControl::AnchorChildren(std::int32_t OldWidth, std::int32_t OldHeight) {
  auto* self = dynamic_cast<TWinControl*>(this);
  // A stored form sets its size before its children are read: nothing to keep yet.
  if (!self || ComponentState().Contains(csLoading)) return;
  // The differences are computed in 64 bits. The results are clamped back to int32, and lengths
  // never go below 0.
  const std::int64_t dx = std::int64_t{GetClientWidth()} - OldWidth;
  const std::int64_t dy = std::int64_t{GetClientHeight()} - OldHeight;
  if (dx == 0 && dy == 0) return;
  // One axis: the start and the length of a child along it.
  auto follow = [](bool Near, bool Far, std::int64_t Delta, std::int32_t& Start, std::int32_t& Length) {
    std::int64_t start = Start, length = Length;
    if (Near && Far) length += Delta;
    else if (Far) start += Delta;
    else if (!Near) start += Delta / 2;
    Start = static_cast<std::int32_t>(std::clamp<std::int64_t>(start, INT32_MIN, INT32_MAX));
    Length = static_cast<std::int32_t>(std::clamp<std::int64_t>(length, 0, INT32_MAX));
  };
  for (int i = 0; i < self->ControlCount(); ++i) {
    TControl* c = self->Controls(i);
    // Aligned children are placed by Realign instead. Children whose anchors equal DefaultAnchors
    // keep their place.
    if (c->FAlign != alNone || c->FAnchors == DefaultAnchors) continue;
    std::int32_t left = c->FLeft, top = c->FTop, width = c->FWidth, height = c->FHeight;
    follow(c->FAnchors.Contains(akLeft), c->FAnchors.Contains(akRight), dx, left, width);
    follow(c->FAnchors.Contains(akTop), c->FAnchors.Contains(akBottom), dy, top, height);
    // SetBounds applies the child's own constraints and can cascade into the child's children.
    c->SetBounds(left, top, width, height);
  }
}

// The values are copied; the pointer is not kept. Assign's OnChange then reapplies the current
// bounds.
void TControl::SetConstraints(const TSizeConstraints* Value) { FConstraints->Assign(Value); }
#endif

std::int32_t TControl::GetClientWidth() const {
  const TRect r = GetClientRect();
  return r.Right - r.Left;
}
std::int32_t TControl::GetClientHeight() const {
  const TRect r = GetClientRect();
  return r.Bottom - r.Top;
}
// Keeps the difference between the outer and client sizes. For example, with width 120 and client
// width 100, setting 150 gives width 170.
void TControl::SetClientWidth(std::int32_t Value) { SetWidth(FWidth - GetClientWidth() + Value); }
void TControl::SetClientHeight(std::int32_t Value) { SetHeight(FHeight - GetClientHeight() + Value); }

// Adds each level's Left/Top plus its parent's client offset, stopping at the root. The root's own
// position is not counted. For example, a control at (10,5) in a panel whose client area starts at
// (2,2), with the panel at (30,40) on a form whose client area starts at (0,0), gives (42,47).
TPoint TControl::FormOrigin() const {
  TPoint p{0, 0};
  for (const TControl* c = this; c->FParent; c = c->FParent) {
    const TRect cr = c->FParent->GetClientRect();
    p.X += c->FLeft + cr.Left;
    p.Y += c->FTop + cr.Top;
  }
  return p;
}

// There is no equality check, so every call makes the parent lay out again.
void TControl::SetAlign(TAlign Value) {
  FAlign = Value;
  if (FParent) FParent->Realign();
}

// An explicit color ends inheritance from the parent. ColorChanged repaints, and for window
// controls it passes the color on to children.
void TControl::SetColor(TColor Value) {
  FColor = Value;
  FParentColor = false;
  ColorChanged();
}

// Passing false keeps the current color. Passing true copies the parent's color at once.
void TControl::SetParentColor(bool Value) {
  FParentColor = Value;
  if (Value) ParentColorChanged();
}

// Does nothing while the control is unparented or not inheriting, so InsertControl must set
// FParent before calling this.
void TControl::ParentColorChanged() {
  if (!FParentColor || !FParent) return;
  FColor = FParent->GetColor();
  ColorChanged();
}

void TControl::SetFont(const TFont* Value) {
  if (Value) FFont->Assign(Value);   // OnChange clears ParentFont and repaints
}

void TControl::SetParentFont(bool Value) {
  FParentFont = Value;
  if (Value) ParentFontChanged();
}

// The font's OnChange is detached while the parent's font is copied, because it would otherwise
// clear FParentFont. FontChanged then runs once.
void TControl::ParentFontChanged() {
  if (!FParentFont || !FParent) return;
  auto handler = std::move(FFont->OnChange);
  FFont->OnChange = nullptr;
  FFont->Assign(FParent->GetFont());
  FFont->OnChange = std::move(handler);
  FontChanged();
}

// Setting the value explicitly ends inheritance. Each child of a window control is then offered
// the new value.
void TControl::SetShowHint(bool Value) {
  FShowHint = Value;
  FParentShowHint = false;
  if (auto* self = dynamic_cast<TWinControl*>(this))
    for (int i = 0; i < self->ControlCount(); ++i) self->Controls(i)->ParentShowHintChanged();
}

void TControl::SetParentShowHint(bool Value) {
  FParentShowHint = Value;
  if (Value) ParentShowHintChanged();
}

// SetShowHint cascades to children but clears FParentShowHint, so the flag is set back to true
// afterwards.
void TControl::ParentShowHintChanged() {
  if (!FParentShowHint || !FParent) return;
  SetShowHint(FParent->GetShowHint());
  FParentShowHint = true;
}

#if TVCL_VERSION >= 4
void TControl::SetBiDiMode(TBiDiMode Value) {
  FBiDiMode = Value;
  FParentBiDiMode = false;
  BiDiModeChanged();
}

void TControl::SetParentBiDiMode(bool Value) {
  FParentBiDiMode = Value;
  if (Value) ParentBiDiModeChanged();
}

void TControl::ParentBiDiModeChanged() {
  if (!FParentBiDiMode || !FParent) return;
  FBiDiMode = FParent->GetBiDiMode();
  BiDiModeChanged();
}
#endif

// The free notification lets Notification clear FPopupMenu when the menu is destroyed.
void TControl::SetPopupMenu(TPopupMenu* Value) {
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = Value;
  if (Value) Value->FreeNotification(this);
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent && AComponent == FPopupMenu) FPopupMenu = nullptr;
}

// When no handler is set, returns a reference to a static empty string. A reference into
// FEventHandlers can dangle after SetEventHandler.
const std::string& TControl::GetEventHandler(TControlEvent Event) const {
  static const std::string none;
  for (const auto& [event, name] : FEventHandlers)
    if (event == Event) return name;
  return none;
}

// An empty Name removes the entry. Otherwise the entry is replaced or appended, so each event
// appears at most once.
void TControl::SetEventHandler(TControlEvent Event, const std::string& Name) {
  auto it = std::find_if(FEventHandlers.begin(), FEventHandlers.end(),
                         [Event](const auto& H) { return H.first == Event; });
  if (Name.empty()) {
    if (it != FEventHandlers.end()) FEventHandlers.erase(it);
  } else if (it != FEventHandlers.end()) {
    it->second = Name;
  } else {
    FEventHandlers.emplace_back(Event, Name);
  }
}

// When hiding, the area is invalidated while FVisible is still true; when showing, after it
// becomes true. InvalidateArea ignores hidden controls, so the other order would leave the area
// unpainted.
void TControl::SetVisible(bool Value) {
  if (Value == FVisible) return;
  if (!Value) Invalidate();
  FVisible = Value;
  if (Value) Invalidate();
  if (FParent && FAlign != alNone) FParent->Realign();
}

// A control is showing only if it and every ancestor are visible.
bool TControl::Showing() const {
  for (const TControl* c = this; c; c = c->FParent)
    if (!c->FVisible) return false;
  return true;
}

void TControl::SetEnabled(bool Value) {
  FEnabled = Value;
  Invalidate();
}

void TControl::SetCursor(TCursor Value) {
  FCursor = Value;
  if (TCustomForm* f = GetParentForm()) f->Perform(CM_MOUSEENTER, 0, 0);   // let the window re-pick its cursor
}

void TControl::SetText(const std::string& Value) {
  FText = Value;
  TextChanged();
}

void TControl::Invalidate() { InvalidateArea(BoundsRect()); }

// Bounds is in the parent's client coordinates. It is shifted by the parent's form origin plus its
// client offset before the form records it. Nothing is recorded for an unparented or hidden
// control, or for one that is not on a form.
void TControl::InvalidateArea(const TRect& Bounds) {
  if (!FParent || !FVisible) return;
  TCustomForm* form = GetParentForm();
  if (!form) return;
  const TRect pc = FParent->GetClientRect();
  const TPoint po = FParent->FormOrigin();
  form->InvalidateRect(Offset(Bounds, TPoint{po.X + pc.Left, po.Y + pc.Top}));
}

// Paints everything the form has pending, not only this control's area.
void TControl::Update() {
  if (TCustomForm* f = GetParentForm()) f->PaintPendingArea();
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

// The canvas is created on first use. During a paint pass it is left as the painter prepared it,
// for example clipped to the repaint area.
TControlCanvas* TControl::ControlCanvas() {
  if (!FCanvas) FCanvas = std::make_unique<TControlCanvas>(*this);
  // Outside a paint pass the canvas draws where the control is now.
  if (TCustomForm* f = GetParentForm(); !f || !f->Painting()) FCanvas->Prepare();
  return FCanvas.get();
}

bool TControl::DialogChar(char) { return false; }

void TControl::SetControlStateItem(TControlStateItem Item, bool On) {
  if (On)
    FControlState.Include(Item);
  else
    FControlState.Exclude(Item);
}

namespace {

// Only Shift, Ctrl and the left and right buttons are mapped.
TShiftState ShiftOf(WPARAM W) {
  TShiftState s;
  if (W & MK_SHIFT) s.Include(ssShift);
  if (W & MK_CONTROL) s.Include(ssCtrl);
  if (W & MK_LBUTTON) s.Include(ssLeft);
  if (W & MK_RBUTTON) s.Include(ssRight);
  return s;
}

}  // namespace

// The coordinates come from LParam. A plain left press sets both the pressed flag and the clicked
// flag.
void TControl::WndProc(TMessage& Message) {
  const int x = LParamX(Message.LParam), y = LParamY(Message.LParam);
  switch (Message.Msg) {
    case WM_LBUTTONDOWN:
      SetControlStateItem(csLButtonDown, true);
      SetControlStateItem(csClicked, true);
      MouseDown(mbLeft, ShiftOf(Message.WParam), x, y);
      return;
    // A double click sets the pressed flag only, so the release that follows produces no Click.
    // DblClick fires before MouseDown, which carries ssDouble.
    case WM_LBUTTONDBLCLK: {
      SetControlStateItem(csLButtonDown, true);
      TShiftState s = ShiftOf(Message.WParam);
      s.Include(ssDouble);
      DblClick();
      MouseDown(mbLeft, s, x, y);
      return;
    }
    case WM_LBUTTONUP: {
      // The release point must lie within 0..FWidth-1 and 0..FHeight-1.
      const bool click = FControlState.Contains(csClicked) && FControlState.Contains(csLButtonDown) && x >= 0 &&
                         y >= 0 && x < FWidth && y < FHeight;
      SetControlStateItem(csLButtonDown, false);
      SetControlStateItem(csClicked, false);
      MouseUp(mbLeft, ShiftOf(Message.WParam), x, y);
      // A press becomes a click only when released over the control. The
      // click comes last, so that its handler may free the control.
      if (click) Click();
      return;
    }
    case WM_RBUTTONDOWN:
      MouseDown(mbRight, ShiftOf(Message.WParam), x, y);
      return;
    case WM_RBUTTONUP:
      MouseUp(mbRight, ShiftOf(Message.WParam), x, y);
      return;
    case WM_MOUSEMOVE:
      MouseMove(ShiftOf(Message.WParam), x, y);
      return;
    default:
      DefaultHandler(Message);
  }
}

void TControl::DefaultHandler(TMessage&) {}

// Calls WndProc synchronously and returns the Result, which is 0 unless a handler sets it.
LPARAM TControl::Perform(std::uint32_t Msg, WPARAM WParam, LPARAM LParam) {
  TMessage m{Msg, WParam, LParam, 0};
  WndProc(m);
  return m.Result;
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}
void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}
void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}
void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}
void TControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

// ---- TGraphicControl, TCustomControl -----------------------------------------

constinit const TClassInfo TGraphicControl::ClassInfo = {"TGraphicControl", &TControl::ClassInfo};
TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner) {}

constinit const TClassInfo TCustomControl::ClassInfo = {"TCustomControl", &TWinControl::ClassInfo};
TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {}

// Fills the whole control with its color through GetCanvas.
void TCustomControl::Paint() {
  TCanvas* c = GetCanvas();
  c->GetBrush()->SetColor(GetColor());
  c->GetBrush()->SetStyle(bsSolid);
  c->FillRect(Rect(0, 0, GetWidth(), GetHeight()));
}

// ---- TWinControl ------------------------------------------------------------

constinit const TClassInfo TWinControl::ClassInfo = {"TWinControl", &TControl::ClassInfo};

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

// The active control is cleared and CM_MOUSELEAVE is sent before the children are detached. Each
// SetParent(nullptr) erases the last element, so the loop ends when the list is empty.
TWinControl::~TWinControl() {
  if (Screen().ActiveControl() == this) Screen().SetActiveControl(nullptr);
  // The form forgets this control and its children while the tree is whole.
  if (TCustomForm* f = GetParentForm(); f && f != this) f->Perform(CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(this));
  // Children owned elsewhere stay alive; they just lose their parent.
  while (!FControls.empty()) FControls.back()->SetParent(nullptr);
  if (FHandle) detail::MainQueue().RemoveWindow(FHandle);
}

// The handle is registered with the main queue on first request and released in the destructor.
HWND TWinControl::Handle() {
  if (!FHandle) FHandle = detail::MainQueue().AddWindow(this);
  return FHandle;
}

// The new control goes to the end of the list, which is the top of the z-order. It then pulls each
// inherited property, is invalidated, and triggers a layout if it is aligned.
void TWinControl::InsertControl(TControl* AControl) {
  FControls.push_back(AControl);
  AControl->FParent = this;
  // FParent must be set first, because each Parent*Changed returns early without a parent.
  AControl->ParentFontChanged();
  AControl->ParentColorChanged();
  AControl->ParentShowHintChanged();
#if TVCL_VERSION >= 4
  AControl->ParentBiDiModeChanged();
#endif
  AControl->Invalidate();
  if (AControl->GetAlign() != alNone) Realign();
}

// A control that is not a child is ignored. It is invalidated while it still has a parent, because
// InvalidateArea needs FParent.
void TWinControl::RemoveControl(TControl* AControl) {
  auto it = std::find(FControls.begin(), FControls.end(), AControl);
  if (it == FControls.end()) return;
  AControl->Invalidate();
  if (auto* w = dynamic_cast<TWinControl*>(AControl);
      w && Screen().ActiveControl() && (Screen().ActiveControl() == w))
    Screen().SetActiveControl(nullptr);
  FControls.erase(it);
  AControl->FParent = nullptr;
  if (AControl->GetAlign() != alNone) Realign();
}

// P is in this control's client coordinates. The children are scanned from last to first, so the
// topmost hit wins. Hidden children are always skipped, and disabled ones unless AllowDisabled is
// set. With Deep, P is converted to a window child's client coordinates; if no inner control is
// hit, the child itself is returned.
TControl* TWinControl::ControlAtPos(TPoint P, bool AllowDisabled, bool Deep) const {
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
    TControl* c = *it;
    if (!c->GetVisible() || (!AllowDisabled && !c->GetEnabled())) continue;
    const TRect b = c->BoundsRect();
    if (P.X < b.Left || P.Y < b.Top || P.X >= b.Right || P.Y >= b.Bottom) continue;
    if (Deep)
      if (auto* w = dynamic_cast<TWinControl*>(c)) {
        const TRect cr = w->GetClientRect();
        if (TControl* inner = w->ControlAtPos({P.X - b.Left - cr.Left, P.Y - b.Top - cr.Top}, AllowDisabled, true))
          return inner;
      }
    return c;
  }
  return nullptr;
}

// The new control becomes active before the old one's DoExit runs. Focused() is therefore already
// false for the old control in OnExit and true for this one in OnEnter.
void TWinControl::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  TWinControl* old = Screen().ActiveControl();
  if (old == this) return;
  Screen().SetActiveControl(this);
  if (old) old->DoExit();
  DoEnter();
  if (TCustomForm* f = GetParentForm(); f && f != this) f->SetActiveControl(this);
}

bool TWinControl::Focused() const { return Screen().ActiveControl() == this; }

// Requires this control and every ancestor to be enabled and visible.
bool TWinControl::CanFocus() const {
  for (const TControl* c = this; c; c = c->GetParent())
    if (!c->GetEnabled() || !c->GetVisible()) return false;
  return true;
}

void TWinControl::DoEnter() {
  Invalidate();
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  Invalidate();
  if (OnExit) OnExit(this);
}

// This default leaves the rectangle unchanged, so aligned children use the whole client area.
void TWinControl::AdjustClientRect(TRect& R) const { (void)R; }

// Works in client-relative coordinates from (0,0). Top, bottom, left and right children each take
// their strip in that order, and alClient children fill what remains. For example, in a 200x100
// client area, a top child 20 high, a left child 50 wide and a client child get (0,0,200,20),
// (0,20,50,80) and (50,20,150,80). Hidden children take no space.
void TWinControl::Realign() {
  TRect r = GetClientRect();
  r = Rect(0, 0, r.Right - r.Left, r.Bottom - r.Top);
  AdjustClientRect(r);
  auto place = [&](TAlign which) {
    for (TControl* c : FControls) {
      if (c->GetAlign() != which || !c->GetVisible()) continue;
      // Only a child's width (for left and right) or height (for top and bottom) is kept; the
      // other dimension is overwritten.
      const std::int32_t w = c->GetWidth(), h = c->GetHeight();
      switch (which) {
        case alTop:
          c->SetBounds(r.Left, r.Top, r.Right - r.Left, h);
          r.Top += h;
          break;
        case alBottom:
          c->SetBounds(r.Left, r.Bottom - h, r.Right - r.Left, h);
          r.Bottom -= h;
          break;
        case alLeft:
          c->SetBounds(r.Left, r.Top, w, r.Bottom - r.Top);
          r.Left += w;
          break;
        case alRight:
          c->SetBounds(r.Right - w, r.Top, w, r.Bottom - r.Top);
          r.Right -= w;
          break;
        case alClient:
          c->SetBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
          break;
        case alNone:
          break;
      }
    }
  };
  // Aligned children call back into Realign through SetBounds; the guard
  // keeps that to one layout.
  static thread_local int depth = 0;
  // The counter is per thread and shared by all controls, so nesting beyond nine Realign calls
  // stops laying out.
  if (depth > 8) return;
  ++depth;
  for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient}) place(a);
  --depth;
}

// Fills the whole control with its color through ControlCanvas, which draws on the form's bitmap.
void TWinControl::PaintControl() {
  TCanvas* c = ControlCanvas();
  c->GetBrush()->SetColor(GetColor());
  c->GetBrush()->SetStyle(bsSolid);
  c->FillRect(Rect(0, 0, GetWidth(), GetHeight()));
}

// Each child takes the new font only if its ParentFont is set.
void TWinControl::FontChanged() {
  Invalidate();
  for (TControl* c : FControls) c->ParentFontChanged();
}

void TWinControl::ColorChanged() {
  Invalidate();
  for (TControl* c : FControls) c->ParentColorChanged();
}

#if TVCL_VERSION >= 4
void TWinControl::BiDiModeChanged() {
  Invalidate();
  for (TControl* c : FControls) c->ParentBiDiModeChanged();
}
#endif

// A character is first offered to the form as WM_SYSCHAR, and a nonzero result consumes it.
// KeyPress may replace Key or set it to 0; a zero key is dropped before DefaultHandler.
void TWinControl::WndProc(TMessage& Message) {
  if (Message.Msg == WM_CHAR) {
    char key = static_cast<char>(static_cast<unsigned char>(Message.WParam));
    // Controls that take no typing leave the character to the accelerators.
    if (!WantsChars())
      if (TCustomForm* f = GetParentForm(); f && f != this && f->Perform(WM_SYSCHAR, Message.WParam, 0)) return;
    KeyPress(key);
    if (key == 0) return;
    Message.WParam = static_cast<unsigned char>(key);
    DefaultHandler(Message);
    return;
  }
  // Focus is set before the mouse handling, so OnEnter runs before OnMouseDown.
  if (Message.Msg == WM_LBUTTONDOWN && FTabStop && CanFocus()) SetFocus();
  TControl::WndProc(Message);
}

void TWinControl::KeyPress(char& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
}

// Reports this control's children owned by Root, in list order.
void TWinControl::GetChildren(const std::function<void(TComponent*)>& Proc, const TComponent* Root) const {
  // The controls on this one that Root owns, in z-order; then, for the root,
  // the components it owns that are not controls.
  for (TControl* c : FControls)
    if (c->GetOwner() == Root) Proc(c);
  if (Root == this)
    for (int i = 0; i < ComponentCount(); ++i) {
      TComponent* c = Components(i);
      auto* ctl = dynamic_cast<TControl*>(c);
      // Controls with a parent are left out here; unparented controls and components that are not
      // controls are reported.
      if (!ctl || !ctl->GetParent()) Proc(c);
    }
}

// ---- Drawing helpers --------------------------------------------------------

void Frame3D(TCanvas& Canvas, TRect& R, TColor TopColor, TColor BottomColor, int Width) {
  // Each pass draws one ring one pixel wide and shrinks R by one on every side, so R comes back as
  // the interior: (0,0,10,10) with Width 2 ends as (2,2,8,8). Bottom and right are drawn last and
  // cover the corners. The brush is restored after every ring.
  for (int i = 0; i < Width; ++i) {
    const TColor saved = Canvas.GetBrush()->GetColor();
    const TBrushStyle style = Canvas.GetBrush()->GetStyle();
    Canvas.GetBrush()->SetStyle(bsSolid);
    Canvas.GetBrush()->SetColor(TopColor);
    Canvas.FillRect(Rect(R.Left, R.Top, R.Right - 1, R.Top + 1));      // top
    Canvas.FillRect(Rect(R.Left, R.Top, R.Left + 1, R.Bottom - 1));    // left
    Canvas.GetBrush()->SetColor(BottomColor);
    Canvas.FillRect(Rect(R.Left, R.Bottom - 1, R.Right, R.Bottom));    // bottom
    Canvas.FillRect(Rect(R.Right - 1, R.Top, R.Right, R.Bottom));      // right
    Canvas.GetBrush()->SetColor(saved);
    Canvas.GetBrush()->SetStyle(style);
    R = Rect(R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1);
  }
}

// Returns the upper-cased character after the first '&' that is not part of "&&". For example,
// "Save &As" gives 'A' and "R&&D" gives 0. A trailing '&' is ignored.
char GetAccelChar(const std::string& Caption) {
  for (std::size_t i = 0; i + 1 < Caption.size(); ++i) {
    if (Caption[i] != '&') continue;
    if (Caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return static_cast<char>(std::toupper(static_cast<unsigned char>(Caption[i + 1])));
  }
  return 0;
}

// Each '&' is dropped and the character after it is kept literally, so "&File" becomes "File" and
// "R&&D" becomes "R&D". A lone trailing '&' is dropped.
std::string StripAccelChars(const std::string& Caption) {
  std::string out;
  out.reserve(Caption.size());
  for (std::size_t i = 0; i < Caption.size(); ++i) {
    if (Caption[i] == '&' && i + 1 < Caption.size()) ++i;
    else if (Caption[i] == '&') continue;
    out += Caption[i];
  }
  return out;
}

}  // namespace vcl
