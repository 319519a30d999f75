// Controls: things with a place on a form, that paint and take the mouse.
//
// Every control paints into its form's in-memory bitmap; the form hands the
// finished pixels to its window (a real one, or the headless stand-in that
// tests use). Painting is never done on request: Invalidate marks an area of
// the form, and the next paint pass (run by Application().ProcessMessages
// once the queued messages are handled) repaints everything that overlaps it,
// parents before children, each control once. So several Invalidate calls in
// a row cost one paint.
//
// Only window-backed controls (TWinControl) have a handle that messages can
// be posted to. A form routes the mouse messages of its window to the control
// under the pointer by calling that control's WndProc directly (Perform).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Classes.h"
#include "Graphics.h"
#include "Messages.h"

namespace vcl {

class TWinControl;
class TCustomForm;
class TPopupMenu;

// Mouse cursor shapes; negative numbers are the built-in ones.
using TCursor = std::int16_t;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeAll = -22;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNo = -18;
constexpr TCursor crSQLWait = -17;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
// The built-in cursors' names, by which stored forms and editors show cursor
// properties ("crHandPoint"); other values stay numbers.
extern const TIdentMap CursorIdents;
// "crHandPoint" for a built-in cursor, otherwise the number; and back.
std::string CursorToString(TCursor Cursor);
bool IdentToCursor(const std::string& Ident, TCursor& Cursor);

enum TAlign : std::uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };
extern const TEnumInfo AlignInfo;

#if TVCL_VERSION >= 4
// The parent's edges a control keeps its distance to when the parent's
// client area changes size.
enum TAnchorKind : std::uint8_t { akLeft, akTop, akRight, akBottom };
using TAnchors = TSet<TAnchorKind>;
extern const TEnumInfo AnchorKindInfo;
inline constexpr TAnchors DefaultAnchors{akLeft, akTop};

// Reading order. Only bdRightToLeft also swaps left and right alignment.
enum TBiDiMode : std::uint8_t { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };
extern const TEnumInfo BiDiModeInfo;

// Whether dragging the control drags it or docks it.
enum TDragKind : std::uint8_t { dkDrag, dkDock };
extern const TEnumInfo DragKindInfo;
#endif

// Whether dragging starts by itself on a press or only when the program
// starts it.
enum TDragMode : std::uint8_t { dmManual, dmAutomatic };
extern const TEnumInfo DragModeInfo;

// The events whose handlers stored forms name (see MethodProp).
enum TControlEvent : std::uint8_t {
  evClick, evDblClick, evDragDrop, evDragOver,
#if TVCL_VERSION >= 4
  evEndDock,
#endif
  evEndDrag, evMouseDown, evMouseMove, evMouseUp,
#if TVCL_VERSION >= 4
  evStartDock,
#endif
  evStartDrag,
};

enum TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };
enum TShiftStateItem : std::uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateItem>;

enum TControlStateItem : std::uint8_t {
  csLButtonDown,   // the left button went down on this control and is still down
  csClicked,       // that press may still become a click
  csFocusing,
};
using TControlState = TSet<TControlStateItem>;

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;

// Modal results: what ends a form's ShowModal.
using TModalResult = std::int32_t;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                       mrYes = 6, mrNo = 7;

// A control's canvas: draws on the form's bitmap with the control's top-left
// corner as (0, 0), clipped to the control (and, while a paint pass runs, to
// the area being repainted). A control that is not on a shown form draws
// nowhere.
class TControlCanvas : public TCanvas {
  TVCL_CLASS(TControlCanvas, TCanvas)
  explicit TControlCanvas(class TControl& Control) : FControl(Control) {}
  // Recomputes the origin and clip from where the control is now.
  void Prepare();
  // The same, with the clip further cut to Area (form client coordinates).
  void Prepare(const TRect& Area);

protected:
  TPixelSurface Surface() const override;

private:
  TControl& FControl;
};

#if TVCL_VERSION >= 4
// Limits on a control's size, applied whenever its bounds are set; 0 is no
// limit. A maximum set below the minimum lowers the minimum to it, and a
// minimum set above the maximum raises the maximum.
class TSizeConstraints : public TPersistent {
  TVCL_CLASS(TSizeConstraints, TPersistent)
  std::int32_t GetMinWidth() const { return FMinWidth; }
  std::int32_t GetMinHeight() const { return FMinHeight; }
  std::int32_t GetMaxWidth() const { return FMaxWidth; }
  std::int32_t GetMaxHeight() const { return FMaxHeight; }
  // Values below zero count as zero.
  void SetMinWidth(std::int32_t Value);
  void SetMinHeight(std::int32_t Value);
  void SetMaxWidth(std::int32_t Value);
  void SetMaxHeight(std::int32_t Value);
  // Width and Height brought within the limits.
  void Apply(std::int32_t& Width, std::int32_t& Height) const;
  void Assign(const TPersistent* Source) override;

