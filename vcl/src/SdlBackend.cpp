// Real windows on the X display, through SDL's X11 driver.
//
// Each form gets one SDL window whose client area shows the form's bitmap.
// Pixels go through SDL's window surface (no renderer): the form's bitmap is
// wrapped as an SDL surface of its own layout (0x00BBGGRR, SDL's XBGR8888)
// and blitted, which is a plain copy at depth 24 and a conversion elsewhere.
// The window surface keeps its pixels, but the X server does not: on an
// expose the last bitmap is copied again.
//
// Input becomes messages posted to the form's handle; waiting for input also
// watches the main message queue, so that messages posted from other threads
// (the keyboard wedge's reader) are handled without delay.
//
// When the X server goes away the program ends at once, with one line on
// standard error and exit status 1 (see LoseDisplay).

#include "WindowBackend.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <vcl/OutputFiles.h>

#include "MessageQueue.h"

// Last: Xlib's macros (None, Status, True...) would rename names above.
#include <X11/Xlib.h>

namespace vcl::detail {

namespace {

class TSdlBackend;

// ---- A lost X server ----------------------------------------------------------

// The X server went away: it ended, or the connection broke. Xlib's own
// handler prints a line of its own and calls exit, whose static destructors
// talk to the dead server again (an assertion inside Xlib then aborts the
// program) or wait on threads (seen to spin forever). So the program ends
// here, at once: what it printed so far is flushed, its temporaries are
// removed, one line says why, and _exit(1) skips everything else. Display
// is ":N".
[[noreturn]] void LoseDisplay(const char* Display) noexcept {
  std::cout.flush();
  std::fflush(stdout);
  RemoveAllTemporaries();
  const std::string line = std::string(program_invocation_short_name) + ": lost the connection to the X display " +
                           (Display ? Display : "") + "\n";
  for (std::size_t done = 0; done < line.size();) {
    const ssize_t n = write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  _exit(1);
}

// Xlib calls this, for any of the program's X connections, when one fails;
// it must not return.
int OnXIOError(::Display* Connection) { LoseDisplay(DisplayString(Connection)); }

// Calls Emit with each code point of UTF-8 Text; malformed bytes are skipped.
template <class F>
void ForEachCodePoint(const char* Text, F&& Emit) {
  const auto* p = reinterpret_cast<const unsigned char*>(Text);
  while (*p) {
    const unsigned char lead = *p;
    int extra;
    std::uint32_t cp;
    if (lead < 0x80) {
      extra = 0;
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      cp = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      cp = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      cp = lead & 0x07u;
    } else {
      ++p;
      continue;
    }
    ++p;
    bool ok = true;
    for (int i = 0; i < extra; ++i, ++p) {
      if ((*p & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (*p & 0x3Fu);
    }
    if (ok) Emit(cp);
  }
}

SDL_SystemCursor SystemCursorFor(TCursor Cursor) {
  switch (Cursor) {
    case crHandPoint: return SDL_SYSTEM_CURSOR_HAND;
    case crAppStart: return SDL_SYSTEM_CURSOR_WAITARROW;
    case crHourGlass:
    case crSQLWait: return SDL_SYSTEM_CURSOR_WAIT;
    case crIBeam: return SDL_SYSTEM_CURSOR_IBEAM;
    default: return SDL_SYSTEM_CURSOR_ARROW;
  }
}

WPARAM KeyFlags() {
  const SDL_Keymod mod = SDL_GetModState();
  WPARAM w = 0;
  if (mod & KMOD_SHIFT) w |= MK_SHIFT;
  if (mod & KMOD_CTRL) w |= MK_CONTROL;
  return w;
}

WPARAM ButtonFlags(std::uint32_t SdlButtons) {
  WPARAM w = 0;
  if (SdlButtons & SDL_BUTTON_LMASK) w |= MK_LBUTTON;
  if (SdlButtons & SDL_BUTTON_RMASK) w |= MK_RBUTTON;
  return w;
}

// The SDL window is made when the form is first shown, with the caption and
// bounds known by then: moving or resizing an existing X window makes SDL
// wait for the window manager's answer.
// Tells the window manager which frame functions and decorations the form
// asked for, through the Motif hints most window managers read: SDL itself
// knows only resizable or not, so a dialog's missing minimise and maximise
// boxes would otherwise still be offered. Set before the window is mapped.
void SetFrameHints(SDL_Window* Window, const TWindowStyle& Style) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(Window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  enum : long {
    HintFunctions = 1, HintDecorations = 2,                                    // which fields count
    FuncResize = 2, FuncMove = 4, FuncMinimize = 8, FuncMaximize = 16, FuncClose = 32,
    DecorBorder = 2, DecorResizeH = 4, DecorTitle = 8, DecorMenu = 16, DecorMinimize = 32, DecorMaximize = 64,
  };
  long hints[5] = {HintFunctions | HintDecorations, FuncMove, DecorBorder | DecorTitle, 0, 0};
  if (Style.Sizeable) hints[1] |= FuncResize, hints[2] |= DecorResizeH;
  if (Style.CloseBox) hints[1] |= FuncClose, hints[2] |= DecorMenu;
  if (Style.MinimizeBox) hints[1] |= FuncMinimize, hints[2] |= DecorMinimize;
  if (Style.MaximizeBox) hints[1] |= FuncMaximize, hints[2] |= DecorMaximize;
  ::Display* display = info.info.x11.display;
  const Atom atom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(display, info.info.x11.window, atom, atom, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(hints), 5);
}

class TSdlWindow : public TNativeWindow {
public:
  TSdlWindow(TSdlBackend& Backend, HWND Owner, const TWindowStyle& Style)
      : FBackend(Backend), FOwner(Owner), FStyle(Style) {}
  ~TSdlWindow() override;

  void SetCaption(const std::string& Caption) override {
    FCaption = Latin1ToUtf8(Caption);
    if (FWindow) SDL_SetWindowTitle(FWindow, FCaption.c_str());
  }
  void SetBounds(std::int32_t Left, std::int32_t Top, std::int32_t Width, std::int32_t Height) override;
  void Show() override;
  void Hide() override {
    if (FWindow) SDL_HideWindow(FWindow);
  }
  void Present(const TBitmap& Surface, const TRect& Dirty) override {
    FLast = &Surface;
    Copy(Dirty);
  }
  void SetCursor(TCursor Cursor) override;

  // The whole of the last bitmap again (the X server lost the pixels).
  void Repaint() {
    if (FLast) Copy(Rect(0, 0, FLast->GetWidth(), FLast->GetHeight()));
  }
  HWND Owner() const { return FOwner; }
  TCursor Cursor() const { return FCursor; }
  SDL_Window* Window() const { return FWindow; }

  static constexpr const char* DataKey = "vcl.window";

private:
  void Copy(const TRect& Dirty);

  TSdlBackend& FBackend;
  HWND FOwner;
  TWindowStyle FStyle;
  SDL_Window* FWindow = nullptr;   // null until the first Show
  std::string FCaption;            // UTF-8
  TRect FBounds = Rect(0, 0, 1, 1);
  // The form's bitmap, which lives as long as the form and so outlives its
  // window; null before the first Present.
  const TBitmap* FLast = nullptr;
  TCursor FCursor = crDefault;
};

class TSdlBackend : public TWindowBackend {
public:
  TSdlBackend() = default;
  ~TSdlBackend() override {
    for (SDL_Cursor*& c : FCursors)
      if (c) SDL_FreeCursor(c);
    SDL_Quit();
  }

  std::string Name() const override { return "x11"; }

  std::unique_ptr<TNativeWindow> CreateWindow(HWND Owner, const TWindowStyle& Style) override {
    return std::make_unique<TSdlWindow>(*this, Owner, Style);
  }

  std::int32_t ScreenWidth() const override { return FScreenWidth; }
  std::int32_t ScreenHeight() const override { return FScreenHeight; }

  void PumpEvents() override {
    CheckConnection();
    SDL_Event e;
    while (SDL_PollEvent(&e)) Dispatch(e);
  }

  // Sleeps on the main queue, which a post from any thread wakes at once, in
  // short slices, and looks for window events between them: input waits at
  // most one slice. SDL's own blocking wait is not used: every X event it
  // wakes for makes it send itself a wake-up message over a second X
  // connection, and when that message reaches the server after the window
  // has been destroyed, the X library ends the program over the BadWindow
  // error.
  bool WaitEvents(int TimeoutMs) override {
    constexpr int SliceMs = 4;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(TimeoutMs, 0));
    for (;;) {
      CheckConnection();
      SDL_PumpEvents();
      if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return MainQueue().Wait(0);
      if (MainQueue().Wait(static_cast<int>(std::min<std::int64_t>(left.count(), SliceMs)))) return true;
    }
  }

  // Shows Cursor when the pointer is over Window (SDL has one cursor for
  // all its windows).
  void ShowCursorFor(SDL_Window* Window, TCursor Cursor) {
    if (SDL_GetMouseFocus() != Window) return;
    CheckConnection();
    const SDL_SystemCursor id = SystemCursorFor(Cursor);
    SDL_Cursor*& c = FCursors[id];
    if (!c) c = SDL_CreateSystemCursor(id);
    if (c) SDL_SetCursor(c);
  }

  bool Open(std::string& Error) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
      Error = "DISPLAY is not set";
      return false;
    }
    // Without the X11 driver forced, SDL falls back to an off-screen driver
    // when the display cannot be opened, and windows show nowhere.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
    // Windows draw through the plain X framebuffer: no renderer to set up,
    // so the first frame shows several times sooner.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
    // SIGINT and SIGTERM keep their ordinary meaning for the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      Error = std::string("cannot open display ") + display + ": " + SDL_GetError();
      SDL_Quit();
      return false;
    }
    // After SDL's set-up, which installs handlers of its own.
    XSetIOErrorHandler(OnXIOError);
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
      FScreenWidth = mode.w;
      FScreenHeight = mode.h;
    }
    SDL_StartTextInput();
    return true;
  }

