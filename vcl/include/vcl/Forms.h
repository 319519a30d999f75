// Forms, the screen and the application object: the message loop's
// main-thread side, the focused control, and the windows that show forms.
//
// A form's window comes from the window backend. By default that is a
// headless one: windows exist only in memory, the screen is 1024 x 768, and
// what happens to them is what the program (or a test) posts to their
// handles. Application().OpenDisplay switches to real windows on the X
// display.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Controls.h"

namespace vcl {

namespace detail {
class TNativeWindow;
}

class TScreen {
public:
  // The application-wide cursor: crDefault lets each control show its own.
  TCursor GetCursor() const { return FCursor; }
  void SetCursor(TCursor Value);

  // The control that has the focus, or null. Main thread only.
  TWinControl* ActiveControl() const { return FActiveControl; }
  // The focused control's window handle, or 0 when no control has the focus.
  // Safe on any thread: a background thread that posts to the focused control
  // reads this, never the control object, which the main thread may free.
  HWND ActiveHandle() const { return FActiveHandle.load(std::memory_order_acquire); }
  // Moves the focus (null: no control has it). Main thread only.
  void SetActiveControl(TWinControl* Control);

  // The screen's size in pixels, from the window backend.
  std::int32_t GetWidth() const;
  std::int32_t GetHeight() const;
  // Fixed: every layout is in pixels at 96 per inch, whatever the display says.
  static constexpr std::int32_t PixelsPerInch = 96;

private:
  TCursor FCursor = crDefault;
  TWinControl* FActiveControl = nullptr;
  std::atomic<HWND> FActiveHandle{0};
};

enum TPosition : std::uint8_t { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
                                poDesktopCenter, poMainFormCenter, poOwnerFormCenter };
extern const TEnumInfo PositionInfo;
enum TFormBorderStyle : std::uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
extern const TEnumInfo FormBorderStyleInfo;
enum TBorderIcon : std::uint8_t { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon>;
extern const TEnumInfo BorderIconInfo;

enum TCloseAction : std::uint8_t { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

// A top-level window. Its width and height are its client area's: the window
// manager draws the frame around it. Everything the form holds paints into
// its in-memory bitmap (Surface), which is what the window shows.
class TCustomForm : public TWinControl {
  TVCL_CLASS(TCustomForm, TWinControl)
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;

  // Shows the form (the window appears on its first showing) and paints it.
  void ShowForm();
  void HideForm();
  // Shows the form and runs messages until ModalResult is set (by a button
  // with a ModalResult, by the close box, which gives mrCancel, or by the
  // program) or the application terminates; hides the form and returns the
  // result. EInvalidOperation when the form is already showing modally.
  virtual TModalResult ShowModal();
  TModalResult GetModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }
  bool Modal() const { return FModal; }
  // What the close box does: ends a modal loop with mrCancel, otherwise
  // hides the form (OnClose may change that). Closing the main form ends the
  // application's Run.
  void Close();

  TPosition GetPosition() const { return FPosition; }
  void SetPosition(TPosition Value) { FPosition = Value; }
  TFormBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value) { FBorderStyle = Value; }
  TBorderIcons GetBorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons Value) { FBorderIcons = Value; }
  // Stored layouts carry these; layouts are always in pixels at 96 per inch.
  std::int32_t GetPixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(std::int32_t Value) { FPixelsPerInch = Value; }
  std::int32_t GetTextHeight() const { return FTextHeight; }
  void SetTextHeight(std::int32_t Value) { FTextHeight = Value; }
  bool GetOldCreateOrder() const { return FOldCreateOrder; }
  void SetOldCreateOrder(bool Value) { FOldCreateOrder = Value; }