  // Called after every change.
  std::function<void(TObject*)> OnChange;

private:
  void Changed();

  std::int32_t FMinWidth = 0, FMinHeight = 0, FMaxWidth = 0, FMaxHeight = 0;
};
#endif

class TControl : public TComponent {
  TVCL_CLASS(TControl, TComponent)
  explicit TControl(TComponent* AOwner);
  // Leaves the parent (which repaints where the control was).
  ~TControl() override;

  // ---- Place ------------------------------------------------------------
  TWinControl* GetParent() const { return FParent; }
  // Moves the control onto AParent's client area (null: onto nothing).
  virtual void SetParent(TWinControl* AParent);
  // The stored-form reader passes the enclosing component: a TWinControl
  // becomes the parent.
  void SetParentComponent(TComponent* Value) override;
  // The form the control is on, itself for a form; null when none.
  TCustomForm* GetParentForm() const;

  std::int32_t GetLeft() const { return FLeft; }
  std::int32_t GetTop() const { return FTop; }
  std::int32_t GetWidth() const { return FWidth; }
  std::int32_t GetHeight() const { return FHeight; }
  void SetLeft(std::int32_t Value) { SetBounds(Value, FTop, FWidth, FHeight); }
  void SetTop(std::int32_t Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
  void SetWidth(std::int32_t Value) { SetBounds(FLeft, FTop, Value, FHeight); }
  void SetHeight(std::int32_t Value) { SetBounds(FLeft, FTop, FWidth, Value); }
  // Position in the parent's client area and size; sizes below zero count as
  // zero. Repaints the old and the new area; the parent realigns its aligned
  // children. Allowed while painting: the area is then repainted by the next
  // paint pass.
  virtual void SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight);
  TRect BoundsRect() const { return Rect(FLeft, FTop, FLeft + FWidth, FTop + FHeight); }
  // The area children and painting use, in the control's own coordinates.
  virtual TRect GetClientRect() const { return Rect(0, 0, FWidth, FHeight); }
  std::int32_t GetClientWidth() const;
  std::int32_t GetClientHeight() const;
  virtual void SetClientWidth(std::int32_t Value);
  virtual void SetClientHeight(std::int32_t Value);
  // The control's (0, 0) in its form's client coordinates.
  TPoint FormOrigin() const;
  TAlign GetAlign() const { return FAlign; }
  void SetAlign(TAlign Value);
#if TVCL_VERSION >= 4
  // Default [akLeft, akTop]. When the parent's client area changes size, a
  // control anchored left and right stretches with it, one anchored right
  // only moves with the right edge, one anchored to neither side moves by
  // half the change; the same goes for top and bottom. Aligned controls
  // follow their alignment instead.
  TAnchors GetAnchors() const { return FAnchors; }
  void SetAnchors(TAnchors Value) { FAnchors = Value; }
  // The same object for the control's whole life; the setter copies.
  TSizeConstraints* GetConstraints() const { return FConstraints.get(); }
  void SetConstraints(const TSizeConstraints* Value);
#endif

  // ---- Look ---------------------------------------------------------------
  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value);
  bool GetParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  // Stored forms keep Color only when it is the control's own.
  bool IsColorStored() const { return !FParentColor; }
  bool IsFontStored() const { return !FParentFont; }
  // The control's own font; the setter copies the attributes.
  TFont* GetFont() const { return FFont.get(); }
  void SetFont(const TFont* Value);
  // True: the font follows the parent's (and setting Font turns it off).
  bool GetParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible, and so is every parent up to the form.
  bool Showing() const;
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  TCursor GetCursor() const { return FCursor; }
  void SetCursor(TCursor Value);
  const std::string& GetHint() const { return FHint; }
  void SetHint(const std::string& Value) { FHint = Value; }
  // The class library shows no hint windows: Hint, ShowHint and
  // ParentShowHint are kept and stored for the application.
  bool GetShowHint() const { return FShowHint; }
  // Turns ParentShowHint off.
  void SetShowHint(bool Value);
  // True (the default): ShowHint follows the parent's.
  bool GetParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool Value);
  bool IsShowHintStored() const { return !FParentShowHint; }
