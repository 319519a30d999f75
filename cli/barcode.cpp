// tolvane barcode: one text, one text per input line, or one per record of a
// query (labels.cpp), each drawn by a bitmap barcode component and written as
// PNG, BMP or SVG.

#include <cerrno>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "Cli.h"
#include "OrderedWork.h"

namespace tolvane::cli {

namespace {

constexpr const char* Usage =
    "usage: tolvane barcode [options] --output FILE TEXT\n"
    "       tolvane barcode [options] --batch [--input FILE] --output PATTERN\n"
    "       tolvane barcode [options] --database DB --sql QUERY --field NAME\n"
    "                       --output PATTERN";

constexpr const char* Notes =
    "TEXT is filtered for the symbology first (Code 39 upper-cases, characters a\n"
    "symbology cannot carry are dropped); a TEXT that starts with '-' goes after --.\n"
    "FILE is written as PNG, BMP, SVG, PDF or EPS by its extension (PDF and EPS\n"
    "at physical size: --module is a module's width); - writes PNG to standard\n"
    "output. A symbol whose bitmap would have more than 67108864 pixels, or a PNG\n"
    "more than 1000000 pixels a side, is refused by its size.\n"
    "\n"
    "--batch: one TEXT per line of standard input (or --input FILE), one file per\n"
    "line; each run of # in PATTERN becomes the line number, zero-padded to the\n"
    "run's length (out-####.png). A line longer than 65536 bytes, one that filters\n"
    "to nothing or one whose symbol is too big is reported and skipped.\n"
    "\n"
    "--sheet: the symbols go onto the labels of a sheet (or one label a page), into\n"
    "one PDF named by --output, centred, row by row; a symbol that does not fit its\n"
    "label at --module is reported and skipped. LAYOUT is a name that tolvane\n"
    "sheets lists, a label size for one label a page (50x25mm, 4x6in), or\n"
    "PAGE/COLUMNSxROWS/LABEL[/LEFTxTOP[/ACROSSxDOWN]], such as\n"
    "a4/3x7/63.5x38.1mm/7.21x15.15mm/2.54x0mm (PAGE: a4, a5, letter, legal or a\n"
    "size; without margins the labels are centred on the page).\n"
    "\n"
    "--database: one file per record of QUERY on DB (an SQLite database file or a\n"
    "postgresql://[user@]host[:port]/dbname[?params] URI, run read-only), encoding\n"
    "field NAME; in PATTERN each run of # becomes the record number as for --batch,\n"
    "and {FIELD} the value of any field of the query with '/', '\\', control\n"
    "characters and leading '.' or '-' as '_', cut to 100 bytes, empty as '_'\n"
    "(labels/{sku}-###.png). A record that filters to nothing, whose symbol is too\n"
    "big, or whose file name an earlier record took, is reported and skipped.\n"
    "\n"
    "Exit status: 0 when everything was written; 1 when a line or record was\n"
    "skipped, or on an error; 2 for a command line that cannot be run.";

// The longest batch line read: a text longer than this is no barcode, and a
// file without line ends must not be read into memory whole.
constexpr std::size_t MaxBatchLineBytes = 64 * 1024;

struct BarcodeRequest : BarcodeOptions {
  std::string Output;
  std::vector<std::string> Texts;
  bool Batch = false;
  std::string Input;                 // batch input file; empty for standard input
  std::string Database, Sql, Field;  // a label run over a query
  SheetOptions Sheet;
};

// The sheet a request asks for; every sheet option without --sheet, and an
// output that is not a PDF, are usage errors.
std::optional<SheetLayout> SheetOf(const BarcodeRequest& R) {
  const SheetOptions& s = R.Sheet;
  if (s.Layout.empty()) {
    if (s.Copies != 1) throw UsageError{"--copies goes with --sheet"};
    if (s.First != 1) throw UsageError{"--first goes with --sheet"};
    if (s.Outline) throw UsageError{"--outline goes with --sheet"};
    if (!s.Caption.empty()) throw UsageError{"--caption goes with --sheet"};
    return std::nullopt;
  }
  if (OutputKindOf(R.Output) != OutputKind::Pdf)
    throw UsageError{"--sheet writes one PDF: --output must end in .pdf, not '" + vcl::PrintableText(R.Output) + "'"};
  SheetLayout layout = ParseSheet(s.Layout);
  const long perPage = static_cast<long>(layout.Columns) * layout.Rows;
  if (s.First > perPage)
    throw UsageError{"--first " + std::to_string(s.First) + ": sheet " + vcl::PrintableText(layout.Name) + " has " +
                     std::to_string(perPage) + " labels"};
  return layout;
}

// The symbol of Text (one TEXT, or a batch line) onto a sheet, or the
// reason it cannot go there.
std::string PlaceOnSheet(TSheetWriter& Writer, TMeasuredBarcode<TBarcodeBmp>& Bc, const TNamePattern* Caption,
                         std::size_t Number) {
  return Writer.Place(*Bc.GetBitmap(), Bc.GetBarcodeText(), Caption ? Caption->Expand(Number) : std::string());
}

int RenderSingle(const BarcodeRequest& R) {
  const std::string& text = TheText(R.Texts);
  const OutputKind kind = OutputKindOf(R.Output);
  CheckText(R, text, kind);
  if (const std::optional<SheetLayout> layout = SheetOf(R)) {
    TMeasuredBarcode<TBarcodeBmp> bc(kind);
    ConfigureBarcode(bc, R, kind);
    bc.SetBarcodeText(text);
    const std::optional<TNamePattern> caption =
        R.Sheet.Caption.empty() ? std::nullopt : std::optional<TNamePattern>(std::in_place, R.Sheet.Caption, false);
    TSheetWriter writer(R.Output, *layout, R, R.Sheet);
    const std::string problem = PlaceOnSheet(writer, bc, caption ? &*caption : nullptr, 1);
    if (!problem.empty()) throw UsageError{problem};
    writer.Finish();
    return 0;
  }
  TBarcodeBmp bc(nullptr);
  ConfigureBarcode(bc, R, kind);
  bc.SetBarcodeText(text);
  WriteSymbol(*bc.GetBitmap(), bc.GetBarcodeText(), R, R.Output, kind);
  return 0;
}

// The lines of a batch input, each read into memory only up to
// MaxBatchLineBytes: the rest of a longer line is skipped unread.
class TBatchLines {
public:
  explicit TBatchLines(std::istream& In) : FIn(In), FBuffer(MaxBatchLineBytes + 1) {}
  enum TResult { Line, TooLong, End };

