/*
 * Runs the screen and application singletons, the message loop and top-level forms. Each form
 * registers with Application() when built and unregisters when freed. ProcessMessages takes posted
 * messages from the main queue, finds each target control by its window handle at delivery, and
 * hands the message to that control's WndProc. Afterwards it paints every form that has a dirty
 * area. A form collects invalidated rectangles in FDirty, paints its control tree into the
 * FSurface bitmap and presents only the changed area to its native window. Mouse messages reach
 * the control under the pointer, or the captured one, in that control's own coordinates.
 */
#include <vcl/Forms.h>

#include <vcl/Threads.h>

#include <algorithm>
#include <iterator>

#include "MessageQueue.h"
#include "WindowBackend.h"

namespace vcl {

namespace {

constexpr const char* PositionNames[] = {"poDesigned",      "poDefault",        "poDefaultPosOnly",
                                         "poDefaultSizeOnly", "poScreenCenter", "poDesktopCenter",
                                         "poMainFormCenter", "poOwnerFormCenter"};
constexpr const char* FormBorderStyleNames[] = {"bsNone",   "bsSingle",     "bsSizeable",
                                                "bsDialog", "bsToolWindow", "bsSizeToolWin"};
constexpr const char* BorderIconNames[] = {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"};

// An empty rectangle adds nothing, so FDirty can start as the default TRect{}: Union({0,0,0,0},
// {10,10,20,20}) gives {10,10,20,20}.
TRect Union(const TRect& A, const TRect& B) {
  if (A.Left >= A.Right || A.Top >= A.Bottom) return B;
  if (B.Left >= B.Right || B.Top >= B.Bottom) return A;
  return Rect(std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
              std::max(A.Bottom, B.Bottom));
}
// Disjoint inputs give an inverted rectangle (Left > Right); callers test the result with IsEmpty
// rather than normalising it.
TRect Intersect(const TRect& A, const TRect& B) {
  return Rect(std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
              std::min(A.Bottom, B.Bottom));
}
bool IsEmpty(const TRect& R) { return R.Left >= R.Right || R.Top >= R.Bottom; }

// Only these six are routed to controls; any other mouse message falls through to
// TWinControl::WndProc.
bool IsMouseMessage(std::uint32_t Msg) {
  return Msg == WM_MOUSEMOVE || Msg == WM_LBUTTONDOWN || Msg == WM_LBUTTONUP || Msg == WM_LBUTTONDBLCLK ||
         Msg == WM_RBUTTONDOWN || Msg == WM_RBUTTONUP;
}

}  // namespace

constinit const TEnumInfo PositionInfo = {"TPosition", PositionNames, static_cast<int>(std::size(PositionNames))};
constinit const TEnumInfo FormBorderStyleInfo = {"TFormBorderStyle", FormBorderStyleNames,
                                                 static_cast<int>(std::size(FormBorderStyleNames))};
constinit const TEnumInfo BorderIconInfo = {"TBorderIcon", BorderIconNames,
                                            static_cast<int>(std::size(BorderIconNames))};

// ---- Screen and application ------------------------------------------------

TScreen& Screen() {
  static TScreen S;
  return S;
}

TApplication& Application() {
  static TApplication A;
  return A;
}

// Only forms that already have a native window get the cursor now; a form whose window comes later
// picks up CurrentCursor in EnsureWindow.
void TScreen::SetCursor(TCursor Value) {
  FCursor = Value;
  TApplication& app = Application();
  for (int i = 0; i < app.FormCount(); ++i)
    if (detail::TNativeWindow* w = app.Forms(i)->NativeWindow()) w->SetCursor(app.Forms(i)->CurrentCursor());
}

void TScreen::SetActiveControl(TWinControl* Control) {
  FActiveControl = Control;
  // The handle is published atomically with release ordering; the pointer itself is a plain field.
  FActiveHandle.store(Control ? Control->Handle() : 0, std::memory_order_release);
}

std::int32_t TScreen::GetWidth() const { return detail::Backend().ScreenWidth(); }
std::int32_t TScreen::GetHeight() const { return detail::Backend().ScreenHeight(); }

void TApplication::ProcessMessages() {
  CheckSynchronize();
  detail::TMessageQueue& q = detail::MainQueue();
  // Taken in batches (one lock per batch), delivered one by one.
  detail::TPostedMessage batch[256];
  // Only the messages pending on entry are delivered. Anything a handler posts waits for the next
  // call, so a handler that posts to itself cannot keep this loop running.
  for (std::size_t left = q.PendingMessages(); left > 0;) {
    const std::size_t n = q.Take(batch, std::min(left, std::size(batch)));
    // The queue ran dry before the count did.
    if (n == 0) break;
    left -= n;
    for (std::size_t i = 0; i < n; ++i) {
      // Looked up at delivery: a control freed since the post (even by the
      // handler of an earlier message of this batch) gets nothing.
      if (TWinControl* target = q.FindWindow(batch[i].Wnd)) {
        TMessage msg{batch[i].Msg, batch[i].WParam, batch[i].LParam, 0};
        target->WndProc(msg);
      }
    }
  }
  // Painting comes last, so that everything the messages changed shows in
  // one pass. A form may be freed by another's paint: walk a copy.
  const std::vector<TCustomForm*> forms = FForms;
  for (TCustomForm* f : forms)
    if (std::find(FForms.begin(), FForms.end(), f) != FForms.end() && f->PaintPending()) f->PaintPendingArea();
}

bool TApplication::WaitMessage(int TimeoutMs) {
  // The headless backend has no native events, so waiting means waiting on the main queue itself.
  if (detail::Backend().Name() == "headless") return detail::MainQueue().Wait(TimeoutMs);
  return detail::Backend().WaitEvents(TimeoutMs);
}

// Pumping the backend turns native events into queued messages. The wait of up to 10 ms is skipped
// when any form has a pending paint, so the paint is not delayed.
void TApplication::HandleMessage() {
  detail::Backend().PumpEvents();
  if (detail::MainQueue().PendingMessages() == 0) {
    bool painting = false;
    for (TCustomForm* f : FForms) painting = painting || f->PaintPending();
    if (!painting) WaitMessage(10);
    detail::Backend().PumpEvents();
  }
  ProcessMessages();
}

// With no main form, only Terminate ends the loop.
void TApplication::Run() {
  if (FMainForm) FMainForm->ShowForm();
  while (!FTerminated) {
    HandleMessage();
    if (FMainForm && !FMainForm->GetVisible()) break;
  }
}

bool TApplication::OpenDisplay(std::string& Error) {
  // Only the headless backend is replaced. On failure CreateSdlBackend fills Error and the
  // headless backend stays in place.
  if (detail::Backend().Name() != "headless") return true;
  std::unique_ptr<detail::TWindowBackend> b = detail::CreateSdlBackend(Error);
  if (!b) return false;
  detail::SetBackend(std::move(b));
  return true;
}

std::string TApplication::DisplayKind() const { return detail::Backend().Name(); }

void TApplication::AddForm(TCustomForm* Form) { FForms.push_back(Form); }
void TApplication::RemoveForm(TCustomForm* Form) {
  auto it = std::find(FForms.begin(), FForms.end(), Form);
  if (it != FForms.end()) FForms.erase(it);
  if (FMainForm == Form) FMainForm = nullptr;
}
int TApplication::FormCount() const { return static_cast<int>(FForms.size()); }
// at() throws std::out_of_range for an index outside 0..FormCount()-1.
TCustomForm* TApplication::Forms(int Index) const { return FForms.at(static_cast<std::size_t>(Index)); }

// ---- TCustomForm --------------------------------------------------------------

namespace {

constexpr TPropInfo CustomFormProps[] = {
    StringProp<TControl, &TControl::GetCaption, &TControl::SetCaption>("Caption"),
    IntegerProp<TControl, &TControl::GetClientWidth, &TControl::SetClientWidth>("ClientWidth"),
    IntegerProp<TControl, &TControl::GetClientHeight, &TControl::SetClientHeight>("ClientHeight"),
    WithDefault(ColorProp<TControl, &TControl::GetColor, &TControl::SetColor>("Color"), clBtnFace),
    ClassProp<TControl, TFont, &TControl::GetFont, &TControl::SetFont>("Font"),
    WithDefault(EnumProp<TCustomForm, &TCustomForm::GetPosition, &TCustomForm::SetPosition>("Position",
                                                                                             &PositionInfo),
                poDesigned),
    WithDefault(EnumProp<TCustomForm, &TCustomForm::GetBorderStyle, &TCustomForm::SetBorderStyle>(
                    "BorderStyle", &FormBorderStyleInfo),
                bsSizeable),
    WithDefault(SetProp<TCustomForm, &TCustomForm::GetBorderIcons, &TCustomForm::SetBorderIcons>(
                    "BorderIcons", &BorderIconInfo),
                static_cast<std::int64_t>(TBorderIcons{biSystemMenu, biMinimize, biMaximize})),
    IntegerProp<TCustomForm, &TCustomForm::GetPixelsPerInch, &TCustomForm::SetPixelsPerInch>("PixelsPerInch"),
    IntegerProp<TCustomForm, &TCustomForm::GetTextHeight, &TCustomForm::SetTextHeight>("TextHeight"),
    BooleanProp<TCustomForm, &TCustomForm::GetOldCreateOrder, &TCustomForm::SetOldCreateOrder>(
        "OldCreateOrder"),
};

}  // namespace

constinit const TClassInfo TCustomForm::ClassInfo = {"TCustomForm", &TWinControl::ClassInfo, CustomFormProps,
                                                     std::size(CustomFormProps), nullptr};

// SetBounds runs while the object is a TCustomForm, so the form's override sizes FSurface to 320 x
// 240 here. FSurface is made in the initialiser list because that override uses it.
TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner), FSurface(std::make_unique<TBitmap>()) {
  SetVisible(false);
  SetParentFont(false);
  SetColor(clBtnFace);
  SetBounds(0, 0, 320, 240);
  Application().AddForm(this);
}

TCustomForm::~TCustomForm() {
  // Leaving the form list first means ProcessMessages' paint walk no longer reaches this form
  // while it is being destroyed.
  Application().RemoveForm(this);
  if (TWinControl* a = Screen().ActiveControl(); a && a->GetParentForm() == this) Screen().SetActiveControl(nullptr);
  // The children go while the form is still whole, so that they can leave it.
  SetComponentStateItem(csDestroying, true);
  DestroyComponents();
}

void TCustomForm::EnsureWindow() {
  if (FWindow) return;
  detail::TWindowStyle style;
  // For example, bsDialog with all icons gets a close box but no minimise or maximise box; bsNone
  // gets none of the three.
  style.Sizeable = FBorderStyle == bsSizeable || FBorderStyle == bsSizeToolWin;
  style.CloseBox = FBorderIcons.Contains(biSystemMenu) && FBorderStyle != bsNone;
  style.MinimizeBox = style.CloseBox && FBorderIcons.Contains(biMinimize) && FBorderStyle != bsDialog;
  style.MaximizeBox = style.CloseBox && FBorderIcons.Contains(biMaximize) && FBorderStyle != bsDialog;
  FWindow = detail::Backend().CreateWindow(Handle(), style);
  FWindow->SetCaption(GetCaption());
  FWindow->SetCursor(CurrentCursor());
}

void TCustomForm::PlaceWindow() {
  if (FPosition == poScreenCenter || FPosition == poDesktopCenter) {
    // Screen 1920 x 1080 and form 320 x 240 give left 800, top 420. Other positions keep Left and
    // Top as they are.
    const std::int32_t left = (Screen().GetWidth() - GetWidth()) / 2;
    const std::int32_t top = (Screen().GetHeight() - GetHeight()) / 2;
    // TControl::SetBounds leaves out the form's surface and window handling; the size is
    // unchanged, and the window is moved on the next line.
    TControl::SetBounds(left, top, GetWidth(), GetHeight());
  }
  FWindow->SetBounds(GetLeft(), GetTop(), GetWidth(), GetHeight());
}

void TCustomForm::ShowForm() {
  EnsureWindow();
  PlaceWindow();
  // Visibility must come before the invalidate and the paint: PaintPendingArea returns early for a
  // hidden form.
  SetVisible(true);
  InvalidateRect(GetClientRect());
  // The surface is painted before Show, so the window's first frame already has content.
  PaintPendingArea();
  FWindow->Show();
  if (FActiveControl && FActiveControl->CanFocus()) FActiveControl->SetFocus();
  if (OnShow) OnShow(this);
}

void TCustomForm::HideForm() {
  if (TWinControl* a = Screen().ActiveControl(); a && a->GetParentForm() == this) Screen().SetActiveControl(nullptr);
  SetVisible(false);
  if (FWindow) FWindow->Hide();
}

TModalResult TCustomForm::ShowModal() {
  // FModal also blocks a nested ShowModal on the same form.
  if (FModal) throw EInvalidOperation("Cannot make a visible window modal");
  // The scope clears FModal and hides the form however the loop ends, including by an exception
  // from a handler.
  struct TModalScope {
    TCustomForm& F;
    explicit TModalScope(TCustomForm& Form) : F(Form) { F.FModal = true; }
    ~TModalScope() {
      F.FModal = false;
      F.HideForm();
    }
  } scope(*this);
  FModalResult = mrNone;
  ShowForm();
  while (FModalResult == mrNone) {
    // If the application terminates while the dialog is open, the result is mrCancel.
    if (Application().Terminated()) {
      FModalResult = mrCancel;
      break;
    }
    Application().HandleMessage();
  }
  return FModalResult;
}

void TCustomForm::Close() {
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  // OnClose can set caNone to cancel the close; any other action hides the form.
  if (action == caNone) return;
  if (FModal) {
    if (FModalResult == mrNone) FModalResult = mrCancel;
    return;   // ShowModal hides the form when its loop ends
  }
  HideForm();
  if (Application().GetMainForm() == this) Application().Terminate();
}

void TCustomForm::SetActiveControl(TWinControl* Value) {
  FActiveControl = Value;
  if (Value && GetVisible() && !Value->Focused() && Value->CanFocus()) Value->SetFocus();
}

void TCustomForm::InvalidateRect(const TRect& R) {
  const TRect r = Intersect(R, GetClientRect());
  // Invalidated areas are clipped to the client area and merged into one bounding rectangle, not
  // kept as a list.
  if (!IsEmpty(r)) FDirty = Union(FDirty, r);
}

void TCustomForm::Invalidate() { InvalidateRect(GetClientRect()); }

bool TCustomForm::PaintPending() const { return GetVisible() && !IsEmpty(FDirty); }

void TCustomForm::PaintPendingArea() {
  // FPainting stops re-entry when a paint handler pumps messages.
  if (FPainting || !GetVisible()) return;
  TRect changed;
  // A paint that resizes a control asks for another pass; a few are allowed
  // so that a control which keeps changing cannot hold the loop.
  for (int pass = 0; pass < 4 && !IsEmpty(FDirty); ++pass) {
    // Each pass takes a snapshot of FDirty and clears it, so invalidations made during the paint
    // form the next pass. After four passes, whatever is still dirty waits for the next
    // ProcessMessages.
    const TRect area = FDirty;
    FDirty = TRect{};
    FPainting = true;
    try {
      PaintTree(*this, area);
    } catch (...) {
      // On an exception the flag is reset and nothing is presented; the area being painted has
      // already been removed from FDirty.
      FPainting = false;
      throw;
    }
    FPainting = false;
    ++FPaintPasses;
    changed = Union(changed, area);
  }
  // All passes together are presented once, as the union of their areas.
  if (FWindow && !IsEmpty(changed)) FWindow->Present(*FSurface, changed);
}

void TCustomForm::PaintTree(TControl& C, const TRect& Area) {
  if (!C.GetVisible()) return;
  const TPoint o = C.FormOrigin();
  const TRect bounds = Rect(o.X, o.Y, o.X + C.GetWidth(), o.Y + C.GetHeight());
  // An invisible control or one outside Area is skipped together with all its children.
  if (IsEmpty(Intersect(bounds, Area))) return;
  TControlCanvas* canvas = C.ControlCanvas();
  canvas->Prepare(Area);
  // Each paint starts from the control's font and colour, as a fresh device
  // context would.
  canvas->GetFont()->Assign(C.GetFont());
  canvas->GetBrush()->SetColor(C.GetColor());
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetPen()->SetColor(clBlack);
  canvas->GetPen()->SetStyle(psSolid);
  canvas->GetPen()->SetWidth(1);
  C.PaintControl();
  if (auto* w = dynamic_cast<TWinControl*>(&C))
    for (int i = 0; i < w->ControlCount(); ++i) PaintTree(*w->Controls(i), Area);
}

void TCustomForm::PaintControl() {
  TCanvas* c = ControlCanvas();
  c->GetBrush()->SetColor(GetColor());
  c->FillRect(GetClientRect());
  if (OnPaint) OnPaint(this);
}

void TCustomForm::TextChanged() {
  if (FWindow) FWindow->SetCaption(GetCaption());
}

void TCustomForm::SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight) {
  TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  // The surface is reallocated and fully invalidated only on a size change; a move is only passed
  // on to the window.
  if (FSurface->GetWidth() != GetWidth() || FSurface->GetHeight() != GetHeight()) {
    FSurface->SetSize(GetWidth(), GetHeight());
    InvalidateRect(GetClientRect());
  }
  if (FWindow) FWindow->SetBounds(GetLeft(), GetTop(), GetWidth(), GetHeight());
}