  // Notes the X connection of SDL's windows, from the first one made.
  void WatchConnection(SDL_Window* Window) {
    if (FConnection) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(Window, &info) && info.subsystem == SDL_SYSWM_X11) FConnection = info.info.x11.display;
  }

  // Ends the program if the X server has hung up the connection. Xlib
  // notices that only on its next read, and a request made before then that
  // needs a new resource id (a window, a cursor) ends in an assertion inside
  // Xlib; so this runs before every turn of events and every drawing.
  void CheckConnection() const {
    if (!FConnection) return;
    pollfd p{ConnectionNumber(FConnection), 0, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) LoseDisplay(DisplayString(FConnection));
  }

private:
  static TSdlWindow* WindowOf(Uint32 WindowID) {
    SDL_Window* w = SDL_GetWindowFromID(WindowID);
    return w ? static_cast<TSdlWindow*>(SDL_GetWindowData(w, TSdlWindow::DataKey)) : nullptr;
  }

  void Dispatch(const SDL_Event& E) {
    switch (E.type) {
      case SDL_WINDOWEVENT: {
        TSdlWindow* w = WindowOf(E.window.windowID);
        if (!w) return;
        switch (E.window.event) {
          case SDL_WINDOWEVENT_CLOSE: PostMessage(w->Owner(), WM_CLOSE, 0, 0); break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED: w->Repaint(); break;
          case SDL_WINDOWEVENT_ENTER:
            ShowCursorFor(w->Window(), w->Cursor());
            break;
          default: break;
        }
        return;
      }
      case SDL_MOUSEMOTION:
        if (TSdlWindow* w = WindowOf(E.motion.windowID))
          PostMessage(w->Owner(), WM_MOUSEMOVE, ButtonFlags(E.motion.state) | KeyFlags(),
                      MakeLParam(E.motion.x, E.motion.y));
        return;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const bool down = E.type == SDL_MOUSEBUTTONDOWN;
        std::uint32_t bit;
        std::uint32_t msg;
        if (E.button.button == SDL_BUTTON_LEFT) {
          bit = SDL_BUTTON_LMASK;
          // Every second click in a row is a double click; a third is a press again.
          msg = !down ? WM_LBUTTONUP : E.button.clicks % 2 == 0 ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
        } else if (E.button.button == SDL_BUTTON_RIGHT) {
          bit = SDL_BUTTON_RMASK;
          msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        } else {
          return;
        }
        FButtons = down ? FButtons | bit : FButtons & ~bit;
        if (TSdlWindow* w = WindowOf(E.button.windowID))
          PostMessage(w->Owner(), msg, ButtonFlags(FButtons) | KeyFlags(), MakeLParam(E.button.x, E.button.y));
        return;
      }
      case SDL_TEXTINPUT: {
        // Characters typed with Alt are accelerators, posted on the key press.
        if (SDL_GetModState() & KMOD_ALT) return;
        TSdlWindow* w = WindowOf(E.text.windowID);
        if (!w) return;
        ForEachCodePoint(E.text.text, [&](std::uint32_t cp) {
          if (cp <= 0xFF) PostMessage(w->Owner(), WM_CHAR, cp, 0);
        });
        return;
      }
      case SDL_KEYDOWN: {
        TSdlWindow* w = WindowOf(E.key.windowID);
        if (!w) return;
        const SDL_Keycode key = E.key.keysym.sym;
        WPARAM ch = 0;
        switch (key) {
          case SDLK_BACKSPACE: ch = 8; break;
          case SDLK_TAB: ch = 9; break;
          case SDLK_RETURN:
          case SDLK_KP_ENTER: ch = 13; break;
          case SDLK_ESCAPE: ch = 27; break;
          default: break;
        }
        if (ch) {
          PostMessage(w->Owner(), WM_CHAR, ch, 0);
        } else if ((E.key.keysym.mod & KMOD_ALT) && key >= 0x20 && key < 0x7F) {
          PostMessage(w->Owner(), WM_SYSCHAR, static_cast<WPARAM>(key), 0);
        }
        return;
      }
      default: return;
    }
  }

  ::Display* FConnection = nullptr;   // SDL's X connection, once a window exists
  std::int32_t FScreenWidth = 1024, FScreenHeight = 768;
  std::uint32_t FButtons = 0;   // SDL button mask, from the presses and releases seen
  SDL_Cursor* FCursors[SDL_NUM_SYSTEM_CURSORS] = {};
};

