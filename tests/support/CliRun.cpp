#include "CliRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace tolvane::test {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& P) {
  std::ifstream in(P, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

CliResult RunCli(const std::vector<std::string>& Args, const fs::path& Cwd, const std::string& Stdin) {
  const fs::path in = Cwd / "cli.in", out = Cwd / "cli.out", err = Cwd / "cli.err";
  std::ofstream(in, std::ios::binary) << Stdin;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&fa, Cwd.c_str());
  std::vector<char*> argv{const_cast<char*>("timeout"), const_cast<char*>("120"), const_cast<char*>(TOLVANE_CLI)};
  for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  CliResult r;
  pid_t pid;
  if (posix_spawnp(&pid, "timeout", &fa, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&fa);
  r.Out = Slurp(out);
  r.Err = Slurp(err);
  return r;
}

}  // namespace tolvane::test
