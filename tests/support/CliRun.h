// Runs the tolvane command as a separate process for the command-line tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tolvane::test {

struct CliResult {
  int Status = -1;   // exit status; 128 + the signal when killed
  std::string Out, Err;
};

// The whole file; empty when it cannot be read.
std::string Slurp(const std::filesystem::path& P);

// Runs `tolvane Args...` in Cwd with Stdin as its standard input; standard
// output and error are captured through the files cli.in, cli.out and cli.err
// in Cwd. timeout(1) stops the command after 120 s should it ever hang.
CliResult RunCli(const std::vector<std::string>& Args, const std::filesystem::path& Cwd,
                 const std::string& Stdin = {});

}  // namespace tolvane::test
