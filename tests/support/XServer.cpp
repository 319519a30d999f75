/*
 * Starts processes for window tests with posix_spawn and bounds every wait on them. SpawnSetup
 * turns argument and environment strings into the vectors posix_spawn needs. XvfbServer and
 * ChildProcess build on it, and both reap through WaitFor and Stop, which poll waitpid instead of
 * blocking. RunTool wraps a ChildProcess in timeout(1) and reads its output files back once the
 * child is gone. ReadXwd decodes a screenshot into TColor-ordered pixels, and SendCloseRequest
 * loads libX11 at run time to post WM_DELETE_WINDOW.
 */
#include "XServer.h"

#include <X11/Xlib.h>
// Xlib's Status macro would rename this file's exit statuses.
#undef Status
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

// ChildEnvironment reads environ to copy this process's variables.
extern char** environ;

namespace tolvane::test {

namespace {

using Clock = std::chrono::steady_clock;

// Reads a whole file; a file that cannot be opened yields an empty string.
std::string Slurp(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Waits at most TimeoutMs for Pid; true once it has ended, with its status.
bool WaitFor(pid_t Pid, int TimeoutMs, int& Status) {
  // The deadline is fixed once, so EINTR and the sleeps cannot stretch the total wait; a TimeoutMs
  // of 0 still checks exactly once.
  const auto end = Clock::now() + std::chrono::milliseconds(TimeoutMs);
  for (;;) {
    int raw = 0;
    const pid_t r = waitpid(Pid, &raw, WNOHANG);
    if (r == Pid) {
      // A normal exit reports its code; a child killed by SIGKILL (9) reports 128 + 9 = 137.
      Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
      return true;
    }
    if (r < 0 && errno != EINTR) {
      Status = -1;
      return true;   // not our child any more: nothing left to wait for
    }
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Kills Pid with Signal, then SIGKILL if it has not ended within GraceMs,
// and reaps it.
void Stop(pid_t Pid, int Signal, int GraceMs) {
  int status;
  // kill's result is ignored: a child that has already ended but is not yet reaped is still
  // collected by WaitFor.
  kill(Pid, Signal);
  if (WaitFor(Pid, GraceMs, status)) return;
  kill(Pid, SIGKILL);
  // The wait after SIGKILL is bounded as well, so a process that will not die cannot hang the
  // test.
  WaitFor(Pid, 10000, status);
}

// posix_spawn's file actions and argument and environment vectors, freed
// on every way out.
struct SpawnSetup {
  posix_spawn_file_actions_t Actions;
  // Args and Env own the strings and Argv and Envp point into them, so the string vectors must not
  // change after construction or the pointers dangle.
  std::vector<std::string> Args, Env;
  std::vector<char*> Argv, Envp;

  // Both pointer vectors end with the nullptr that posix_spawn requires.
  SpawnSetup(const std::vector<std::string>& A, const EnvChanges& Changes) : Args(A), Env(ChildEnvironment(Changes)) {
    posix_spawn_file_actions_init(&Actions);
    for (std::string& s : Args) Argv.push_back(s.data());
    Argv.push_back(nullptr);
    for (std::string& s : Env) Envp.push_back(s.data());
    Envp.push_back(nullptr);
  }
  // The file actions are destroyed whether or not a spawn happened or succeeded.
  ~SpawnSetup() { posix_spawn_file_actions_destroy(&Actions); }

  // 0 or an errno value.
  int Spawn(pid_t& Pid) {
    // Nothing of the test process (pty ends, pipes) leaks into the child.
    posix_spawn_file_actions_addclosefrom_np(&Actions, 3);
    // A name with a slash, such as "./tool", is run as given; a bare name such as "timeout" is
    // searched on PATH by posix_spawnp.
    if (Args[0].find('/') != std::string::npos)
      return posix_spawn(&Pid, Argv[0], &Actions, nullptr, Argv.data(), Envp.data());
    return posix_spawnp(&Pid, Argv[0], &Actions, nullptr, Argv.data(), Envp.data());
  }
};

}  // namespace

// Variables are merged in a std::map keyed by name, so a change overrides the inherited value and
// the result comes out sorted by name; entries of environ without '=' are dropped.
std::vector<std::string> ChildEnvironment(const EnvChanges& Changes) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    const std::size_t eq = s.find('=');
    if (eq != std::string::npos) vars[s.substr(0, eq)] = s.substr(eq + 1);
  }
  for (const std::string& c : Changes) {
    const std::size_t eq = c.find('=');
    // A change with no '=' removes the variable, while "NAME=" sets it to an empty value.
    if (eq == std::string::npos) vars.erase(c);
    else vars[c.substr(0, eq)] = c.substr(eq + 1);
  }
  std::vector<std::string> out;
  for (const auto& [k, v] : vars) out.push_back(k + "=" + v);
  return out;
}

// ---- XvfbServer ---------------------------------------------------------------

XvfbServer::XvfbServer(const std::string& LogFile, int Width, int Height, int TimeoutMs) {
  // O_CLOEXEC keeps both pipe ends out of the child except the copy placed at descriptor 3, since
  // that dup2 copy does not inherit close-on-exec.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    FError = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  // The server writes its display number to descriptor 3 once it accepts
  // clients.
  SpawnSetup s({"Xvfb", "-displayfd", "3", "-screen", "0", std::to_string(Width) + "x" + std::to_string(Height) + "x24",
                "-nolisten", "tcp", "-noreset"},
               {});
  // Order matters: the write end is moved to 3 before descriptors from 4 up are closed, which also
  // closes the original pipe ends in the child.
  posix_spawn_file_actions_adddup2(&s.Actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&s.Actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&s.Actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&s.Actions, 2, LogFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addclosefrom_np(&s.Actions, 4);
  pid_t pid = -1;
  const int e = posix_spawnp(&pid, s.Argv[0], &s.Actions, nullptr, s.Argv.data(), s.Envp.data());
  // The parent drops its write end at once, so if Xvfb dies, read sees end-of-file instead of
  // waiting out the deadline.
  close(fds[1]);
  if (e != 0) {
    close(fds[0]);
    FError = std::string("cannot start Xvfb: ") + std::strerror(e) + " (is it installed?)";
    return;
  }
  FPid = pid;

  std::string number;
  const auto end = Clock::now() + std::chrono::milliseconds(TimeoutMs);
  for (;;) {
    // The remaining time is worked out again on each pass, so no poll runs past the overall
    // deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) {
      FError = "Xvfb did not report a display within " + std::to_string(TimeoutMs) + " ms";
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    // A poll that times out loops back to the deadline check, which then records the failure.
    if (r <= 0) continue;
    char buf[32];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      FError = "Xvfb ended before it reported a display (see its messages on standard error)";
      break;
    }
    // The number may arrive in pieces; bytes accumulate until a newline ends it, so "99\n" gives
    // FDisplay ":99".
    number.append(buf, static_cast<std::size_t>(n));
    if (number.find('\n') != std::string::npos) {
      number.erase(number.find('\n'));
      FDisplay = ":" + number;
      break;
    }
  }
  close(fds[0]);
  // Without a display the server is stopped and FPid reset, so Running() is false and the
  // destructor does nothing.
  if (FDisplay.empty()) {
    Stop(FPid, SIGTERM, 5000);
    FPid = -1;
    std::string log = Slurp(LogFile);
    // Only the last 600 bytes of the log are kept, marked by a leading "...", to keep Error()
    // short.
    if (log.size() > 600) log = "..." + log.substr(log.size() - 600);
    FError += "; Xvfb said: " + log;
  }
}

XvfbServer::~XvfbServer() {
  // SIGTERM gives Xvfb five seconds to exit by itself before SIGKILL follows.
  if (FPid > 0) Stop(FPid, SIGTERM, 5000);
}

// ---- ChildProcess -------------------------------------------------------------

ChildProcess::ChildProcess(const std::vector<std::string>& Argv, const EnvChanges& Env, const std::string& OutFile,
                           const std::string& ErrFile) {
  // Spawn adds its close of descriptors from 3 up after these opens have set up 0, 1 and 2.
  SpawnSetup s(Argv, Env);
  posix_spawn_file_actions_addopen(&s.Actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&s.Actions, 1, OutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&s.Actions, 2, ErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  // The errno from posix_spawn goes into the message; FPid stays -1, so Started() is false.
  if (const int e = s.Spawn(pid)) FError = "cannot start " + Argv[0] + ": " + std::strerror(e);
  else FPid = pid;
}

ChildProcess::~ChildProcess() {
  // A child already reaped through Wait is not signalled again, since its pid may by then belong
  // to another process.
  if (FPid > 0 && !FReaped) Stop(FPid, SIGKILL, 10000);
}

bool ChildProcess::Wait(int TimeoutMs, int& Status) {
  // A child that never started counts as ended, with status -1.
  if (FPid <= 0) {
    Status = -1;
    return true;
  }
  // Once the child is reaped, later calls return the stored status without calling waitpid again.
  if (!FReaped && WaitFor(FPid, TimeoutMs, FStatus)) FReaped = true;
  Status = FStatus;
  return FReaped;
}

bool ChildProcess::Running() {
  int status;
  // A zero timeout polls exactly once; a child that never started reports as not running.
  return !Wait(0, status);
}

// ---- RunTool --------------------------------------------------------------------

ToolResult RunTool(const std::vector<std::string>& Argv, const EnvChanges& Env, const std::string& Scratch,
                   int TimeoutSec) {
  // With -k 5, timeout sends SIGKILL five seconds after its first signal if the tool is still
  // alive; Status 124 marks a timeout.
  std::vector<std::string> args{"timeout", "-k", "5", std::to_string(TimeoutSec)};
  args.insert(args.end(), Argv.begin(), Argv.end());
  // The file names inside Scratch are fixed, so RunTool calls that run at the same time need
  // different Scratch directories.
  const std::string out = Scratch + "/tool.out", err = Scratch + "/tool.err";
  ToolResult r;
  {
    ChildProcess child(args, Env, out, err);
    if (!child.Started()) {
      // Only the start error is returned; Out stays empty and Status stays -1.
      r.Err = child.Error();
      return r;
    }
    // timeout(1) ends it well within this bound.
    child.Wait((TimeoutSec + 30) * 1000, r.Status);
  }
  r.Out = Slurp(out);
  r.Err = Slurp(err);
  return r;
}

// ---- XWD ------------------------------------------------------------------------

bool ReadXwd(const std::string& Bytes, XwdImage& Image, std::string& Error) {
  // The header: 25 unsigned 32-bit big-endian fields, then the window name.
  auto field = [&](int Index) {
    // Reads the Index-th big-endian word; it is only called after the size check guarantees the
    // 100 bytes of 25 fields.
    const auto* p = reinterpret_cast<const unsigned char*>(Bytes.data()) + 4 * Index;
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
  };
  if (Bytes.size() < 100) {
    Error = "shorter than an XWD header";
    return false;
  }
  const std::uint32_t headerSize = field(0), version = field(1), format = field(2), width = field(4),
                      height = field(5), byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12),
                      visualClass = field(13), redMask = field(14), greenMask = field(15), blueMask = field(16),
                      colours = field(19);
  if (version != 7 || format != 2 /* ZPixmap */) {
    Error = "not an XWD version 7 ZPixmap";
    return false;
  }
  // Only TrueColor (4) and DirectColor (5) are accepted, because only those visuals carry colour
  // in the masks decoded below.
  if (visualClass != 4 && visualClass != 5) {
    Error = "visual class " + std::to_string(visualClass) + " is not TrueColor or DirectColor";
    return false;
  }
  if (bitsPerPixel != 24 && bitsPerPixel != 32) {
    Error = std::to_string(bitsPerPixel) + " bits a pixel";
    return false;
  }
  // The masks must be non-zero because channel searches for the lowest set bit and would never
  // stop on a zero mask.
  if (width == 0 || height == 0 || width > 16384 || height > 16384 || redMask == 0 || greenMask == 0 ||
      blueMask == 0) {
    Error = "implausible size or colour masks";
    return false;
  }
  // Pixel data starts after the header and 12 bytes per colour entry; for example, a 100-byte
  // header with 256 entries puts it at 3172.
  const std::uint64_t start = std::uint64_t(headerSize) + std::uint64_t(colours) * 12;
  const std::uint64_t bytesPerPixel = bitsPerPixel / 8;
  // The products are 64-bit, so a large bytesPerLine times height cannot wrap, and each row must
  // hold width pixels.
  if (bytesPerLine < width * bytesPerPixel || start + std::uint64_t(bytesPerLine) * height > Bytes.size()) {
    Error = "pixel data missing or truncated";
    return false;
  }
  // A mask's value scaled to 0..255.
  auto channel = [](std::uint32_t Value, std::uint32_t Mask) {
    int shift = 0;
    while (!((Mask >> shift) & 1)) ++shift;
    const std::uint32_t max = Mask >> shift;
    return static_cast<std::uint32_t>(((Value & Mask) >> shift) * 255 / max);
  };
  Image.Width = static_cast<int>(width);
  Image.Height = static_cast<int>(height);
  // Pixels are stored as 0x00BBGGRR, red in the low byte, whatever the source masks are.
  Image.Pixels.assign(std::size_t(width) * height, 0);
  const auto* data = reinterpret_cast<const unsigned char*>(Bytes.data()) + start;
  for (std::uint32_t y = 0; y < height; ++y) {
    const unsigned char* row = data + std::size_t(y) * bytesPerLine;
    for (std::uint32_t x = 0; x < width; ++x) {
      const unsigned char* p = row + x * bytesPerPixel;
      std::uint32_t v = 0;
      for (std::uint64_t i = 0; i < bytesPerPixel; ++i) {
        // LSBFirst (0): the first byte is the lowest.
        if (byteOrder == 0) v |= std::uint32_t(p[i]) << (8 * i);
        else v = (v << 8) | p[i];
      }
      // With red mask 0xFF0000 and v = 0x123456, red is 0x12, green 0x34 and blue 0x56, so the
      // pixel is 0x563412.
      Image.Pixels[std::size_t(y) * width + x] =
          channel(v, redMask) | (channel(v, greenMask) << 8) | (channel(v, blueMask) << 16);
    }
  }
  return true;
}

// ---- The close request -----------------------------------------------------------

bool SendCloseRequest(const std::string& Display, unsigned long Window, std::string& Error) {
  // RTLD_LOCAL keeps the library's symbols from resolving other objects' references; each function
  // is then fetched by name with dlsym.
  void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    Error = std::string("cannot load libX11: ") + dlerror();
    return false;
  }
  // Closer unloads the library on every return after this point, failures included.
  struct Closer {
    void* Lib;
    ~Closer() { dlclose(Lib); }
  } closer{lib};
  // decltype of the Xlib declarations gives each pointer the exact signature of its function.
  auto openDisplay = reinterpret_cast<decltype(&XOpenDisplay)>(dlsym(lib, "XOpenDisplay"));
  auto internAtom = reinterpret_cast<decltype(&XInternAtom)>(dlsym(lib, "XInternAtom"));
  auto sendEvent = reinterpret_cast<decltype(&XSendEvent)>(dlsym(lib, "XSendEvent"));
  auto sync = reinterpret_cast<decltype(&XSync)>(dlsym(lib, "XSync"));
  auto closeDisplay = reinterpret_cast<decltype(&XCloseDisplay)>(dlsym(lib, "XCloseDisplay"));
  if (!openDisplay || !internAtom || !sendEvent || !sync || !closeDisplay) {
    Error = "libX11 lacks a function it should have";
    return false;
  }
  ::Display* d = openDisplay(Display.c_str());
  if (!d) {
    Error = "cannot open display " + Display;
    return false;
  }
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = Window;
  // Passing False creates the atoms when the server lacks them, so both calls yield a value.
  e.xclient.message_type = internAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(internAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask, the event goes to the client that created Window.
  const int sent = sendEvent(d, Window, False, NoEventMask, &e);
  // XSync waits until the server has handled the request before the connection is closed.
  sync(d, False);
  closeDisplay(d);
  // Success means only that the event was sent; whether the program closes its window is for the
  // caller to check.
  if (!sent) {
    Error = "XSendEvent failed";
    return false;
  }
  return true;
}

std::string WindowLeakOptions() {
  // The file is found from this source file's compile-time path: two directories up, then
  // window/lsan-x11.supp, so it must be present in the source tree when the tests run.
  const std::filesystem::path supp =
      std::filesystem::path(__FILE__).parent_path().parent_path() / "window" / "lsan-x11.supp";
  // print_suppressions=0 keeps LeakSanitizer from listing the suppressions that matched.
  return "LSAN_OPTIONS=suppressions=" + supp.string() + ":print_suppressions=0";
}

}  // namespace tolvane::test
