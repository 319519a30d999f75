// Tests with real windows: a private X server, child processes that are
// always killed in the end, the X command-line tools run with a time limit,
// and window screenshots read back into pixels.
//
// Every wait here is bounded; nothing blocks on a process that hangs.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::test {

// Xvfb on a display number of its own (-displayfd: the server picks a free
// one, so servers started side by side never collide), 24-bit colour,
// no TCP. The server is terminated and reaped with the object.
class XvfbServer {
public:
  // Starts the server, its messages going to LogFile, and waits for it, at
  // most TimeoutMs, to accept clients. On failure Running() is false and
  // Error() says why (with the end of the log).
  explicit XvfbServer(const std::string& LogFile, int Width = 1024, int Height = 768, int TimeoutMs = 20000);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool Running() const { return FPid > 0 && !FDisplay.empty(); }
  // ":N", the value for DISPLAY.
  const std::string& Display() const { return FDisplay; }
  const std::string& Error() const { return FError; }

private:
  pid_t FPid = -1;
  std::string FDisplay;
  std::string FError;
};

// "LSAN_OPTIONS=..." for a child that opens real windows: leaks that the X,
// SDL, font and D-Bus libraries leave at exit are not the program's, and the
// suppressions (tests/window/lsan-x11.supp) name only those libraries.
std::string WindowLeakOptions();

// Environment changes for a child: "NAME=value" sets, "NAME" alone removes.
using EnvChanges = std::vector<std::string>;
// This process's environment with Changes applied.
std::vector<std::string> ChildEnvironment(const EnvChanges& Changes);

// A child process with standard output and error in files. The destructor
// kills it (SIGKILL) if it is still running, and reaps it.
class ChildProcess {
public:
  // Starts Argv[0] (looked up on PATH when it has no '/') with the
  // environment changed by Env. Started() is false when it could not be
  // started; Error() says why.
  ChildProcess(const std::vector<std::string>& Argv, const EnvChanges& Env, const std::string& OutFile,
               const std::string& ErrFile);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return FPid > 0; }
  const std::string& Error() const { return FError; }
  // Waits at most TimeoutMs for the child to end. True once it has ended:
  // Status is then its exit code, or 128 + the signal that ended it.
  bool Wait(int TimeoutMs, int& Status);
  bool Running();

private:
  pid_t FPid = -1;
  bool FReaped = false;
  int FStatus = -1;
  std::string FError;
};

struct ToolResult {
  int Status = -1;       // exit code, 128 + signal, 124 when timeout(1) stopped it
  std::string Out, Err;
};
// Runs a command-line tool under timeout(1), so that it is killed after
// TimeoutSec seconds, and collects its output. Scratch is a directory for
// the output files.
ToolResult RunTool(const std::vector<std::string>& Argv, const EnvChanges& Env, const std::string& Scratch,
                   int TimeoutSec = 20);

// A window's pixels, read from xwd's dump. Pixels are 0x00BBGGRR (the class
// library's TColor), row after row.
struct XwdImage {
  int Width = 0, Height = 0;
  std::vector<std::uint32_t> Pixels;
  std::uint32_t At(int X, int Y) const { return Pixels[static_cast<std::size_t>(Y) * Width + X]; }
};
// Parses an XWD file (a ZPixmap of a TrueColor or DirectColor visual, 24 or
// 32 bits a pixel, either byte order). False, with the reason in Error, for
// anything else or anything truncated.
bool ReadXwd(const std::string& Bytes, XwdImage& Image, std::string& Error);

// Asks the window's program to close it, as a window manager's close button
// does: a WM_DELETE_WINDOW client message. Talks to the display through
// libX11 loaded at run time. False, with the reason in Error, when that
// fails.
bool SendCloseRequest(const std::string& Display, unsigned long Window, std::string& Error);

}  // namespace tolvane::test
