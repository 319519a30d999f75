// The tolvane command's windows on an X server of the test's own: what they
// show, and what a click, typing, a serial port and the close box do.
//
// Each test starts Xvfb, runs tolvane as a child on it, finds the window
// with xdotool, reads its pixels with xwd and acts on it with xdotool. The
// screenshots go to $TOLVANE_SCREENSHOT_DIR (else the test directory).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <vcl/Forms.h>
#include <vcl/Graphics.h>

#include "BCModal.h"
#include "Barcode.h"
#include "Decoders.h"
#include "PtyPair.h"
#include "XServer.h"

namespace {

namespace fs = std::filesystem;
using namespace tolvane;
using namespace tolvane::test;

constexpr int ExitNoDisplay = 3;
// Bound of every wait for the program under test (a window to appear, to
// show what is expected, to end).
constexpr int WaitMs = 20000;

std::string Slurp(const fs::path& P) {
  std::ifstream in(P, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

fs::path ScratchDir() {
  const fs::path d = fs::path(TestTempDir()) /
                     ("window-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

fs::path ScreenshotDir() {
  const char* env = std::getenv("TOLVANE_SCREENSHOT_DIR");
  const fs::path d = env && *env ? fs::path(env) : fs::path(TestTempDir());
  fs::create_directories(d);
  return d;
}

void SavePng(const XwdImage& Image, const fs::path& File) {
  vcl::TBitmap b;
  b.SetSize(Image.Width, Image.Height);
  for (int y = 0; y < Image.Height; ++y)
    std::copy_n(Image.Pixels.begin() + static_cast<std::ptrdiff_t>(y) * Image.Width, Image.Width, b.ScanLine(y));
  b.SaveToFile(File.string());
}

// Pixels of Image that differ from Expected; every pixel when the sizes differ.
int CountDifferences(const XwdImage& Image, const vcl::TBitmap& Expected) {
  if (Image.Width != Expected.GetWidth() || Image.Height != Expected.GetHeight())
    return Image.Width * Image.Height + 1;
  int n = 0;
  for (int y = 0; y < Image.Height; ++y)
    for (int x = 0; x < Image.Width; ++x)
      if (Image.At(x, y) != (Expected.ScanLine(y)[x] & 0xFFFFFFu)) ++n;
  return n;
}

// The bounding box of the pixels of colour C; empty (Right < Left) when none.
struct Box {
  int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;
  bool Empty() const { return Right < Left; }
};
Box PixelsOf(const XwdImage& Image, vcl::TColor C) {
  Box b;
  for (int y = 0; y < Image.Height; ++y)
    for (int x = 0; x < Image.Width; ++x)
      if (Image.At(x, y) == static_cast<std::uint32_t>(C)) {
        b.Left = std::min(b.Left, x), b.Right = std::max(b.Right, x);
        b.Top = std::min(b.Top, y), b.Bottom = std::max(b.Bottom, y);
      }
  return b;
}

// How wide the bars are: the widest span of black on a row that crosses
// bars, which is a row with many changes between black and other colours
// and black over a good part of its span (text is sparser; frame lines
// change colour twice).
int BarsWidth(const XwdImage& Image) {
  int width = 0;
  for (int y = 0; y < Image.Height; ++y) {
    int changes = 0, left = -1, right = -1, black = 0;
    for (int x = 0; x < Image.Width; ++x) {
      const bool b = Image.At(x, y) == 0;
      if (b) {
        if (left < 0) left = x;
        right = x;
        ++black;
      }
      if (x > 0 && b != (Image.At(x - 1, y) == 0)) ++changes;
    }
    const int span = right - left + 1;
    if (changes >= 20 && black * 3 >= span) width = std::max(width, span);
  }
  return width;
}

// A private X server and the tolvane program on it.
class WindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    Dir = ScratchDir();
    Server = std::make_unique<XvfbServer>((Dir / "xvfb.log").string());
    ASSERT_TRUE(Server->Running()) << Server->Error();
  }
  void TearDown() override {
    // The program goes before its server.
    Program.reset();
    Server.reset();
  }

  EnvChanges XEnv() const { return {"DISPLAY=" + Server->Display()}; }

  void Start(const std::vector<std::string>& Args, EnvChanges Env = {}) {
    std::vector<std::string> argv{TOLVANE_CLI};
    argv.insert(argv.end(), Args.begin(), Args.end());
    Env.push_back("DISPLAY=" + Server->Display());
    Env.push_back(WindowLeakOptions());
    Program = std::make_unique<ChildProcess>(argv, Env, (Dir / "tolvane.out").string(),
                                             (Dir / "tolvane.err").string());
    ASSERT_TRUE(Program->Started()) << Program->Error();
  }

  ToolResult Tool(const std::vector<std::string>& Argv) { return RunTool(Argv, XEnv(), Dir.string()); }

  // The id of the shown window titled exactly Title; 0 (and a failure) when
  // none shows up in time.
  unsigned long FindWindow(const std::string& Title) {
    const ToolResult r =
        RunTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + Title + "$"}, XEnv(), Dir.string(),
                WaitMs / 1000);
    const unsigned long id = std::strtoul(r.Out.c_str(), nullptr, 10);
    if (id == 0) ADD_FAILURE() << "no window '" << Title << "' (xdotool: " << r.Status << " " << r.Err
                               << "); tolvane said: " << Slurp(Dir / "tolvane.err");
    return id;
  }

  std::string WindowName(unsigned long Window) {
    std::string name = Tool({"xdotool", "getwindowname", std::to_string(Window)}).Out;
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
  }

  bool Screenshot(unsigned long Window, XwdImage& Image) {
    const fs::path file = Dir / "shot.xwd";
    fs::remove(file);
    const ToolResult r = Tool({"xwd", "-silent", "-id", std::to_string(Window), "-out", file.string()});
    std::string error;
    if (r.Status != 0 || !ReadXwd(Slurp(file), Image, error)) return false;
    return true;
  }

  // Takes screenshots until Done holds for one (the window may not have
  // painted yet, or not handled the last input) or the wait runs out.
  // Returns the last screenshot; Done(...) is false for it on time-out.
  XwdImage ScreenshotUntil(unsigned long Window, const std::function<bool(const XwdImage&)>& Done) {
    XwdImage image;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
    while (std::chrono::steady_clock::now() < end) {
      if (Screenshot(Window, image) && Done(image)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return image;
  }

  // What zbarimg reads in the window's picture.
  std::string DecodeScreenshot(const XwdImage& Image) {
    const fs::path png = Dir / "decode.png";
    SavePng(Image, png);
    return DecodeWithZbar(png.string()).Text;
  }

  void Click(unsigned long Window, int X, int Y) {
    const ToolResult r =
        Tool({"xdotool", "mousemove", "--window", std::to_string(Window), std::to_string(X), std::to_string(Y),
              "click", "1"});
    EXPECT_EQ(r.Status, 0) << r.Err;
  }

  void Close(unsigned long Window) {
    std::string error;
    EXPECT_TRUE(SendCloseRequest(Server->Display(), Window, error)) << error;
  }

  // The program's exit status; -1 (and a failure) when it does not end in time.
  int ExitStatus() {
    int status = -1;
    if (!Program->Wait(WaitMs, status)) {
      ADD_FAILURE() << "tolvane did not end";
      return -1;
    }
    return status;
  }
  std::string Stderr() const { return Slurp(Dir / "tolvane.err"); }

  fs::path Dir;
  std::unique_ptr<XvfbServer> Server;
  std::unique_ptr<ChildProcess> Program;
};

// The preview form as this process draws it without a display.
std::unique_ptr<vcl::TBitmap> HeadlessPreview(TBarCodeType Type, int Height, vcl::TColor Color,
                                              const std::string& Text) {
  TBarcodeBmp bc(nullptr);
  bc.SetBarcodeType(Type);
  bc.SetHeight(Height);
  bc.SetColor(Color);
  bc.SetBarcodeText(Text);
  TFBCModal form(nullptr);
  form.SetBitmap(bc.GetBitmap());
  form.ShowForm();
  vcl::Application().ProcessMessages();
  auto pixels = std::make_unique<vcl::TBitmap>();
  pixels->Assign(&form.Surface());
  form.HideForm();
  return pixels;
}

TEST_F(WindowTest, PreviewShowsTheHeadlessPixelsAndOkayEndsItWithZero) {
  const auto expected = HeadlessPreview(bcEAN13, 60, vcl::RGB(0xFF, 0xFF, 0xC0), "400638133393");
  ASSERT_EQ(expected->GetWidth(), 232);
  ASSERT_EQ(expected->GetHeight(), 205);

  Start({"preview", "--type", "ean13", "--height", "60", "--color", "FFFFC0", "400638133393"});
  const unsigned long w = FindWindow("Tolvane SW - Barcode");
  ASSERT_NE(w, 0u);
  EXPECT_EQ(WindowName(w), "Tolvane SW - Barcode");
  // BorderIcons = [biSystemMenu] on a dialog frame: the window manager is
  // told move and close, a title, border and menu, and no minimise,
  // maximise or resizing (the Motif hints: flags, functions, decorations).
  const ToolResult hints = Tool({"xprop", "-id", std::to_string(w), "_MOTIF_WM_HINTS"});
  EXPECT_EQ(hints.Out, "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x24, 0x1a, 0x0, 0x0\n") << hints.Err;
  const XwdImage shot = ScreenshotUntil(w, [&](const XwdImage& I) { return CountDifferences(I, *expected) == 0; });
  SavePng(shot, ScreenshotDir() / "preview.png");
  EXPECT_EQ(shot.Width, 232);
  EXPECT_EQ(shot.Height, 205);
  EXPECT_EQ(CountDifferences(shot, *expected), 0) << "the window differs from the headless form";

  // A second preview opens right over the first (both are centred) and
  // goes again: the first window shows its pixels again.
  {
    ChildProcess other({TOLVANE_CLI, "preview", "--scale", "2", "T42"},
                       {"DISPLAY=" + Server->Display(), WindowLeakOptions()},
                       (Dir / "other.out").string(), (Dir / "other.err").string());
    ASSERT_TRUE(other.Started()) << other.Error();
    ASSERT_TRUE(ScreenshotUntil(w, [&](const XwdImage& I) { return CountDifferences(I, *expected) != 0; }).Width > 0);
    const ToolResult ids =
        Tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Tolvane SW - Barcode$"});
    unsigned long second = 0;
    for (std::istringstream in(ids.Out); in >> second && second == w;) {
    }
    ASSERT_NE(second, w);
    Close(second);
    int status = -1;
    ASSERT_TRUE(other.Wait(WaitMs, status));
    EXPECT_EQ(status, 1);
  }
  EXPECT_EQ(CountDifferences(ScreenshotUntil(w, [&](const XwdImage& I) { return CountDifferences(I, *expected) == 0; }),
                             *expected),
            0)
      << "the window did not show its pixels again once uncovered";

  // The centre of Okay (147, 177, 75 x 25).
  Click(w, 147 + 75 / 2, 177 + 25 / 2);
  EXPECT_EQ(ExitStatus(), 0) << Stderr();
  EXPECT_EQ(Stderr(), "");
}

TEST_F(WindowTest, PreviewEndsAsItsAcceleratorAndCloseBoxSay) {
  struct Case {
    const char* Name;
    std::vector<std::string> Keys;   // xdotool key arguments; none: the close box
    int Status;
  };
  const Case cases[] = {
      {"Alt+O", {"alt+o"}, 0},
      {"O typed", {"o"}, 0},
      {"close box", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Start({"preview", "--scale", "2", "T42"});
    const unsigned long w = FindWindow("Tolvane SW - Barcode");
    ASSERT_NE(w, 0u);
    // Once the symbol shows, the program is in its message loop.
    ScreenshotUntil(w, [&](const XwdImage& I) { return DecodeScreenshot(I) == "T42"; });
    if (c.Keys.empty()) {
      Close(w);
    } else {
      ASSERT_EQ(Tool({"xdotool", "windowfocus", "--sync", std::to_string(w)}).Status, 0);
      std::vector<std::string> key{"xdotool", "key"};
      key.insert(key.end(), c.Keys.begin(), c.Keys.end());
      ASSERT_EQ(Tool(key).Status, 0);
    }
    EXPECT_EQ(ExitStatus(), c.Status) << Stderr();
    EXPECT_EQ(Stderr(), "");
  }
}

TEST_F(WindowTest, DemoLinkLabelHandsItsLinkToTheShellInOneArgument) {
  // A stand-in for xdg-open that records its arguments, one a line.
  const fs::path bin = Dir / "bin", record = Dir / "opened.txt";
  fs::create_directories(bin);
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record.string()
                                  << "'; done\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const std::string link = "https://example.org/a b?q=1&r='x';$(true)";

  const char* path = std::getenv("PATH");
  Start({"demo", "--link", link}, {"PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin")});
  const unsigned long w = FindWindow("Tolvane demo");
  ASSERT_NE(w, 0u);
  // The link shows in the unvisited font's blue; click in the middle of it.
  const XwdImage before = ScreenshotUntil(w, [](const XwdImage& I) { return !PixelsOf(I, vcl::clBlue).Empty(); });
  const Box blue = PixelsOf(before, vcl::clBlue);
  ASSERT_FALSE(blue.Empty()) << "no link drawn in blue";
  Click(w, (blue.Left + blue.Right) / 2, (blue.Top + blue.Bottom) / 2);

  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
  while (Slurp(record).empty() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));   // a second call would show by now
  EXPECT_EQ(Slurp(record), link + "\n");
  // Visited: the link is drawn in red now.
  const XwdImage after = ScreenshotUntil(w, [](const XwdImage& I) {
    return PixelsOf(I, vcl::clBlue).Empty() && !PixelsOf(I, vcl::clRed).Empty();
  });
  EXPECT_TRUE(PixelsOf(after, vcl::clBlue).Empty());
  EXPECT_FALSE(PixelsOf(after, vcl::clRed).Empty());

  Close(w);
  EXPECT_EQ(ExitStatus(), 0) << Stderr();
}

TEST_F(WindowTest, DemoBarcodeFollowsTypingAndTheKeyboardWedge) {
  PtyPair port;
  Start({"demo", "--port", port.Port()});
  const unsigned long w = FindWindow("Tolvane demo");
  ASSERT_NE(w, 0u);
  auto shows = [&](const std::string& Text) {
    return ScreenshotUntil(w, [&](const XwdImage& I) { return DecodeScreenshot(I) == Text; });
  };
  const XwdImage start = shows("Tolvane");
  ASSERT_EQ(DecodeScreenshot(start), "Tolvane");

  // Keys typed on the window: characters, then a backspace.
  ASSERT_EQ(Tool({"xdotool", "windowfocus", "--sync", std::to_string(w)}).Status, 0);
  ASSERT_EQ(Tool({"xdotool", "type", "--delay", "20", "--", "-42"}).Status, 0);
  ASSERT_EQ(Tool({"xdotool", "key", "BackSpace"}).Status, 0);
  ASSERT_EQ(Tool({"xdotool", "type", "--delay", "20", "--", "7"}).Status, 0);
  const XwdImage typed = shows("Tolvane-47");
  EXPECT_EQ(DecodeScreenshot(typed), "Tolvane-47");
  // The barcode grew with the text.
  EXPECT_GT(BarsWidth(typed), BarsWidth(start));

  // Characters from the serial port land in the same box.
  port.Write("x9");
  const XwdImage wedged = shows("Tolvane-47x9");
  EXPECT_EQ(DecodeScreenshot(wedged), "Tolvane-47x9");
  SavePng(wedged, ScreenshotDir() / "demo.png");

  Close(w);
  EXPECT_EQ(ExitStatus(), 0) << Stderr();
}

// The X server goes away under a window: the program ends by itself, with
// status 1 (not by a signal) and one line that says why.
TEST_F(WindowTest, ProgramsEndWithOneLineWhenTheirXServerGoesAway) {
  struct Case {
    std::vector<std::string> Args;
    std::string Title;
  };
  const Case cases[] = {
      {{"demo"}, "Tolvane demo"},
      {{"preview", "T42"}, "Tolvane SW - Barcode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args[0]);
    if (!Server) Server = std::make_unique<XvfbServer>((Dir / "xvfb.log").string());
    ASSERT_TRUE(Server->Running()) << Server->Error();
    const std::string display = Server->Display();
    Start(c.Args);
    ASSERT_NE(FindWindow(c.Title), 0u);
    Server.reset();
    EXPECT_EQ(ExitStatus(), 1) << Stderr();
    EXPECT_EQ(Stderr(), "tolvane: lost the connection to the X display " + display + "\n");
  }
}

// Without a display, and with bad arguments: one line on standard error
// and a status of its own.
TEST(WindowCommandLineTest, NoDisplayOrBadArgumentsGiveOneLineAndTheirStatus) {
  struct Case {
    std::vector<std::string> Args;
    std::string Display;   // empty: DISPLAY unset
    int Status;
    std::string ErrStart;
  };
  const Case cases[] = {
      {{"preview", "HELLO"}, "", ExitNoDisplay, "tolvane: no display: DISPLAY is not set"},
      {{"demo"}, "", ExitNoDisplay, "tolvane: no display: DISPLAY is not set"},
      {{"preview", "HELLO"}, ":65531", ExitNoDisplay, "tolvane: no display: cannot open display :65531"},
      {{"demo", "--port", "COM1"}, ":65531", ExitNoDisplay, "tolvane: no display: cannot open display :65531"},
      {{"preview", "--scale", "0", "HELLO"}, "", 2, "tolvane: --scale must be 1 or more"},
      {{"preview"}, "", 2, "tolvane: missing the TEXT to encode"},
      {{"preview", "--type", "ean13", "ABC"}, "", 2, "tolvane: 'ABC' has no characters that ean13 can encode"},
      {{"demo", "--port"}, "", 2, "tolvane: --port needs a value"},
      {{"demo", "--size", "2"}, "", 2, "tolvane: unknown demo argument '--size'"},
  };
  const fs::path dir = ScratchDir();
  for (const Case& c : cases) {
    std::vector<std::string> argv{TOLVANE_CLI};
    argv.insert(argv.end(), c.Args.begin(), c.Args.end());
    SCOPED_TRACE(c.Args[0] + " " + (c.Args.size() > 1 ? c.Args[1] : "") + " DISPLAY=" + c.Display);
    ChildProcess p(argv, {c.Display.empty() ? "DISPLAY" : "DISPLAY=" + c.Display, WindowLeakOptions()},
                   (dir / "out").string(), (dir / "err").string());
    ASSERT_TRUE(p.Started()) << p.Error();
    int status = -1;
    ASSERT_TRUE(p.Wait(WaitMs, status)) << "tolvane did not end";
    const std::string err = Slurp(dir / "err");
    EXPECT_EQ(status, c.Status) << err;
    EXPECT_EQ(err.rfind(c.ErrStart, 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(!err.empty() && err.back() == '\n');
    EXPECT_EQ(Slurp(dir / "out"), "");
  }
}

}  // namespace