#if TVCL_VERSION >= 4
  // The reading order; setting it turns ParentBiDiMode off.
  TBiDiMode GetBiDiMode() const { return FBiDiMode; }
  void SetBiDiMode(TBiDiMode Value);
  // True (the default): BiDiMode follows the parent's.
  bool GetParentBiDiMode() const { return FParentBiDiMode; }
  void SetParentBiDiMode(bool Value);
  bool IsBiDiModeStored() const { return !FParentBiDiMode; }
  // Left and right alignment are swapped (bdRightToLeft).
  bool UseRightToLeftAlignment() const { return FBiDiMode == bdRightToLeft; }
  TDragKind GetDragKind() const { return FDragKind; }
  void SetDragKind(TDragKind Value) { FDragKind = Value; }
#endif
  // Dragging is not implemented: these are kept and stored only.
  TCursor GetDragCursor() const { return FDragCursor; }
  void SetDragCursor(TCursor Value) { FDragCursor = Value; }
  TDragMode GetDragMode() const { return FDragMode; }
  void SetDragMode(TDragMode Value) { FDragMode = Value; }
  // The menu a right click would show: kept and stored, cleared when the
  // menu is freed; the class library shows no menus.
  TPopupMenu* GetPopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* Value);
  // The name of the handler a stored form binds to Event; empty when none.
  const std::string& GetEventHandler(TControlEvent Event) const;
  void SetEventHandler(TControlEvent Event, const std::string& Name);
  template <TControlEvent E>
  std::string GetEventHandlerOf() const { return GetEventHandler(E); }
  template <TControlEvent E>
  void SetEventHandlerOf(const std::string& Name) { SetEventHandler(E, Name); }
  // The caption of labels, buttons and forms, the text of an edit box.
  const std::string& GetText() const { return FText; }
  void SetText(const std::string& Value);
  const std::string& GetCaption() const { return FText; }
  void SetCaption(const std::string& Value) { SetText(Value); }

  void Notification(TComponent* AComponent, TOperation Operation) override;

  // Marks the control's area for the next paint pass.
  virtual void Invalidate();
  // Runs the pending paint pass of the control's form now.
  void Update();
  // Invalidate, then Update.
  void Repaint();

  // ---- Messages ---------------------------------------------------------
  // Mouse messages become MouseDown/MouseUp/MouseMove, and a left press
  // followed by a release over the control becomes Click, after MouseUp (the
  // click is the last thing the release does, so its handler may free the
  // control). Everything the control does not take goes to DefaultHandler.
  virtual void WndProc(TMessage& Message);
  virtual void DefaultHandler(TMessage& Message);
  // Hands a message straight to WndProc and returns its Result.
  LPARAM Perform(std::uint32_t Msg, WPARAM WParam, LPARAM LParam);

  TControlState ControlState() const { return FControlState; }

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;

  // ---- For the form's paint pass and the message routing ----------------
  // Paints the control on its canvas, already prepared for the pass.
  virtual void PaintControl() {}
  // The canvas painting goes through; created on first use.
  TControlCanvas* ControlCanvas();
  // A key the form offers every control before the focused one sees it
  // (the accelerator of a button or label): true when the control took it.
  virtual bool DialogChar(char Key);

protected:
  virtual void Click();
  virtual void DblClick();
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  // Called after the text, the font or the colour changed; repaint by default.
  virtual void TextChanged() { Invalidate(); }
  virtual void FontChanged() { Invalidate(); }
  virtual void ColorChanged() { Invalidate(); }
  // The parent's font or colour changed.
  void ParentFontChanged();
  void ParentColorChanged();
  void ParentShowHintChanged();
#if TVCL_VERSION >= 4
  // After BiDiMode changed: repaint by default.
  virtual void BiDiModeChanged() { Invalidate(); }
  void ParentBiDiModeChanged();
#endif
  void SetControlStateItem(TControlStateItem Item, bool On);
  // The first ancestor's font/colour when ParentFont/ParentColor.
  friend class TWinControl;

private:
  void InvalidateArea(const TRect& Bounds);
#if TVCL_VERSION >= 4
  // Moves and sizes the anchored children after the client area went from
  // OldWidth x OldHeight to its present size.
  void AnchorChildren(std::int32_t OldWidth, std::int32_t OldHeight);
#endif

  TWinControl* FParent = nullptr;
  std::int32_t FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  TAlign FAlign = alNone;
  TColor FColor = clWindow;
  bool FParentColor = false;
  std::unique_ptr<TFont> FFont;
  bool FParentFont = true;
  bool FVisible = true;
  bool FEnabled = true;
  bool FShowHint = false;
  bool FParentShowHint = true;
