// Private to the class library: where forms' windows come from.
//
// A backend makes native windows and turns what happens to them (a click,
// a typed key, the close box) into messages posted to the owning form's
// handle, with mouse points in client coordinates (MakeLParam). Forms paint
// into their own bitmap and hand it to Present; a backend never calls into
// controls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <vcl/Controls.h>
#include <vcl/Graphics.h>
#include <vcl/Messages.h>

namespace vcl::detail {

// How a window is framed, from the form's BorderStyle and BorderIcons.
struct TWindowStyle {
  bool Sizeable = true;
  bool CloseBox = true;
  bool MinimizeBox = true;
  bool MaximizeBox = true;
};

class TNativeWindow {
public:
  virtual ~TNativeWindow() = default;
  virtual void SetCaption(const std::string& Caption) = 0;
  // Screen position and size of the client area.
  virtual void SetBounds(std::int32_t Left, std::int32_t Top, std::int32_t Width, std::int32_t Height) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // Shows Surface (the whole client area); Dirty is the part that changed
  // since the last call.
  virtual void Present(const TBitmap& Surface, const TRect& Dirty) = 0;
  virtual void SetCursor(TCursor Cursor) = 0;
};

class TWindowBackend {
public:
  virtual ~TWindowBackend() = default;
  virtual std::string Name() const = 0;
  // Owner is the form's handle: the window's events are posted to it.
  virtual std::unique_ptr<TNativeWindow> CreateWindow(HWND Owner, const TWindowStyle& Style) = 0;
  virtual std::int32_t ScreenWidth() const = 0;
  virtual std::int32_t ScreenHeight() const = 0;
  // Posts the messages for every window event that has arrived. Main thread.
  virtual void PumpEvents() = 0;
  // Sleeps until a window event or a posted message is waiting, or TimeoutMs
  // passes; true when something is. Main thread.
  virtual bool WaitEvents(int TimeoutMs) = 0;
};

// The backend in use: headless until SetBackend installs another.
TWindowBackend& Backend();
void SetBackend(std::unique_ptr<TWindowBackend> Backend);

// Windows in memory only, on a 1024 x 768 screen. Nothing arrives by itself:
// tests post the messages a window would.
class THeadlessWindow : public TNativeWindow {
public:
  void SetCaption(const std::string& Text) override { Caption = Text; }
  void SetBounds(std::int32_t L, std::int32_t T, std::int32_t W, std::int32_t H) override {
    Bounds = Rect(L, T, L + W, T + H);
  }
  void Show() override { Visible = true; }
  void Hide() override { Visible = false; }
  void Present(const TBitmap& Surface, const TRect& Dirty) override;
  void SetCursor(TCursor C) override { Cursor = C; }

  TWindowStyle Style;
  std::string Caption;
  TRect Bounds;              // client area on the screen
  bool Visible = false;
  TCursor Cursor = crDefault;
  int Presents = 0;          // calls of Present
  TRect LastDirty;
};

std::unique_ptr<TWindowBackend> CreateHeadlessBackend();
// Real windows through SDL on the X display named by DISPLAY (SDL's X11
// driver only: with no display SDL would otherwise pick an off-screen driver
// and show nothing). Null, with a one-line reason in Error, when it cannot.
std::unique_ptr<TWindowBackend> CreateSdlBackend(std::string& Error);

}  // namespace vcl::detail