void TCustomForm::Loaded() { TWinControl::Loaded(); }

TCursor TCustomForm::CurrentCursor() const {
  // Precedence: a non-default screen cursor, then the hovered control or its nearest ancestor with
  // a non-default cursor, then the form's own. A crDefault button inside a crHandPoint panel shows
  // crHandPoint.
  if (Screen().GetCursor() != crDefault) return Screen().GetCursor();
  for (const TControl* c = FHover; c; c = c->GetParent())
    if (c->GetCursor() != crDefault) return c->GetCursor();
  return GetCursor();
}

void TCustomForm::UpdateCursor() {
  if (FWindow) FWindow->SetCursor(CurrentCursor());
}

bool TCustomForm::DispatchDialogChar(char Key) {
  // Depth first over the visible, enabled controls, in z-order.
  std::function<bool(TWinControl&)> offer = [&](TWinControl& W) {
    for (int i = 0; i < W.ControlCount(); ++i) {
      TControl* c = W.Controls(i);
      // An invisible or disabled container hides its whole subtree from the character.
      if (!c->GetVisible() || !c->GetEnabled()) continue;
      if (c->DialogChar(Key)) return true;
      if (auto* w = dynamic_cast<TWinControl*>(c); w && offer(*w)) return true;
    }
    return false;
  };
  return offer(*this);
}