TSdlWindow::~TSdlWindow() {
  if (!FWindow) return;
  SDL_SetWindowData(FWindow, DataKey, nullptr);
  SDL_DestroyWindow(FWindow);
}

void TSdlWindow::SetBounds(std::int32_t Left, std::int32_t Top, std::int32_t Width, std::int32_t Height) {
  const TRect old = FBounds;
  FBounds = Rect(Left, Top, Left + std::max(Width, 1), Top + std::max(Height, 1));
  if (!FWindow) return;
  if (FBounds.Left != old.Left || FBounds.Top != old.Top) SDL_SetWindowPosition(FWindow, FBounds.Left, FBounds.Top);
  if (FBounds.Right - FBounds.Left != old.Right - old.Left || FBounds.Bottom - FBounds.Top != old.Bottom - old.Top)
    SDL_SetWindowSize(FWindow, FBounds.Right - FBounds.Left, FBounds.Bottom - FBounds.Top);
}

void TSdlWindow::Show() {
  FBackend.CheckConnection();
  if (!FWindow) {
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (FStyle.Sizeable) flags |= SDL_WINDOW_RESIZABLE;
    FWindow = SDL_CreateWindow(FCaption.c_str(), FBounds.Left, FBounds.Top, FBounds.Right - FBounds.Left,
                               FBounds.Bottom - FBounds.Top, flags);
    if (!FWindow) throw EOutOfResources(std::string("cannot create a window: ") + SDL_GetError());
    SDL_SetWindowData(FWindow, DataKey, this);
    FBackend.WatchConnection(FWindow);
    SetFrameHints(FWindow, FStyle);
    SDL_ShowWindow(FWindow);
  } else {
    SDL_ShowWindow(FWindow);
  }
  SetCursor(FCursor);
  Repaint();
}

