/*
 * Runs programs as child processes through posix_spawnp under timeout(1), with standard input,
 * output and error connected to files in the working directory, then reads those files back into a
 * CliResult. RunCli goes through RunChild and RunCliWith goes straight to Spawn; all of them share
 * the cli.in, cli.out and cli.err files in Cwd, which each run rewrites. PngSize reads a PNG's
 * dimensions from its first bytes, separately from the runs.
 */
#include "CliRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>

extern char** environ;

namespace tolvane::test {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& P) {
  // Binary mode keeps the bytes unchanged, so PNG and table files come back exactly as written.
  std::ifstream in(P, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

namespace {

CliResult Spawn(std::vector<std::string> Argv, const fs::path& Cwd, const std::string& Stdin,
                const std::string& StdoutTo) {
  // The capture files sit in Cwd, so every call overwrites the previous run's files there.
  const fs::path in = Cwd / "cli.in", out = Cwd / "cli.out", err = Cwd / "cli.err";
  // The temporary stream is closed and flushed at the end of this statement, before the child
  // opens the file as descriptor 0.
  std::ofstream(in, std::ios::binary) << Stdin;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
  // StdoutTo is opened without O_CREAT or O_TRUNC, so that file must already exist.
  if (StdoutTo.empty()) posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  else posix_spawn_file_actions_addopen(&fa, 1, StdoutTo.c_str(), O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in order, so the chdir comes after the opens and relative paths above still
  // resolve against this process's directory.
  posix_spawn_file_actions_addchdir_np(&fa, Cwd.c_str());
  // For example {"tolvane", "x"} becomes {"timeout", "120", "tolvane", "x"}.
  Argv.insert(Argv.begin(), {"timeout", "120"});
  std::vector<char*> argv;
  // These pointers point into Argv's strings, which must stay alive until the spawn returns.
  for (std::string& a : Argv) argv.push_back(a.data());
  argv.push_back(nullptr);
  CliResult r;
  pid_t pid;
  // When the spawn fails, Status stays -1 and Out and Err are read from whatever files are already
  // there.
  if (posix_spawnp(&pid, "timeout", &fa, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by signal 9 gives 128 + 9 = 137.
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&fa);
  r.Out = StdoutTo.empty() ? Slurp(out) : "";
  r.Err = Slurp(err);
  return r;
}

}  // namespace

CliResult RunChild(const std::string& Program, const std::vector<std::string>& Args, const fs::path& Cwd,
                   const std::string& Stdin) {
  std::vector<std::string> argv{Program};
  argv.insert(argv.end(), Args.begin(), Args.end());
  return Spawn(argv, Cwd, Stdin, {});
}

CliResult RunCli(const std::vector<std::string>& Args, const fs::path& Cwd, const std::string& Stdin) {
  return RunChild(TOLVANE_CLI, Args, Cwd, Stdin);
}

CliResult RunCliWith(const std::vector<std::string>& Args, const fs::path& Cwd, const RunOptions& Options) {
  std::vector<std::string> argv;
  // setpriv is added only when running as root, and it then starts the command as the user nobody.
  if (Options.Unprivileged && geteuid() == 0) argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  argv.push_back(TOLVANE_CLI);
  argv.insert(argv.end(), Args.begin(), Args.end());
  return Spawn(argv, Cwd, Options.Stdin, Options.StdoutTo);
}

// The 8-byte signature and the 8-byte chunk header come first, so the width is at bytes 16–19 and
// the height at bytes 20–23. For example 00 00 02 80 at offset 16 gives a width of 640.
std::pair<int, int> PngSize(const std::string& Bytes) {
  // Each byte is cast to uint8_t before shifting, so bytes of 0x80 and above do not sign-extend.
  auto be32 = [&](std::size_t at) {
    return (std::uint8_t(Bytes[at]) << 24) | (std::uint8_t(Bytes[at + 1]) << 16) |
           (std::uint8_t(Bytes[at + 2]) << 8) | std::uint8_t(Bytes[at + 3]);
  };
  if (Bytes.size() < 24 || Bytes.compare(1, 3, "PNG") != 0) return {-1, -1};
  return {be32(16), be32(20)};
}

}  // namespace tolvane::test
