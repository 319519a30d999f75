// Runs our programs (the tolvane command, the design host) as separate
// processes for the end-to-end tests.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::test {

struct CliResult {
  int Status = -1;   // exit status; 128 + the signal when killed
  std::string Out, Err;
};

// The whole file; empty when it cannot be read.
std::string Slurp(const std::filesystem::path& P);

// Runs `Program Args...` in Cwd with Stdin as its standard input; standard
// output and error are captured through the files cli.in, cli.out and cli.err
// in Cwd. timeout(1) stops the program after 120 s should it ever hang.
CliResult RunChild(const std::string& Program, const std::vector<std::string>& Args,
                   const std::filesystem::path& Cwd, const std::string& Stdin = {});

// Runs `tolvane Args...` in Cwd with Stdin as its standard input; standard
// output and error are captured through the files cli.in, cli.out and cli.err
// in Cwd. timeout(1) stops the command after 120 s should it ever hang.
CliResult RunCli(const std::vector<std::string>& Args, const std::filesystem::path& Cwd,
                 const std::string& Stdin = {});

// How RunCliWith runs the command, beyond its arguments.
struct RunOptions {
  std::string Stdin;
  // A file for standard output instead of the capture (CliResult::Out is
  // then empty); a node the test made that fails every write, say.
  std::string StdoutTo;
  // When the tests run as root: run the command as the user nobody (through
  // setpriv), so that file permissions apply to it. Anyone else runs it as
  // themselves. The files the command reads must be readable for nobody.
  bool Unprivileged = false;
};
CliResult RunCliWith(const std::vector<std::string>& Args, const std::filesystem::path& Cwd,
                     const RunOptions& Options);

// Width and height from a PNG file's header chunk; {-1, -1} when Bytes is
// not a PNG file.
std::pair<int, int> PngSize(const std::string& Bytes);

}  // namespace tolvane::test