void TCustomForm::RouteMouse(TMessage& Message) {
  const TPoint p{LParamX(Message.LParam), LParamY(Message.LParam)};
  TControl* under = ControlAtPos(p, false, true);
  // Hover and the cursor change only on moves.
  if (Message.Msg == WM_MOUSEMOVE && under != FHover) {
    FHover = under;
    FMouse = p;
    UpdateCursor();
  }
  // A left press or double-click captures its target. Every mouse message then goes there until
  // the left button is released, even when the pointer has left that control.
  TControl* target = FCapture ? FCapture : under;
  if (Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_LBUTTONDBLCLK) FCapture = target;
  // target was taken before capture is cleared, so the release still reaches the captured control.
  if (Message.Msg == WM_LBUTTONUP) FCapture = nullptr;
  if (!target) {
    TWinControl::WndProc(Message);
    return;
  }
  const TPoint o = target->FormOrigin();
  // The handler may free the target: nothing touches it afterwards.
  Message.Result = target->Perform(Message.Msg, Message.WParam, MakeLParam(p.X - o.X, p.Y - o.Y));
}

void TCustomForm::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_CLOSE:
      Close();
      return;
    case WM_SYSCHAR:
      // Result is 1 when some control took the character as a dialog character.
      Message.Result = DispatchDialogChar(static_cast<char>(Message.WParam)) ? 1 : 0;
      return;
    case WM_CHAR:
      // The window's typing goes to the form's focused control, as a
      // keyboard's does; with no control focused, to the accelerators.
      if (TWinControl* focused = Screen().ActiveControl();
          focused && focused != this && focused->GetParentForm() == this) {
        Message.Result = focused->Perform(Message.Msg, Message.WParam, Message.LParam);
        return;
      }
      if (DispatchDialogChar(static_cast<char>(Message.WParam))) return;
      TWinControl::WndProc(Message);
      return;
    case CM_MOUSEENTER:
      UpdateCursor();
      return;
    case CM_MOUSELEAVE: {
      // The pointer is only compared with the ancestor chains of the form's own references; it is
      // never dereferenced.
      auto* gone = reinterpret_cast<TControl*>(Message.LParam);
      // A freed control may be the one under the pointer or the captured one,
      // or the parent of either.
      auto inside = [gone](TControl* c) {
        for (; c; c = c->GetParent())
          if (c == gone) return true;
        return false;
      };
      if (inside(FCapture)) FCapture = nullptr;
      if (inside(FHover)) FHover = nullptr;
      if (inside(FActiveControl)) FActiveControl = nullptr;
      return;
    }
    default:
      if (IsMouseMessage(Message.Msg)) {
        RouteMouse(Message);
        return;
      }
      TWinControl::WndProc(Message);
  }
}

// ---- TForm ----------------------------------------------------------------

constinit const TClassInfo TForm::ClassInfo = {"TForm", &TCustomForm::ClassInfo, nullptr, 0,
                                               &ConstructComponent<TForm>};

TForm::TForm(TComponent* AOwner) : TCustomForm(AOwner) {}

void TForm::ReadLayout(const std::string& ResourceName) {
  const TResourceEntry* e = FindResource(ResourceName, "FORM");
  if (!e) throw EResNotFound("Resource " + ResourceName + " not found");
  ReadComponentTextInto(std::string(reinterpret_cast<const char*>(e->Data), e->Size), *this);
}

}  // namespace vcl
