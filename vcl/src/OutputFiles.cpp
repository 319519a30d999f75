// The one place where output files are opened, replaced and cleaned up; the
// rules are in vcl/OutputFiles.h.

#include <vcl/OutputFiles.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include <vcl/SysUtils.h>

namespace vcl {

namespace {

// ---- Registration for the signal handler ----------------------------------------
// Fixed tables of atomic pointers: registering never allocates, and the
// handler reads them without locks. A full table only costs the clean-up of
// the temporaries past its size.

std::atomic<const char*> TempSlots[256];
std::atomic<TPendingOutput*> PendingSlots[16];

template <class T, std::size_t N>
int TakeSlot(std::atomic<T*> (&Slots)[N], T* Value) noexcept {
  for (std::size_t i = 0; i < N; ++i) {
    T* expected = nullptr;
    if (Slots[i].compare_exchange_strong(expected, Value)) return static_cast<int>(i);
  }
  return -1;
}

template <class T, std::size_t N>
void FreeSlot(std::atomic<T*> (&Slots)[N], int Slot) noexcept {
  if (Slot >= 0 && static_cast<std::size_t>(Slot) < N) Slots[Slot].store(nullptr);
}

void WriteOutPending() noexcept {
  for (auto& slot : PendingSlots) {
    const TPendingOutput* p = slot.load();
    if (!p || p->Fd < 0) continue;
    const char* data = p->Data;
    std::size_t left = p->Length;
    while (left > 0) {
      const ssize_t n = ::write(p->Fd, data, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      data += n;
      left -= static_cast<std::size_t>(n);
    }
  }
}

constexpr int CleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnCleanupSignal(int Signal) {
  const int saved = errno;
  RemoveAllTemporaries();
  WriteOutPending();
  errno = saved;
  // SA_RESETHAND has put the default action back; the signal raised here is
  // delivered when the handler returns, so the program ends by it as it
  // would have without the handler.
  raise(Signal);
}


// ---- Names ------------------------------------------------------------------------

[[noreturn]] void FailOn(const std::string& Name, const std::string& Doing, int Code) {
  throw EInOutError("Cannot " + Doing + " '" + PrintableText(Name) + "': " + SysErrorMessage(Code), Code);
}

[[noreturn]] void Refuse(const std::string& Name, const std::string& Why, int Code) {
  throw EInOutError("Cannot write '" + PrintableText(Name) + "': " + Why, Code);
}

// The descriptor a name stands for when it is one the program already holds
// (/dev/stdout, /dev/fd/3, /proc/self/fd/3), else -1. Opening such a name
// anew would start at offset 0 without the holder's append mode, and a pipe
// behind it has no name to replace.
int HeldDescriptor(const std::string& Path) {
  if (Path == "/dev/stdin") return 0;
  if (Path == "/dev/stdout") return 1;
  if (Path == "/dev/stderr") return 2;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const std::size_t n = std::strlen(prefix);
    if (Path.compare(0, n, prefix) != 0 || Path.size() == n || Path.size() > n + 9) continue;
    int fd = 0;
    for (std::size_t i = n; i < Path.size(); ++i) {
      if (Path[i] < '0' || Path[i] > '9') return -1;
      fd = fd * 10 + (Path[i] - '0');
    }
    return fcntl(fd, F_GETFD) >= 0 ? fd : -1;
  }
  return -1;
}

std::string DirectoryOf(const std::string& Path) {
  const std::size_t slash = Path.rfind('/');
  if (slash == std::string::npos) return {};
  return Path.substr(0, slash + 1);
}

// Where writing Name ends up: symbolic links in the last component are
// followed, as far as they lead (a dangling link leads to the name it
// holds). Held says whether the chain reached a held descriptor, Exists and
// St describe what is there.
struct TTarget {
  std::string Path;
  int Held = -1;
  bool Exists = false;
  struct stat St {};
};

TTarget ResolveTarget(const std::string& Name) {
  if (Name.empty()) throw EInOutError("Cannot write a file with an empty name", ENOENT);
  TTarget t;
  t.Path = Name;
  for (int hops = 0;; ++hops) {
    t.Held = HeldDescriptor(t.Path);
    if (t.Held >= 0) {
      if (fstat(t.Held, &t.St) != 0) FailOn(Name, "write", errno);
      t.Exists = true;
      return t;
    }
    if (lstat(t.Path.c_str(), &t.St) != 0) {
      if (errno != ENOENT) FailOn(Name, "write", errno);
      return t;
    }
    if (!S_ISLNK(t.St.st_mode)) {
      t.Exists = true;
      return t;
    }
    if (hops == 40) FailOn(Name, "write", ELOOP);
    char link[PATH_MAX];
    const ssize_t n = readlink(t.Path.c_str(), link, sizeof link - 1);
    if (n < 0) FailOn(Name, "write", errno);
    const std::string to(link, static_cast<std::size_t>(n));
    t.Path = to[0] == '/' ? to : DirectoryOf(t.Path) + to;
  }
}

// Refuses what is never written: folders, disks, and for a writer that needs
// a regular file anything else.
void CheckKind(const std::string& Name, const TTarget& T, TOutputFile::TNeeds Needs) {
  if (!T.Exists) return;
  const mode_t m = T.St.st_mode;
  if (S_ISDIR(m)) Refuse(Name, "it is a directory", EISDIR);
  if (S_ISBLK(m)) Refuse(Name, "it is a block device, which is never written to", EPERM);
  if (Needs == TOutputFile::nSeekable && (T.Held >= 0 || !S_ISREG(m)))
    Refuse(Name, "this format is written to a regular file, not to a FIFO, device, socket or open descriptor",
           ESPIPE);
}

// A hidden, unpredictable name beside Target: ".NAME.tmp-" and twelve
// random letters and digits.
// The random bytes come from the kernel, fetched for twenty names at a
// time: a run that writes many files makes one call for twenty of them.
std::string TemporaryName(const std::string& Target) {
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  constexpr std::size_t perName = 12;
  thread_local unsigned char pool[20 * perName];
  thread_local std::size_t used = sizeof pool;
  if (used == sizeof pool) {
    std::size_t got = 0;
    while (got < sizeof pool) {
      const ssize_t n = getrandom(pool + got, sizeof pool - got, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    used = 0;
  }
  const unsigned char* random = pool + used;
  used += perName;
  std::string name = Target.substr(DirectoryOf(Target).size());
  if (name.size() > 200) name.resize(200);   // room for the suffix within NAME_MAX
  std::string out = DirectoryOf(Target) + "." + name + ".tmp-";
  for (std::size_t i = 0; i < perName; ++i) out += alphabet[random[i] % (sizeof alphabet - 1)];
  return out;
}

// Opens an existing FIFO, character device or socket to write into it.
int OpenInPlace(const std::string& Name, const TTarget& T) {
  if (T.Held >= 0) return fcntl(T.Held, F_DUPFD_CLOEXEC, 3);
  if (S_ISSOCK(T.St.st_mode)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (T.Path.size() >= sizeof addr.sun_path) FailOn(Name, "connect to", ENAMETOOLONG);
    std::memcpy(addr.sun_path, T.Path.c_str(), T.Path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) FailOn(Name, "connect to", errno);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
      const int code = errno;
      close(fd);
      FailOn(Name, "connect to", code);
    }
    return fd;
  }
  int fd;
  do fd = open(T.Path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd;
}

bool WriteAll(int Fd, const char* P, std::size_t N) {
  while (N > 0) {
    const ssize_t n = ::write(Fd, P, N);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    P += n;
    N -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// ---- Signals held back ------------------------------------------------------------

static_assert(sizeof(sigset_t) <= sizeof(unsigned long[128 / sizeof(unsigned long)]));

THoldCleanupSignals::THoldCleanupSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : CleanupSignals) sigaddset(&set, s);
  pthread_sigmask(SIG_BLOCK, &set, reinterpret_cast<sigset_t*>(FOld));
}

THoldCleanupSignals::~THoldCleanupSignals() { pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(FOld), nullptr); }

// ---- TOutputFile ------------------------------------------------------------------

TOutputFile::TOutputFile(const std::string& Name, TNeeds Needs) : FName(Name) {
  const TTarget t = ResolveTarget(Name);
  CheckKind(Name, t, Needs);
  FTarget = t.Path;
  if (t.Exists && (t.Held >= 0 || !S_ISREG(t.St.st_mode))) {
    FInPlace = true;
    if (Needs == nStreamLater) {
      FOpenLater = true;
      return;
    }
    FFd = OpenInPlace(Name, t);
    if (FFd < 0) FailOn(Name, "open", errno);
    return;
  }
  // The temporary is registered before it is created, so that a signal at
  // any moment finds it (removing a name not made yet does nothing; the
  // name is random, so it is nobody else's).
  for (int attempt = 0; FFd < 0; ++attempt) {
    FTemp = TemporaryName(FTarget);
    FSlot = TakeSlot(TempSlots, FTemp.c_str());
    FFd = open(FTemp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (FFd >= 0) break;
    const int code = errno;
    FreeSlot(TempSlots, FSlot);
    FSlot = -1;
    if (code != EEXIST || attempt == 100) {
      FTemp.clear();
      FailOn(Name, "create", code);
    }
  }
  if (t.Exists) {
    // The new file takes the place of the old one: it keeps its owner (when
    // we may give it) and then its permission bits, which chown may clear.
    if (geteuid() == 0 && (t.St.st_uid != geteuid() || t.St.st_gid != getegid()))
      static_cast<void>(fchown(FFd, t.St.st_uid, t.St.st_gid));
    static_cast<void>(fchmod(FFd, t.St.st_mode & 07777));
  }
}

TOutputFile::~TOutputFile() {
  if (FFd >= 0) close(FFd);
  FreeSlot(TempSlots, FSlot);
  if (!FTemp.empty() && !FDone) unlink(FTemp.c_str());
}

void TOutputFile::Write(const void* Data, std::size_t Size) {
  if (FOpenLater) {
    // Still a FIFO, device, socket or held descriptor: never a regular file
    // that appeared under the name meanwhile, which would be written over
    // in place.
    FOpenLater = false;
    const TTarget t = ResolveTarget(FName);
    if (!t.Exists || (t.Held < 0 && S_ISREG(t.St.st_mode))) Fail("write", ESTALE);
    FFd = OpenInPlace(FName, t);
    if (FFd < 0) Fail("open", errno);
  }
  if (FFd < 0) Fail("write", EBADF);
  if (!WriteAll(FFd, static_cast<const char*>(Data), Size)) Fail("write", errno);
}

void TOutputFile::CloseFile() {
  if (FFd < 0) return;
  const int fd = FFd;
  FFd = -1;
  if (close(fd) != 0 && errno != EINTR) Fail("write", errno);
}

void TOutputFile::MoveIntoPlace() {
  CloseFile();
  if (FDone) return;
  if (!FTemp.empty() && rename(FTemp.c_str(), FTarget.c_str()) != 0) Fail("replace", errno);
  FDone = true;
  FreeSlot(TempSlots, FSlot);
  FSlot = -1;
}

void TOutputFile::Commit() { MoveIntoPlace(); }

void TOutputFile::Fail(const char* Doing, int Code) const { FailOn(FName, Doing, Code); }

bool IsStreamOutput(const std::string& Name) {
  try {
    const TTarget t = ResolveTarget(Name);
    if (!t.Exists) return false;
    const mode_t m = t.St.st_mode;
    return t.Held >= 0 || S_ISFIFO(m) || S_ISCHR(m) || S_ISSOCK(m);
  } catch (const EInOutError&) {
    return false;   // the write itself reports what is wrong with the name
  }
}

void WriteOutputFile(const std::string& Name, const void* Data, std::size_t Size) {
  TOutputFile file(Name);
  file.Write(Data, Size);
  file.Commit();
}

int OpenOutputInPlace(const std::string& Name) {
  const TTarget t = ResolveTarget(Name);
  CheckKind(Name, t, TOutputFile::nStream);
  int fd;
  if (t.Exists && (t.Held >= 0 || !S_ISREG(t.St.st_mode))) {
    fd = OpenInPlace(Name, t);
  } else {
    do fd = open(t.Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
  }
  if (fd < 0) FailOn(Name, "create", errno);
  return fd;
}

// ---- Signals ----------------------------------------------------------------------

void RemoveTemporariesOnSignals() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  for (int s : CleanupSignals) {
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) != 0) continue;
    // A signal the program was told to ignore (nohup) stays ignored, and a
    // handler of the program's own stays its own.
    if (old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) continue;
    struct sigaction sa {};
    sa.sa_handler = OnCleanupSignal;
    sigemptyset(&sa.sa_mask);
    for (int other : CleanupSignals) sigaddset(&sa.sa_mask, other);
    sa.sa_flags = SA_RESETHAND;
    sigaction(s, &sa, nullptr);
  }
}

void RemoveAllTemporaries() noexcept {
  for (auto& slot : TempSlots)
    if (const char* path = slot.load()) unlink(path);
}

int RegisterPendingOutput(TPendingOutput* Pending) noexcept { return TakeSlot(PendingSlots, Pending); }

void UnregisterPendingOutput(int Slot) noexcept { FreeSlot(PendingSlots, Slot); }

// ---- Bounded input ----------------------------------------------------------------

std::string ReadInputFile(const std::string& Name, std::uint64_t Limit, const std::string& What) {
  const std::string shown = "'" + PrintableText(Name) + "'";
  auto tooLarge = [&]() -> EInOutError {
    const std::string limit = Limit % (1u << 20) == 0 ? std::to_string(Limit >> 20) + " MiB"
                                                       : std::to_string(Limit) + " bytes";
    return EInOutError("The " + What + " " + shown + " is larger than " + limit + ", the most that is read", EFBIG);
  };
  int fd;
  do fd = open(Name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) throw EInOutError("Cannot read " + What + " " + shown + ": " + SysErrorMessage(errno), errno);
  struct TClose {
    int Fd;
    ~TClose() { close(Fd); }
  } closer{fd};
  struct stat st {};
  if (fstat(fd, &st) != 0) throw EInOutError("Cannot read " + What + " " + shown + ": " + SysErrorMessage(errno), errno);
  if (S_ISDIR(st.st_mode))
    throw EInOutError("Cannot read " + What + " " + shown + ": it is a directory, not a file", EISDIR);
  if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > Limit) throw tooLarge();
  std::string out;
  if (S_ISREG(st.st_mode)) out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EInOutError("Cannot read " + What + " " + shown + ": " + SysErrorMessage(errno), errno);
    if (n == 0) return out;
    if (out.size() + static_cast<std::size_t>(n) > Limit) throw tooLarge();
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace vcl
