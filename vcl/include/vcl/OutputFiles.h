// How every file the class library and the programs built on it write
// reaches the disk. One set of rules, in one place:
//
// - A regular file (or a name that does not exist yet) is replaced whole or
//   not at all: the new content goes to a temporary beside it, created
//   exclusively under an unpredictable hidden name (".NAME.tmp-XXXXXXXXXXXX",
//   O_CREAT|O_EXCL|O_NOFOLLOW), and is renamed over the name at the end. A
//   replaced file keeps its permission bits (and, for root, its owner).
// - A symbolic link is followed: the file it points to is written (created,
//   when the link dangles), and the link stays a link. The temporary goes in
//   the target's folder, so the rename never crosses file systems.
// - A FIFO, a character device or a Unix socket is written in place, never
//   replaced: so "/dev/stdout", "/dev/null" and process substitution
//   ("/dev/fd/N") work. "/dev/stdin|stdout|stderr", "/dev/fd/N" and
//   "/proc/self/fd/N" write to the descriptor the program already holds,
//   with its own position and append mode. Writers whose format needs to
//   seek or needs several files refuse such names with a clear error.
// - Directories and block devices are refused.
// - While a temporary exists it is registered, so that a SIGINT, SIGTERM or
//   SIGHUP (once RemoveTemporariesOnSignals is installed) removes it before
//   the program ends: an interrupted run leaves the old file whole and no
//   temporary behind.
//
// Every failure raises EInOutError naming the file as given and the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vcl {

class TOutputFile {
public:
  enum TNeeds {
    nStream,       // written front to back in one pass: may go to a FIFO, device or socket
    nStreamLater,  // as nStream, but a FIFO, device or socket is opened at the first Write
    nSeekable,     // seeks, or belongs with other files: needs a regular file
  };
  // Opens Name for writing by the rules above.
  explicit TOutputFile(const std::string& Name, TNeeds Needs = nStream);
  // Removes the temporary unless Commit moved it into place.
  ~TOutputFile();
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  int Fd() const { return FFd; }
  // True when the output is written in place (FIFO, device, socket, held descriptor).
  bool InPlace() const { return FInPlace; }
  const std::string& Name() const { return FName; }

  // Writes all of Data, retrying short writes and EINTR.
  void Write(const void* Data, std::size_t Size);
  void Write(std::string_view Text) { Write(Text.data(), Text.size()); }
  // Closes the file, reporting a failed close; then renames the temporary
  // over the final name (in place: nothing more to do).
  void Commit();
  // Closes and commits only the descriptor (for a caller that moves several
  // files into place together): CloseFile, then MoveIntoPlace.
  void CloseFile();
  void MoveIntoPlace();

  [[noreturn]] void Fail(const char* Doing, int Code) const;

private:
  std::string FName;     // as given, for messages
  std::string FTarget;   // the name written at the end (links followed)
  std::string FTemp;     // the temporary; empty when writing in place
  int FFd = -1;
  bool FInPlace = false;
  bool FOwnsFd = true;
  bool FDone = false;
  bool FOpenLater = false;   // in place, to be opened at the first Write
  int FSlot = -1;        // registration for removal on a signal
};

// Holds SIGINT, SIGTERM and SIGHUP back for its lifetime (they are delivered
// when it ends), for steps that must not be cut in two.
class THoldCleanupSignals {
public:
  THoldCleanupSignals();
  ~THoldCleanupSignals();
  THoldCleanupSignals(const THoldCleanupSignals&) = delete;
  THoldCleanupSignals& operator=(const THoldCleanupSignals&) = delete;

private:
  unsigned long FOld[128 / sizeof(unsigned long)];   // the signal mask before, a sigset_t
};

// True when Name (links followed) is written in place rather than replaced:
// an existing FIFO, character device or socket, or a held descriptor's name.
// Callers that add an extension to a name, or pick a format by it, leave
// such a name as it is.
bool IsStreamOutput(const std::string& Name);

// Writes Size bytes at Data to Name as one TOutputFile.
void WriteOutputFile(const std::string& Name, const void* Data, std::size_t Size);

// Opens Name for writing front to back in place, the way a text file is
// rewritten: a regular file is truncated (symbolic links followed), a FIFO,
// device or socket is opened as it is, a held descriptor is duplicated.
// Directories and block devices are refused. Returns a descriptor the caller
// closes; EInOutError otherwise.
int OpenOutputInPlace(const std::string& Name);

// Installs handlers for SIGINT, SIGTERM and SIGHUP (those not ignored) that
// remove every registered temporary, write out what in-place writers have
// registered (RegisterPendingOutput), and end the program by the same
// signal. Idempotent. Programs call it once at start.
void RemoveTemporariesOnSignals();
// Removes every registered temporary now. Safe in a signal handler.
void RemoveAllTemporaries() noexcept;

// A buffer of complete output that a signal handler writes to Fd before the
// program ends, so that an interrupted writer keeps what it had written so far.
// Data must stay valid and Length must hold only complete output while it is
// registered. Returns a slot for UnregisterPendingOutput, or -1 when full.
struct TPendingOutput {
  int Fd = -1;
  const char* Data = nullptr;
  volatile std::size_t Length = 0;
};
int RegisterPendingOutput(TPendingOutput* Pending) noexcept;
void UnregisterPendingOutput(int Slot) noexcept;

// Reads the whole of Name, at most Limit bytes: a larger input is an
// EInOutError naming What, Name and the limit, found without reading it all.
// A directory is refused by name.
std::string ReadInputFile(const std::string& Name, std::uint64_t Limit, const std::string& What);

}  // namespace vcl