  // The control that gets the focus when the form is shown.
  TWinControl* GetActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* Value);

  // The form's client-area pixels, as last painted.
  const TBitmap& Surface() const { return *FSurface; }
  TBitmap& Surface() { return *FSurface; }
  // The window showing the form, once it has been shown; null before.
  detail::TNativeWindow* NativeWindow() const { return FWindow.get(); }

  // Paint passes: the area waiting to be repainted, in client coordinates.
  void InvalidateRect(const TRect& R);
  bool PaintPending() const;
  // Repaints what is pending (until nothing is, at most a few passes when
  // painting asks for more) and hands the pixels to the window.
  void PaintPendingArea();
  // How many paint passes have run: tests count merged repaints with it.
  std::uint64_t PaintPasses() const { return FPaintPasses; }
  // True while a paint pass runs.
  bool Painting() const { return FPainting; }

  // The mouse and keyboard messages of the window, routed to its controls.
  void WndProc(TMessage& Message) override;
  void SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight) override;
  void Invalidate() override;
  void Loaded() override;

  // The cursor the window shows now: Screen's when it is not crDefault,
  // otherwise that of the control under the pointer.
  TCursor CurrentCursor() const;

  TCloseEvent OnClose;
  TNotifyEvent OnShow;
  TNotifyEvent OnPaint;

protected:
  void PaintControl() override;
  void TextChanged() override;
  // Offers a typed character to the accelerators of the form's controls.
  bool DispatchDialogChar(char Key);

private:
  void EnsureWindow();
  void PlaceWindow();
  void PaintTree(TControl& C, const TRect& Area);
  void RouteMouse(TMessage& Message);
  void UpdateCursor();

  std::unique_ptr<TBitmap> FSurface;
  std::unique_ptr<detail::TNativeWindow> FWindow;
  TRect FDirty;           // empty when nothing is pending
  bool FPainting = false;
  std::uint64_t FPaintPasses = 0;
  bool FModal = false;
  TModalResult FModalResult = mrNone;
  TPosition FPosition = poDesigned;
  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
  std::int32_t FPixelsPerInch = 96;
  std::int32_t FTextHeight = 13;
  bool FOldCreateOrder = false;
  TWinControl* FActiveControl = nullptr;
  TControl* FCapture = nullptr;   // the control a left press went to, until release
  TControl* FHover = nullptr;     // the control under the pointer
  TPoint FMouse{-1, -1};
};

// The form class applications derive from. A derived form that has a stored
// layout reads it in its constructor with ReadLayout.
class TForm : public TCustomForm {
  TVCL_CLASS(TForm, TCustomForm)
  explicit TForm(TComponent* AOwner);
  // Reads the form resource named Name (type "FORM") into this form: its
  // properties, and its child components, which it then owns.
  // EResNotFound when there is no such resource.
  void ReadLayout(const std::string& ResourceName);
};

class TApplication {
public:
  // Runs the calls handed over to the main thread, then delivers every
  // message that was queued when it started (messages that handlers post
  // wait for the next call), then the pending paint passes of every form.
  // Main thread only.
  void ProcessMessages();
  // Blocks until a message, a hand-over or a window event is waiting, or
  // TimeoutMs has passed; true when something is waiting. Main thread only.
  bool WaitMessage(int TimeoutMs);
  // One turn of the message loop: the window events, ProcessMessages, and a
  // short wait when nothing was there.
  void HandleMessage();

  // The form whose closing ends Run.
  TCustomForm* GetMainForm() const { return FMainForm; }
  void SetMainForm(TCustomForm* Form) { FMainForm = Form; }
  // Shows the main form and runs the message loop until Terminate is called
  // or the main form is closed.
  void Run();

  void Terminate() { FTerminated = true; }
  bool Terminated() const { return FTerminated; }
  // Clears Terminated, so that a test can run a loop again.
  void ResetTerminated() { FTerminated = false; }

  // Switches to real windows on the X display named by DISPLAY. False, with
  // a one-line reason in Error, when there is none; the headless backend then
  // stays. Call before any form is shown.
  bool OpenDisplay(std::string& Error);
  // "headless", or "x11" once OpenDisplay succeeded.
  std::string DisplayKind() const;

  // A form registers itself while it exists; paint passes visit them all.
  void AddForm(TCustomForm* Form);
  void RemoveForm(TCustomForm* Form);
  int FormCount() const;
  TCustomForm* Forms(int Index) const;

private:
  bool FTerminated = false;
  TCustomForm* FMainForm = nullptr;
  std::vector<TCustomForm*> FForms;
};

TScreen& Screen();
TApplication& Application();

}  // namespace vcl