void TSdlWindow::SetCursor(TCursor Cursor) {
  FCursor = Cursor;
  if (FWindow) FBackend.ShowCursorFor(FWindow, Cursor);
}

void TSdlWindow::Copy(const TRect& Dirty) {
  if (!FWindow || !FLast || FLast->GetWidth() <= 0 || FLast->GetHeight() <= 0) return;
  FBackend.CheckConnection();
  SDL_Surface* target = SDL_GetWindowSurface(FWindow);
  if (!target) return;
  // The bitmap's rows are Width pixels apart, each pixel 0x00BBGGRR.
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint32_t*>(FLast->ScanLine(0)), FLast->GetWidth(), FLast->GetHeight(), 32,
      FLast->GetWidth() * 4, SDL_PIXELFORMAT_XBGR8888);
  if (!source) return;
  const int left = std::clamp(Dirty.Left, 0, FLast->GetWidth());
  const int top = std::clamp(Dirty.Top, 0, FLast->GetHeight());
  const int right = std::clamp(Dirty.Right, left, FLast->GetWidth());
  const int bottom = std::clamp(Dirty.Bottom, top, FLast->GetHeight());
  SDL_Rect area{left, top, right - left, bottom - top};
  if (area.w > 0 && area.h > 0) {
    SDL_Rect to = area;
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    if (SDL_BlitSurface(source, &area, target, &to) == 0) SDL_UpdateWindowSurfaceRects(FWindow, &to, 1);
  }
  SDL_FreeSurface(source);
}

}  // namespace

std::unique_ptr<TWindowBackend> CreateSdlBackend(std::string& Error) {
  auto backend = std::make_unique<TSdlBackend>();
  if (!backend->Open(Error)) {
    // Nothing was set up: the destructor's SDL_Quit has nothing left to do.
    return nullptr;
  }
  return backend;
}

}  // namespace vcl::detail
