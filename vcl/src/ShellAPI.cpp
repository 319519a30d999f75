#include <vcl/ShellAPI.h>

#include <cerrno>
#include <csignal>
#include <future>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vcl {

namespace {

// Far above any handle the message queue hands out, which count up from 1.
constexpr HWND DesktopWindow = 0xFFFFFFF0u;

bool IsOpen(const char* Operation) {
  if (!Operation) return true;
  static const char open[] = "open";
  for (int i = 0;; ++i) {
    char c = Operation[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != open[i]) return false;
    if (c == 0) return true;
  }
}

// Spaces and tabs separate arguments; double quotes group and are dropped.
void SplitParameters(const char* Parameters, std::vector<std::string>& Args) {
  std::string arg;
  bool inArg = false, quoted = false;
  for (const char* p = Parameters; *p; ++p) {
    const char c = *p;
    if (c == '"') {
      quoted = !quoted;
      inArg = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inArg) Args.push_back(arg);
      arg.clear();
      inArg = false;
    } else {
      arg += c;
      inArg = true;
    }
  }
  if (inArg) Args.push_back(arg);
}

std::intptr_t SpawnError(int Error) {
  switch (Error) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
      return SE_ERR_ACCESSDENIED;
    case ENOMEM:
    case EAGAIN:
      return SE_ERR_OOM;
    case ENOEXEC:
      return ERROR_BAD_FORMAT;
    default:
      return SE_ERR_OUTOFRESOURCES;
  }
}

// The file actions and attributes of one spawn, released on every path out.
struct TSpawnSetup {
  posix_spawn_file_actions_t Actions;
  posix_spawnattr_t Attr;
  bool HaveActions = false, HaveAttr = false;

  ~TSpawnSetup() {
    if (HaveActions) posix_spawn_file_actions_destroy(&Actions);
    if (HaveAttr) posix_spawnattr_destroy(&Attr);
  }

  // 0 or an errno value.
  int Prepare(const char* Directory) {
    if (int e = posix_spawn_file_actions_init(&Actions)) return e;
    HaveActions = true;
    if (int e = posix_spawn_file_actions_addclosefrom_np(&Actions, 3)) return e;
    if (Directory && *Directory)
      if (int e = posix_spawn_file_actions_addchdir_np(&Actions, Directory)) return e;
    if (int e = posix_spawnattr_init(&Attr)) return e;
    HaveAttr = true;
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGCHLD}) sigaddset(&defaults, sig);
    if (int e = posix_spawnattr_setsigmask(&Attr, &none)) return e;
    if (int e = posix_spawnattr_setsigdefault(&Attr, &defaults)) return e;
    return posix_spawnattr_setflags(&Attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
};

// Tests watch the requests: called with the file before anything is started.
void (*ShellObserver)(const char* File) = nullptr;

}  // namespace

namespace detail {
// Defined here and kept out of the header: a test sees each request as
// ShellExecuteA starts to carry it out (null: nobody watches).
void SetShellExecuteObserverForTesting(void (*Observer)(const char* File)) { ShellObserver = Observer; }
}  // namespace detail

HWND GetDesktopWindow() { return DesktopWindow; }

std::intptr_t ShellExecuteA(HWND, const char* Operation, const char* File, const char* Parameters,
                            const char* Directory, int) {
  if (!IsOpen(Operation)) return SE_ERR_NOASSOC;
  if (Directory && *Directory) {
    struct stat st;
    if (stat(Directory, &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  }

  if (!File) File = "";
  if (ShellObserver) ShellObserver(File);
  // xdg-open reads an argument that starts with '-' as an option; "./" keeps
  // such a name the same relative file and makes it one.
  std::vector<std::string> args{"xdg-open", File[0] == '-' ? std::string("./") + File : std::string(File)};
  if (Parameters) SplitParameters(Parameters, args);
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  TSpawnSetup setup;
  if (int e = setup.Prepare(Directory)) return SpawnError(e);

  // The reaper exists before the child does: when no thread can be had,
  // nothing is started, so no child is ever left unreaped.
  std::promise<pid_t> started;
  std::future<pid_t> child = started.get_future();
  std::thread reaper;
  try {
    reaper = std::thread([child = std::move(child)]() mutable {
      const pid_t pid = child.get();
      if (pid <= 0) return;
      int status;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    });
  } catch (const std::system_error&) {
    return SE_ERR_OOM;
  }
  reaper.detach();

  pid_t pid = 0;
  const int e = posix_spawnp(&pid, "xdg-open", &setup.Actions, &setup.Attr, argv.data(), environ);
  started.set_value(e == 0 ? pid : -1);
  return e == 0 ? SE_STARTED : SpawnError(e);
}

}  // namespace vcl
