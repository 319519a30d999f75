/*
 * Runs two external barcode readers on a PNG file and turns what they print into a TDecodeResult.
 * Run forks and execs the reader with its output going into a pipe. Lines splits that output, and
 * for ZXingReader, FieldValue, Unquoted and HexBytes pull the first symbol's fields out of its
 * key-value lines. TestTempDir and FreshTestDir give each test its own scratch directory, named
 * after gtest's currently running test.
 */
#include <gtest/gtest.h>

#include "Decoders.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

namespace tolvane::test {

namespace {

// These are absolute paths because execv does not search PATH.
constexpr const char* ZbarProgram = "/usr/bin/zbarimg";
constexpr const char* ZXingProgram = "/usr/bin/ZXingReader";

// ExitStatus stays -1 when the pipe or the fork fails, or when the child ends by a signal.
struct TRunResult {
  int ExitStatus = -1;
  std::string Output;
};

// Runs Program with Args (no shell, so file names need no quoting) and
// collects its standard output. Standard error is discarded: both readers
// print unrelated noise there (zbarimg complains about a missing D-Bus).
TRunResult Run(const char* Program, const std::vector<std::string>& Args) {
  TRunResult Result;
  int Pipe[2];
  if (pipe(Pipe) != 0) return Result;
  const pid_t Child = fork();
  if (Child < 0) {
    close(Pipe[0]);
    close(Pipe[1]);
    return Result;
  }
  // In the child, stdout goes to the pipe's write end, and both original pipe descriptors are
  // closed so that only the duplicate remains.
  if (Child == 0) {
    dup2(Pipe[1], STDOUT_FILENO);
    const int Null = open("/dev/null", O_WRONLY);
    if (Null >= 0) dup2(Null, STDERR_FILENO);
    close(Pipe[0]);
    close(Pipe[1]);
    std::vector<char*> Argv;
    Argv.push_back(const_cast<char*>(Program));
    for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    execv(Program, Argv.data());
    // execv returns only on failure. _exit skips this process's atexit handlers and stream
    // flushing, and the parent sees status 127.
    _exit(127);
  }
  // The parent must close its write end, or read would never see end-of-file.
  close(Pipe[1]);
  char Buffer[4096];
  for (;;) {
    // The loop retries reads interrupted by a signal and stops at end-of-file or any other error.
    const ssize_t N = read(Pipe[0], Buffer, sizeof Buffer);
    if (N > 0) Result.Output.append(Buffer, static_cast<std::size_t>(N));
    else if (N == 0 || errno != EINTR) break;
  }
  close(Pipe[0]);
  int Status = 0;
  // waitpid is retried after EINTR, so Status really holds the child's exit.
  while (waitpid(Child, &Status, 0) < 0 && errno == EINTR) {}
  if (WIFEXITED(Status)) Result.ExitStatus = WEXITSTATUS(Status);
  return Result;
}

// The lines of a program's output, without their newlines.
std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> Result;
  std::istringstream In(Text);
  // getline drops the newline, and text ending in a newline gives no empty last entry.
  for (std::string Line; std::getline(In, Line);) Result.push_back(Line);
  return Result;
}

// The value of a "Key:   value" line of ZXingReader, or false when Line has another key.
bool FieldValue(const std::string& Line, const std::string& Key, std::string& Value) {
  // Key "Text" matches "Text: …" but not "TextSize: …". A line shorter than the key fails the
  // compare.
  if (Line.compare(0, Key.size() + 1, Key + ":") != 0) return false;
  // For example "Bytes:  41 42" gives Value "41 42", and a key with nothing after it gives "".
  const std::size_t Start = Line.find_first_not_of(' ', Key.size() + 1);
  Value = Start == std::string::npos ? std::string() : Line.substr(Start);
  return true;
}

// "41 42 43" -> "ABC".
std::string HexBytes(const std::string& Hex) {
  std::string Bytes;
  std::istringstream In(Hex);
  for (std::string Pair; In >> Pair;)
    Bytes.push_back(static_cast<char>(std::strtoul(Pair.c_str(), nullptr, 16)));
  return Bytes;
}

// "\"ABC\"" -> "ABC": the text between the first and the last quote.
std::string Unquoted(const std::string& Quoted) {
  const std::size_t First = Quoted.find('"'), Last = Quoted.rfind('"');
  // With fewer than two quotes the input comes back unchanged.
  if (First == std::string::npos || Last <= First) return Quoted;
  return Quoted.substr(First + 1, Last - First - 1);
}

}  // namespace

TDecodeResult DecodeWithZbar(const std::string& PngFile, const std::vector<std::string>& Options) {
  std::vector<std::string> args{"--raw", "-q"};
  args.insert(args.end(), Options.begin(), Options.end());
  args.push_back(PngFile);
  const TRunResult Ran = Run(ZbarProgram, args);
  TDecodeResult Result;
  Result.Output = Ran.Output;
  Result.ExitStatus = Ran.ExitStatus;
  if (Ran.ExitStatus != 0) return Result;  // 4: no symbol found; others: could not run
  const std::vector<std::string> Found = Lines(Ran.Output);
  // Symbols counts the output lines, and Text is the first of them.
  Result.Symbols = static_cast<int>(Found.size());
  Result.Ok = !Found.empty();
  if (Result.Ok) Result.Text = Found.front();
  return Result;
}

TDecodeResult DecodeWithZXing(const std::string& PngFile) {
  const TRunResult Ran = Run(ZXingProgram, {PngFile});
  TDecodeResult Result;
  Result.Output = Ran.Output;
  Result.ExitStatus = Ran.ExitStatus;
  if (Ran.ExitStatus != 0) return Result;
  bool HaveBytes = false;
  // Only the first symbol's Bytes and Format are used. A later Text line only raises Symbols, so
  // two result blocks give Symbols 2 with the first block's text.
  for (const std::string& Line : Lines(Ran.Output)) {
    std::string Value;
    if (FieldValue(Line, "Text", Value)) {
      if (++Result.Symbols == 1) Result.Text = Unquoted(Value);
    } else if (Result.Symbols == 1 && !HaveBytes && FieldValue(Line, "Bytes", Value)) {
      // Bytes replaces the text taken from the Text line, because it holds the exact data.
      Result.Text = HexBytes(Value);
      HaveBytes = true;
    } else if (Result.Symbols == 1 && Result.Format.empty() && FieldValue(Line, "Format", Value)) {
      Result.Format = Value;
    }
  }
  // "No barcode found" has no Text line, so Ok is false even though the exit status was 0.
  Result.Ok = Result.Symbols > 0;
  return Result;
}

std::string TestTempDir() {
  namespace fs = std::filesystem;
  const char* Env = std::getenv("TOLVANE_TEST_TMP");
  // An empty variable counts as unset.
  const fs::path Dir = Env && *Env ? fs::path(Env) : fs::temp_directory_path() / "tolvane-tests";
  fs::create_directories(Dir);
  std::string S = Dir.string();
  while (S.size() > 1 && S.back() == '/') S.pop_back();
  return S;
}

std::filesystem::path FreshTestDir(const std::string& Prefix) {
  namespace fs = std::filesystem;
  // This must be called while a test is running, because current_test_info is null otherwise.
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  // "Case/3" becomes "Case_3", so the name stays one directory level.
  for (char& c : name)
    if (c == '/') c = '_';
  const fs::path dir = fs::path(TestTempDir()) / (Prefix + "-" + name);
  // The directory is removed first so files from an earlier run do not leak into this one.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

}  // namespace tolvane::test