#if TVCL_VERSION >= 4
  TAnchors FAnchors = DefaultAnchors;
  std::unique_ptr<TSizeConstraints> FConstraints;
  TBiDiMode FBiDiMode = bdLeftToRight;
  bool FParentBiDiMode = true;
  TDragKind FDragKind = dkDrag;
#endif
  TCursor FDragCursor = crDrag;
  TDragMode FDragMode = dmManual;
  TPopupMenu* FPopupMenu = nullptr;
  std::vector<std::pair<TControlEvent, std::string>> FEventHandlers;   // only the named ones
  TCursor FCursor = crDefault;
  std::string FHint;
  std::string FText;
  TControlState FControlState;
  std::unique_ptr<TControlCanvas> FCanvas;
};

// A control without a window: it paints on its parent's area through Canvas.
class TGraphicControl : public TControl {
  TVCL_CLASS(TGraphicControl, TControl)
  explicit TGraphicControl(TComponent* AOwner);
  TCanvas* GetCanvas() { return ControlCanvas(); }
  void PaintControl() override { Paint(); }

protected:
  virtual void Paint() {}
};

// A control with a window handle: it has children, can take the focus, and
// messages posted to its handle reach its WndProc on the main thread.
class TWinControl : public TControl {
  TVCL_CLASS(TWinControl, TControl)
  explicit TWinControl(TComponent* AOwner);
  // Frees nothing it does not own; children it does not own are left
  // parentless. Gives up the focus and the handle; messages still queued for
  // it are dropped.
  ~TWinControl() override;

  // The window handle, made on first use. Main thread only.
  HWND Handle();
  bool HandleAllocated() const { return FHandle != 0; }

  // Children, in z-order (first painted first).
  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int Index) const { return FControls.at(static_cast<std::size_t>(Index)); }
  // The topmost visible child whose bounds hold P (client coordinates); with
  // Deep, the deepest control below that one. Null when none.
  TControl* ControlAtPos(TPoint P, bool AllowDisabled, bool Deep = false) const;

  // Makes this the application's focused control (Screen().ActiveControl).
  void SetFocus();
  bool Focused() const;
  virtual bool CanFocus() const;
  std::int32_t GetTabOrder() const { return FTabOrder; }
  void SetTabOrder(std::int32_t Value) { FTabOrder = Value; }
  bool GetTabStop() const { return FTabStop; }
  void SetTabStop(bool Value) { FTabStop = Value; }

  // Lays the aligned children out again (alTop first, then alBottom, alLeft,
  // alRight, and alClient takes what is left).
  void Realign();
  // The area aligned children share: the client rectangle, less whatever a
  // frame (a panel's bevels) takes.
  virtual void AdjustClientRect(TRect& R) const;

  // Paints the background (the client area in Color); TCustomControl paints
  // through Paint instead.
  void PaintControl() override;
  void WndProc(TMessage& Message) override;

  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

  // For SetParent.
  void InsertControl(TControl* AControl);
  void RemoveControl(TControl* AControl);

  // Children the stored form writes nested in this one.
  void GetChildren(const std::function<void(TComponent*)>& Proc, const TComponent* Root) const override;

protected:
  virtual void KeyPress(char& Key);
  // False for controls that never take typed characters: the form then
  // offers a character to the accelerators first.
  virtual bool WantsChars() const { return false; }
  void FontChanged() override;
  void ColorChanged() override;
#if TVCL_VERSION >= 4
  void BiDiModeChanged() override;
#endif
  friend class TScreen;
  virtual void DoEnter();
  virtual void DoExit();

private:
  HWND FHandle = 0;
  std::vector<TControl*> FControls;
  std::int32_t FTabOrder = -1;
  bool FTabStop = false;
};

// A window-backed control that paints itself through Canvas.
class TCustomControl : public TWinControl {
  TVCL_CLASS(TCustomControl, TWinControl)
  explicit TCustomControl(TComponent* AOwner);
  TCanvas* GetCanvas() { return ControlCanvas(); }
  void PaintControl() override { Paint(); }

protected:
  virtual void Paint();
};

// Draws a 3-D frame one pixel wide around R and shrinks R by it: the top and
// left edges in TopColor, the bottom and right in BottomColor.
void Frame3D(TCanvas& Canvas, TRect& R, TColor TopColor, TColor BottomColor, int Width);

// "&Okay": the character after a single '&' is the accelerator (upper-cased);
// "&&" is a literal ampersand. 0 when there is none.
char GetAccelChar(const std::string& Caption);
// The caption as drawn, without the '&' marks.
std::string StripAccelChars(const std::string& Caption);

}  // namespace vcl
