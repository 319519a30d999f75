// tolvane export: a query's rows into a text, dBASE or Paradox file through
// the dataset exporter.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <CLI/CLI.hpp>

#include <vcl/OutputFiles.h>

#include "Cli.h"
#include "DBExportQry.h"

namespace tolvane::cli {

namespace {

constexpr const char* Usage =
    "usage: tolvane export --database DB --sql QUERY --output NAME [--type TYPE]\n"
    "                      [--delimiter WORD] [--quote WORD] [--no-header]";

constexpr const char* Notes =
    "QUERY runs read-only on DB, an SQLite database file or a PostgreSQL URI\n"
    "(postgresql://[user@]host[:port]/dbname[?params]; the PG* environment\n"
    "variables and ~/.pgpass apply); its rows go to NAME, with the type's\n"
    "extension appended unless NAME ends in it already. The name of the file\n"
    "written is printed. A pipe or device (/dev/stdout, a FIFO) is written as\n"
    "named, text only, and nothing is printed. QUERY is one statement.\n"
    "Exit status: 0 when the file was written, 1 on an error, 2 for a command line\n"
    "that cannot be run.";

// Defaults match the help text: dBASE, comma, double quotes and a header line; an option given on
// the command line replaces them through its callback.
struct ExportRequest {
  std::string Database, Sql, Output;
  vcl::TTableType Type = vcl::ttDBase;
  TDelimiter Delimiter = deCOMMA;
  TQuoteChar Quote = qcDOUBLEQUOTE;
  bool Header = true;
};

// A missing required option throws UsageError, which main turns into exit status 2 before any
// database is touched.
int RunExport(const ExportRequest& R) {
  if (R.Database.empty()) throw UsageError{"export needs --database DB"};
  if (R.Sql.empty()) throw UsageError{"export needs --sql QUERY"};
  if (R.Output.empty()) throw UsageError{"export needs --output NAME"};
  // The name of the file written is printed; a pipe or device (standard
  // output, say) is written as named, and its name would only mix with the data.
  const bool stream = vcl::IsStreamOutput(R.Output);
  // The returned name is the one the exporter used, so for a plain file it may carry the appended
  // extension (orders becomes orders.dbf) and differ from R.Output.
  const std::string written = ExportQuery(R.Database, R.Sql, R.Output, R.Type, R.Delimiter, R.Quote, R.Header);
  if (!stream) WriteStdout(written + "\n");
  return 0;
}

// Rows and rows per second on a terminal's standard error, as the export
// walks the query.
class TProgress {
public:
  // Progress is shown only when standard error is a terminal; otherwise the data source is never
  // bound and no callback is set, so a redirected run prints nothing.
  explicit TProgress(vcl::TDataSet& Query) : FSource(nullptr), FShow(isatty(STDERR_FILENO) == 1) {
    if (!FShow) return;
    FSource.SetDataSet(&Query);
    FSource.OnDataChange = [this](vcl::TObject*, vcl::TField* Field) {
      // A null Field marks a move to another record rather than an edit of one field, so each
      // fetched row counts once; events while the dataset is inactive are ignored.
      if (Field || FSource.State() == vcl::dsInactive) return;
      const auto now = Clock::now();
      ++FRows;
      // Rows are counted on every event but the line is redrawn at most every 250 ms; FLast starts
      // at construction, so nothing appears during the first quarter second.
      if (now - FLast < std::chrono::milliseconds(250)) return;
      FLast = now;
      const double s = std::chrono::duration<double>(now - FStart).count();
      // The carriage return rewrites the same line in place; 5000 rows after 2 seconds would show
      // 2500 rows/s.
      std::fprintf(stderr, "\r  %ld rows, %.0f rows/s ", FRows, s > 0 ? static_cast<double>(FRows) / s : 0.0);
      FShown = true;
    };
  }
  ~TProgress() {
    // The carriage return and erase-to-end-of-line escape wipe the counter line, and only when one
    // was drawn.
    if (FShown) std::fputs("\r\033[K", stderr);
  }

private:
  using Clock = std::chrono::steady_clock;
  vcl::TDataSource FSource;
  bool FShow;
  bool FShown = false;
  long FRows = 0;
  // Both clocks start when the object is built, after the query is opened, so the rate leaves out
  // the time the query took to open.
  Clock::time_point FStart = Clock::now(), FLast = Clock::now();
};

}  // namespace

// The request lives in a shared pointer that the option callbacks and the run closure each hold,
// so it outlives this function.
TCommand AddExportCommand(CLI::App& Top) {
  auto r = std::make_shared<ExportRequest>();
  CLI::App* cmd = Top.add_subcommand("export", "Export a query's rows to a text, dBASE or Paradox file");
  SetHelp(*cmd, Usage, Notes);
  AddText(*cmd, "--database", "DB", r->Database, "the SQLite database file or postgresql:// URI to query");
  AddText(*cmd, "--sql", "QUERY", r->Sql, "the query whose rows are exported");
  AddText(*cmd, "-o,--output", "NAME", r->Output, "the file to write");
  AddValue(*cmd, "-t,--type", "TYPE",
           "dbase (default, .dbf), paradox (.pdx), text (.txt),\nfoxpro (.dbf) or default (.dbf)",
           [r](const std::string& Option, const std::string& Value) {
             r->Type = ParseWord<vcl::TTableType>(Option, Value,
                                                  {{"dbase", vcl::ttDBase}, {"paradox", vcl::ttParadox},
                                                   {"text", vcl::ttASCII}, {"foxpro", vcl::ttFoxPro},
                                                   {"default", vcl::ttDefault}});
           });
  AddValue(*cmd, "--delimiter", "WORD",
           "text only: comma (default), tab, space, tilde, bar, or\nnone (columns padded to their display width)",
           [r](const std::string& Option, const std::string& Value) {
             r->Delimiter = ParseWord<TDelimiter>(Option, Value,
                                                  {{"comma", deCOMMA}, {"tab", deTAB}, {"space", deSPACE},
                                                   {"tilde", deTILDE}, {"bar", deBAR}, {"none", deNONE}});
           });
  AddValue(*cmd, "--quote", "WORD", "text only: double (default), single or none",
           [r](const std::string& Option, const std::string& Value) {
             r->Quote = ParseWord<TQuoteChar>(Option, Value,
                                              {{"double", qcDOUBLEQUOTE}, {"single", qcSINGEQUOTE}, {"none", qcNONE}});
           });
  // The header is on by default; only this flag turns it off.
  cmd->add_flag_callback("--no-header", [r] { r->Header = false; }, "text only: leave out the line of column names");
  return {cmd, [r] { return RunExport(*r); }};
}

// The query is opened before the exporter is bound to it, and stays open until both go out of
// scope at the end of this function.
std::string ExportQuery(const std::string& Database, const std::string& Sql, const std::string& Output,
                        vcl::TTableType Type, TDelimiter Delimiter, TQuoteChar Quote, bool Header) {
  vcl::TQuery query(nullptr);
  query.SetDatabaseName(Database);
  query.SetSQL(Sql);
  query.Open();
  TDBExportQry exporter(nullptr);
  exporter.SetDataSet(&query);
  exporter.SetExportType(Type);
  exporter.SetDelimiter(Delimiter);
  exporter.SetQuoteChar(Quote);
  exporter.SetSaveColumnNames(Header);
  {
    // The progress object lives in its own block so that its destructor clears the counter line
    // before RunExport prints the file name.
    TProgress progress(query);
    // A pipe, a device or standard output is written under its own name:
    // the type's extension would make a new file beside it.
    if (vcl::IsStreamOutput(Output)) {
      exporter.SetFileName(Output);
      exporter.Execute();
    } else {
      exporter.SaveToFile(Output);
    }
  }
  return exporter.GetFileName();
}

}  // namespace tolvane::cli
