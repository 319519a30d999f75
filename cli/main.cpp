// The tolvane command: renders barcodes with the package's components.
//
//   tolvane                      one sample of every symbology into ./tolvane-samples
//   tolvane samples [--dir DIR]  the same, into DIR
//   tolvane barcode [options] --output FILE TEXT
//   tolvane barcode [options] --batch [--input FILE] --output PATTERN
//   tolvane barcode [options] --database DB --sql QUERY --field NAME --output PATTERN
//   tolvane barcode [options] ... --sheet LAYOUT --output FILE.pdf
//   tolvane sheets
//   tolvane wedge --port NAME [settings]
//   tolvane export --database DB --sql QUERY --output NAME [options]
//   tolvane preview [options] TEXT
//   tolvane demo [--port NAME] [--link URL]
//
// Exit status: 0 on success, 1 when something failed on the way, 2 for a
// command line that cannot be run; preview and demo add their own.

#include <cerrno>
#include <iostream>
#include <string>
#include <string_view>

#include <unistd.h>

#include <CLI/CLI.hpp>

#include <vcl/OutputFiles.h>

#include "Cli.h"

namespace {

using namespace tolvane;
using cli::UsageError;

constexpr const char* TopUsage =
    "usage: tolvane [COMMAND] [options]\n"
    "       tolvane COMMAND --help";

constexpr const char* TopNotes =
    "With no COMMAND, tolvane writes one sample of every symbology and the\n"
    "sample database into ./tolvane-samples (as tolvane samples does).\n"
    "Exit status: 0 on success, 1 when something failed on the way, 2 for a\n"
    "command line that cannot be run.";

std::string VersionText() {
  return std::string("tolvane ") + TOLVANE_VERSION_STRING + " (class library " + std::to_string(TVCL_VERSION) + ")";
}

// CLI11's own parse errors, in our one-line form. A missing value is the
// one worth rewording; the rest read well as they are.
std::string ParseErrorText(const CLI::ParseError& E) {
  // CLI11 words a missing value "--dir: 1 required TEXT missing".
  const std::string text = E.what();
  const std::size_t colon = text.find(": ");
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&E) && colon != std::string::npos && text.ends_with(" missing"))
    return text.substr(0, colon) + " needs a value";
  return text;
}

// Arguments CLI11 left over: an unknown option, a stray word or a command
// that does not exist. CLI11 keeps the "--" that ends the options among
// them; it is no mistake.
void RefuseExtras(const CLI::App& Cmd, bool TopLevel) {
  for (const std::string& a : Cmd.remaining()) {
    if (a == "--") continue;
    const std::string shown = "'" + vcl::PrintableText(a) + "'";
    if (TopLevel)
      throw UsageError{(a.size() > 1 && a[0] == '-' ? "unknown option " : "unknown command ") + shown +
                       " (try tolvane --help)"};
    const std::string& name = Cmd.get_name();
    throw UsageError{"unknown " + name + " argument " + shown + " (try tolvane " + name + " --help)"};
  }
}

int Run(int Argc, char** Argv) {
  CLI::App top("tolvane renders barcodes with the Tolvane components, reads a barcode scanner on\n"
               "a serial port, and exports database queries",
               "tolvane");
  // A repeated option takes its last value, so that a later one overrides
  // an earlier one (from an alias or a script, say).
  top.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)->group("options");
  top.set_help_flag("-h,--help", "show this help and exit");
  top.set_version_flag("-V,--version", VersionText(), "show the version and exit");
  top.allow_extras();
  top.require_subcommand(0, 1);
  cli::SetHelp(top, TopUsage, TopNotes, 16);

  const cli::TCommand commands[] = {
      cli::AddSamplesCommand(top), cli::AddBarcodeCommand(top), cli::AddWedgeCommand(top),
      cli::AddExportCommand(top),  cli::AddPreviewCommand(top), cli::AddDemoCommand(top),
      cli::AddSheetsCommand(top),
  };
  for (const cli::TCommand& c : commands) c.App->group("commands");
  try {
    top.parse(Argc, Argv);
  } catch (const CLI::CallForHelp&) {
    cli::WriteStdout(top.help());  // the help of the command given, or the overview
    return 0;
  } catch (const CLI::CallForVersion& e) {
    cli::WriteStdout(std::string(e.what()) + "\n");
    return 0;
  } catch (const CLI::ParseError& e) {
    throw UsageError{ParseErrorText(e)};
  }
  RefuseExtras(top, true);
  for (const cli::TCommand& c : commands) {
    if (!c.App->parsed()) continue;
    RefuseExtras(*c.App, false);
    return c.Run();
  }
  return cli::RunSamples(cli::DefaultSamplesDir);
}

}  // namespace

namespace tolvane::cli {

void Report(const std::string& Message) {
  std::cerr << "tolvane: " << vcl::PrintableText(Message, MaxMessageBytes) << "\n";
}

void WriteStdout(std::string_view Text) {
  while (!Text.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, Text.data(), Text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw vcl::EInOutError("cannot write to standard output: " + vcl::SysErrorMessage(errno), errno);
    Text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace tolvane::cli

int main(int argc, char** argv) {
  vcl::RemoveTemporariesOnSignals();
  std::ios::sync_with_stdio(false);
  try {
    return Run(argc, argv);
  } catch (const UsageError& e) {
    tolvane::cli::Report(e.Message);
    return 2;
  } catch (const std::exception& e) {
    tolvane::cli::Report(e.what());
    return 1;
  }
}