  // The next line into Text, without its line end (LF or CR LF).
  TResult Next(std::string& Text) {
    FIn.getline(FBuffer.data(), static_cast<std::streamsize>(FBuffer.size()));
    const auto got = static_cast<std::size_t>(FIn.gcount());
    if (FIn.bad()) return End;
    if (got == 0 && FIn.eof()) return End;
    if (FIn.fail() && !FIn.eof()) {  // the buffer filled before the line ended
      FIn.clear();
      FIn.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
      return TooLong;
    }
    // gcount counts the '\n' taken, except on a last line without one.
    Text.assign(FBuffer.data(), FIn.eof() ? got : got - 1);
    if (!Text.empty() && Text.back() == '\r') Text.pop_back();
    return Line;
  }

private:
  std::istream& FIn;
  std::vector<char> FBuffer;
};

// One batch line on its way to its file.
struct TBatchItem {
  std::size_t Number = 0;
  std::string Line;
  std::string Problem;    // why it is skipped; set when read (too long) or drawn
  std::string Output;
  TPreparedSymbol Symbol;
};

// One file per input line. A line that is too long, filters to nothing or
// makes too big a symbol is reported with its number and skipped; a file
// that cannot be written ends the run. The exit status is 1 when any line
// was skipped. Lines are drawn and their files written on R.Jobs threads,
// each with a component of its own, and finished (moved into place, or
// reported) in line order. A sheet is one document: its lines go one by one.
int RenderBatch(const BarcodeRequest& R) {
  if (!R.Texts.empty())
    throw UsageError{"--batch reads its texts from the input, not from '" + vcl::PrintableText(R.Texts[0]) + "'"};
  if (R.Output == "-") throw UsageError{"--batch writes files: give --output PATTERN, not -"};
  const std::optional<SheetLayout> layout = SheetOf(R);
  if (!layout && R.Output.find('#') == std::string::npos)
    throw UsageError{"--batch needs a run of # in the --output pattern for the line number"};
  const OutputKind kind = OutputKindOf(R.Output);
  const TNamePattern pattern(R.Output, false);
  const std::optional<TNamePattern> caption =
      R.Sheet.Caption.empty() ? std::nullopt : std::optional<TNamePattern>(std::in_place, R.Sheet.Caption, false);
  TMeasuredBarcode<TBarcodeBmp> bc(kind);
  ConfigureBarcode(bc, R, kind);
  std::optional<TSheetWriter> sheet;
  if (layout) sheet.emplace(R.Output, *layout, R, R.Sheet);

  const std::string inputName = R.Input.empty() ? "standard input" : "'" + vcl::PrintableText(R.Input) + "'";
  std::ifstream file;
  if (!R.Input.empty()) {
    file.open(R.Input, std::ios::binary);
    if (!file) throw vcl::EInOutError("cannot open " + inputName + ": " + vcl::SysErrorMessage(errno), errno);
  }
  std::istream& in = R.Input.empty() ? std::cin : file;

  // Draws a line with Bc and, without a sheet, makes its file ready.
  auto draw = [&R, kind, &sheet](TMeasuredBarcode<TBarcodeBmp>& Bc, TBatchItem& Item) {
    if (!Item.Problem.empty()) return;
    Bc.SetBarcodeText(Item.Line);
    if (!Bc.Problem().empty()) Item.Problem = Bc.Problem();
    else if (Bc.GetBarcodeText().empty()) Item.Problem = NothingToEncode(Item.Line, R.Type);
    else if (!sheet) PrepareSymbol(Item.Symbol, *Bc.GetBitmap(), Bc.GetBarcodeText(), kind, Item.Output);
  };
  const unsigned jobs = sheet ? 1 : JobsOf(R);
  std::size_t skipped = 0;
  TOrderedWork<TBatchItem> work(
      jobs,
      [&]() -> TOrderedWork<TBatchItem>::TWork {
        if (jobs == 1) return [&](TBatchItem& Item) { draw(bc, Item); };
        auto own = std::make_shared<TMeasuredBarcode<TBarcodeBmp>>(kind);
        ConfigureBarcode(*own, R, kind);
        return [own, &draw](TBatchItem& Item) { draw(*own, Item); };
      },
      [&](TBatchItem& Item) {
        if (Item.Problem.empty() && sheet) Item.Problem = PlaceOnSheet(*sheet, bc, caption ? &*caption : nullptr, Item.Number);
        if (!Item.Problem.empty()) {
          Report("line " + std::to_string(Item.Number) + ": " + Item.Problem + "; skipped");
          ++skipped;
          return;
        }
        if (!sheet) CommitSymbol(Item.Symbol, R, Item.Output, kind);
      });

  TBatchLines lines(in);
  std::size_t lineNo = 0;
  TBatchItem item;
  for (TBatchLines::TResult got; (got = lines.Next(item.Line)) != TBatchLines::End;) {
    item.Number = ++lineNo;
    item.Problem.clear();
    if (got == TBatchLines::TooLong) item.Problem = "longer than " + std::to_string(MaxBatchLineBytes) + " bytes";
    if (!sheet) item.Output = pattern.Expand(lineNo);
    work.Add(std::move(item));
    item = TBatchItem();
  }
  work.Close();
  if (in.bad()) throw vcl::EInOutError("cannot read " + inputName, errno);
  if (sheet) sheet->Finish();
  return skipped ? 1 : 0;
}

// The label run: every clash of its options is named before the database is
// opened. A --sql or --field without --database is named as such first.
int RenderFromDatabase(const BarcodeRequest& R) {
  if (R.Database.empty()) throw UsageError{"--sql and --field go with --database DB"};
  if (R.Batch) throw UsageError{"--database and --batch do not go together"};
  if (!R.Texts.empty())
    throw UsageError{"--database takes its texts from the query, not from '" + vcl::PrintableText(R.Texts[0]) + "'"};
  if (!R.Input.empty()) throw UsageError{"--input goes with --batch, not with --database"};
  if (R.Sql.empty()) throw UsageError{"--database needs --sql QUERY"};
  if (R.Field.empty()) throw UsageError{"--database needs --field NAME"};
  LabelRun run;
  static_cast<BarcodeOptions&>(run) = R;
  run.Database = R.Database;
  run.Sql = R.Sql;
  run.Field = R.Field;
  run.Output = R.Output;
  run.Sheet = R.Sheet;
  if (const std::optional<SheetLayout> layout = SheetOf(R)) run.Layout = *layout;
  return RenderLabels(run);
}

int RenderBarcode(const BarcodeRequest& R) {
  const bool labels = !R.Database.empty() || !R.Sql.empty() || !R.Field.empty();
  if (R.Output.empty()) throw UsageError{R.Batch || labels ? "missing --output PATTERN" : "missing --output FILE"};
  if (labels) return RenderFromDatabase(R);
  if (R.Batch) return RenderBatch(R);
  if (!R.Input.empty()) throw UsageError{"--input goes with --batch"};
  return RenderSingle(R);
}

}  // namespace

TCommand AddBarcodeCommand(CLI::App& Top) {
  auto r = std::make_shared<BarcodeRequest>();
  CLI::App* cmd = Top.add_subcommand("barcode", "Render barcodes as PNG, BMP, SVG, PDF or EPS files, or sheets of labels");
  SetHelp(*cmd, Usage, Notes);
  AddBarcodeOptions(*cmd, *r);
  AddText(*cmd, "-o,--output", "FILE", r->Output, "the file to write; with --batch or --database a PATTERN");
  cmd->add_flag("--batch", r->Batch, "one TEXT per line of standard input or of --input");
  cmd->add_flag("--mono", r->Mono, "PNG and BMP: draw the text without antialiasing, so that\n"
                                  "a two-colour symbol is a 1-bit PNG (for label printers)");
  AddValue(*cmd, "-j,--jobs", "N", "--batch and --database: draw on N threads (default: one a core)",
           [r](const std::string& Option, const std::string& Value) {
             r->Jobs = static_cast<unsigned>(ParseNumber(Option, Value, 1, MaxJobs));
           });
  AddText(*cmd, "-i,--input", "FILE", r->Input, "with --batch: read the lines from FILE");
  AddText(*cmd, "--database", "DB", r->Database,
          "one file per record of --sql on DB, an SQLite file or a postgresql:// URI");
  AddText(*cmd, "--sql", "QUERY", r->Sql, "with --database: the query whose records are encoded");
  AddText(*cmd, "--field", "NAME", r->Field, "with --database: the field whose value is encoded");
  AddText(*cmd, "--sheet", "LAYOUT", r->Sheet.Layout,
          "lay the symbols out on the labels of LAYOUT (see tolvane sheets), into one PDF");
  AddValue(*cmd, "--copies", "N", "with --sheet: each symbol N times (default 1)",
           [r](const std::string& Option, const std::string& Value) {
             r->Sheet.Copies = ParseNumber(Option, Value, 1, 100000);
           });
  AddValue(*cmd, "--first", "N", "with --sheet: start on label N of the first sheet (default 1)",
           [r](const std::string& Option, const std::string& Value) {
             r->Sheet.First = ParseNumber(Option, Value, 1, 10000);
           });
  cmd->add_flag("--outline", r->Sheet.Outline, "with --sheet: draw the labels' outlines, for a test print");
  AddText(*cmd, "--caption", "PATTERN", r->Sheet.Caption,
          "with --sheet: a line of text under each symbol, # and {FIELD} as in --output");
  AddTextArgument(*cmd, r->Texts);
  return {cmd, [r] { return RenderBarcode(*r); }};
}

}  // namespace tolvane::cli
