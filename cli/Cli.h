// What the tolvane command's subcommands share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vcl/Graphics.h>
#include <vcl/SysUtils.h>

#include "Barcode.h"

#include <vcl/OutputFiles.h>

namespace vcl {
class TVectorCanvas;
}
#include "BarcodeDef.h"
#include "DBExportQry.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace tolvane::cli {

// ---- Errors and messages ----------------------------------------------------

// A failure the user caused or can fix: one line on standard error, exit 2.
struct UsageError {
  std::string Message;
};

// Writes "tolvane: Message" as one line on standard error. The whole line
// goes through vcl::PrintableText, with room for a message that quotes
// several texts, so that nothing in it can drive the terminal.
constexpr std::size_t MaxMessageBytes = 4096;
void Report(const std::string& Message);

// Writes Text to standard output at once, unbuffered, so that a failed
// write is known where it happens: EInOutError with the reason.
void WriteStdout(std::string_view Text);

// ---- Subcommands ------------------------------------------------------------

// Each Add...Command puts a subcommand and its options on the top level.
// Once the command line has been read, Run does the work and returns the
// exit status.
struct TCommand {
  CLI::App* App;
  std::function<int()> Run;
};
TCommand AddSamplesCommand(CLI::App& Top);
TCommand AddBarcodeCommand(CLI::App& Top);
TCommand AddWedgeCommand(CLI::App& Top);
TCommand AddExportCommand(CLI::App& Top);
TCommand AddPreviewCommand(CLI::App& Top);
TCommand AddDemoCommand(CLI::App& Top);
TCommand AddSheetsCommand(CLI::App& Top);

// What tolvane does with no arguments: the samples, into Dir.
constexpr const char* DefaultSamplesDir = "tolvane-samples";
int RunSamples(const std::string& Dir);

// Exit status of preview and demo when there is no display to show on.
constexpr int ExitNoDisplay = 3;

// ---- Options ----------------------------------------------------------------
// Values are converted as the command line is read; a bad value is a
// UsageError that names the option.

// Gives Cmd its help: Usage (the "usage: tolvane ..." lines), Cmd's
// description, its commands and options (names in a column NameWidth wide)
// and, after them, Notes.
void SetHelp(CLI::App& Cmd, std::string Usage, std::string Notes, std::size_t NameWidth = 24);

// An option with a value (shown as Meta in the help), which Take converts and
// stores; Take gets the option's long name for its messages.
CLI::Option* AddValue(CLI::App& Cmd, const std::string& Names, const std::string& Meta, const std::string& Help,
                      std::function<void(const std::string& Option, const std::string& Value)> Take);
// An option whose value is stored as it is given.
CLI::Option* AddText(CLI::App& Cmd, const std::string& Names, const std::string& Meta, std::string& Target,
                     const std::string& Help);

// A whole number from Low to High, written in decimal.
std::int32_t ParseNumber(const std::string& Option, const std::string& Value, std::int32_t Low, std::int32_t High);

// The value of the word Value names among Words, in any case.
[[noreturn]] void RefuseWord(const std::string& Option, const std::string& Value, const std::string& Words);
template <class T>
T ParseWord(const std::string& Option, const std::string& Value,
            std::initializer_list<std::pair<const char*, T>> Words) {
  std::string list;
  for (const auto& [word, value] : Words) {
    if (vcl::SameText(Value, word)) return value;
    list += list.empty() ? word : std::string(", ") + word;
  }
  RefuseWord(Option, Value, list);
}
// Value as the one of Words it names (in any case) is spelled.
std::string ParseWord(const std::string& Option, const std::string& Value, std::initializer_list<const char*> Words);

// ---- Symbols ----------------------------------------------------------------

// The symbol settings of tolvane barcode and tolvane preview.
struct BarcodeOptions {
  TBarCodeType Type = bcCode128;
  std::int32_t Scale = 1;
  std::int32_t Height = 50;
  bool Interpret = true;
  vcl::TColor Color = vcl::clWhite;
  double ModulePoints = 0.33 * 72 / 25.4;   // PDF and EPS: a module's width (0.33 mm)
  bool Mono = false;                        // PNG and BMP: text without antialiasing
  unsigned Jobs = 0;                        // threads of a batch or label run; 0: one a core
};
// The threads a run with Options uses: --jobs, or one a core (at most MaxJobs).
constexpr std::int32_t MaxJobs = 64;
unsigned JobsOf(const BarcodeOptions& Options);
// The number of processors this process may run on (at least 1).
unsigned AvailableCores();
// --type, --scale, --height, --no-text and --color on Cmd, into Options.
void AddBarcodeOptions(CLI::App& Cmd, BarcodeOptions& Options);
// The TEXT argument of Cmd, collected into Texts so that a second one can be
// named; TheText then gives the one TEXT or raises UsageError.
void AddTextArgument(CLI::App& Cmd, std::vector<std::string>& Texts);
const std::string& TheText(const std::vector<std::string>& Texts);

// "'Text' has no characters that TYPE can encode".
std::string NothingToEncode(const std::string& Text, TBarCodeType Type);

// What a symbol file is written as: by the extension (.png, .bmp, .svg, in
// any case), or PNG on standard output for "-". UsageError otherwise.
enum class OutputKind { Png, Bmp, Svg, Pdf, Eps, StdoutPng };
OutputKind OutputKindOf(const std::string& Output);
inline bool IsPng(OutputKind Kind) { return Kind == OutputKind::Png || Kind == OutputKind::StdoutPng; }

// Why a symbol cannot be drawn, or "" when it can: its bitmap would have
// more than vcl::TBitmap::MaxPixels pixels or, written as PNG, a side longer
// than vcl::TBitmap::MaxPngSide. The size is worked out in 64 bits from the
// engine's module count for the filtered text, so that no product wraps
// around into a small, wrong picture. An empty Filtered measures the
// smallest symbol the settings make: the quiet zones alone.
std::string SymbolProblem(TBarCodeType Type, std::int32_t Scale, std::int32_t Height, const std::string& Filtered,
                          bool AsPng);

// The one TEXT of barcode and preview, checked before anything is drawn: a
// UsageError when it filters to nothing or its symbol is too big.
void CheckText(const BarcodeOptions& Options, const std::string& Text, OutputKind Kind);

// A bitmap barcode component (TBarcodeBmp, TDBBarcodeBmp) that measures each
// symbol before it draws it and leaves one it cannot hold undrawn, keeping
// the bitmap it had; Problem() then says why. A data-aware one redraws by
// itself as soon as its record changes, so for a batch line or a record this
// is where a symbol too big is stopped.
template <class TBase>
class TMeasuredBarcode : public TBase {
public:
  explicit TMeasuredBarcode(OutputKind Kind) : TBase(nullptr), FAsPng(IsPng(Kind)) {}
  // Why the current symbol was not drawn; empty when it was.
  const std::string& Problem() const { return FProblem; }

  void PaintBC() override {
    FProblem = SymbolProblem(this->FType, this->FScale, this->FBitmap->GetHeight(), this->FText, FAsPng);
    if (FProblem.empty()) TBase::PaintBC();
  }

private:
  bool FAsPng;
  std::string FProblem;
};

// --mono: the human-readable line drawn crisp, without antialiasing, so that
// a two-colour symbol stays two-coloured (a 1-bit PNG).
void UseMonoText(vcl::TBitmap& Bitmap, bool Mono);

// Sets a bitmap barcode component up as the options say; the text comes
// later. Settings under which even the quiet zones alone are too big for a
// bitmap are a UsageError before anything is drawn. The height goes first
// and the scale last, so that every bitmap drawn on the way (the empty
// symbol, 20 modules wide) is no bigger than that smallest symbol.
template <class TBarcodeComponent>
void ConfigureBarcode(TBarcodeComponent& Bc, const BarcodeOptions& Options, OutputKind Kind) {
  const std::string problem = SymbolProblem(Options.Type, Options.Scale, Options.Height, "", IsPng(Kind));
  if (!problem.empty()) throw UsageError{problem};
  UseMonoText(*Bc.GetBitmap(), Options.Mono);
  Bc.SetHeight(Options.Height);
  Bc.SetBarcodeType(Options.Type);
  Bc.SetInterpret(Options.Interpret);
  Bc.SetColor(Options.Color);
  Bc.SetScale(Options.Scale);
}

// Writes a symbol that was drawn into Bitmap from Text (as filtered) with
// Options: the bitmap as PNG or BMP, or the same drawing made again on an
// SVG, PDF or EPS canvas of the bitmap's size. Files are replaced whole or
// not at all.
void WriteSymbol(const vcl::TBitmap& Bitmap, const std::string& Text, const BarcodeOptions& Options,
                 const std::string& Output, OutputKind Kind);

// WriteSymbol in two steps, for runs that draw on several threads and
// finish in order. PrepareSymbol does what can be done on any thread: a PNG
// or BMP file is encoded and written to its temporary (a FIFO, device or
// socket only gets its bytes ready); for SVG, PDF and EPS only the size and
// text are kept. CommitSymbol then moves the file into place, or writes it.
// Dropping a prepared symbol without committing it leaves nothing behind.
struct TPreparedSymbol {
  std::unique_ptr<vcl::TOutputFile> File;
  std::vector<std::uint8_t> Bytes;
  std::int32_t Width = 0, Height = 0;
  std::string Text;
};
void PrepareSymbol(TPreparedSymbol& Out, const vcl::TBitmap& Bitmap, const std::string& Text, OutputKind Kind,
                   const std::string& Output);
void CommitSymbol(TPreparedSymbol& Symbol, const BarcodeOptions& Options, const std::string& Output, OutputKind Kind);


// An output file-name pattern. Each run of '#' becomes a number (the batch's
// line, the label run's record) zero-padded to the run's length. With fields
// allowed, {NAME} stands for the value of the field NAME: a '{' always opens
// a name, which ends at the next '}'; an unclosed or empty name is a
// UsageError. Without fields, braces are ordinary characters.
class TNamePattern {
public:
  TNamePattern(const std::string& Pattern, bool AllowFields);
  bool HasNumber() const { return FHasNumber; }
  // The field names in the order they appear, as written (repeats included).
  const std::vector<std::string>& FieldNames() const { return FFieldNames; }
  // The name for Number, with Values[i] put for FieldNames()[i] as given;
  // SafeFileName is the caller's business.
  std::string Expand(std::size_t Number, const std::vector<std::string>& Values = {}) const;

private:
  struct TPart {
    enum { Literal, Number, Field } Kind;
    std::string Text;       // Literal: the characters
    std::size_t Width = 0;  // Number: the run's length; Field: the index into the values
  };
  std::vector<TPart> FParts;
  std::vector<std::string> FFieldNames;
  bool FHasNumber = false;
};

// A value made fit to be (part of) one file name: '/', '\' and control
// characters (below 0x20, and 0x7F) become '_'; so does each leading '.' or
// '-' (no hidden files, no "." or "..", nothing a tool reads as an option);
// the result is cut to MaxSafeNameBytes bytes, never inside a UTF-8
// sequence; an empty value becomes "_".
constexpr std::size_t MaxSafeNameBytes = 100;
std::string SafeFileName(const std::string& Value);

// tolvane barcode --database DB --sql QUERY --field NAME --output PATTERN:
// one label file per record of the query; see the barcode help.
// ---- Sheets of labels (sheets.cpp) ----------------------------------------------------

// Where the labels of a sheet are, in points from the page's top-left corner.
struct SheetLayout {
  std::string Name;
  double PageWidth = 0, PageHeight = 0;
  int Columns = 1, Rows = 1;
  double LabelWidth = 0, LabelHeight = 0;
  double Left = 0, Top = 0;            // the first label's corner
  double GapAcross = 0, GapDown = 0;   // between neighbouring labels
  std::string Unit = "mm";             // the unit it is shown in
};
// A built-in layout by name, or a geometry string (see tolvane sheets);
// UsageError naming what is wrong otherwise.
SheetLayout ParseSheet(const std::string& Text);
// The geometry string of a layout.
std::string DescribeSheet(const SheetLayout& Layout);

struct SheetOptions {
  std::string Layout;    // --sheet; empty: no sheet
  int Copies = 1;        // each symbol this many times
  int First = 1;         // the label of the first sheet to start on
  bool Outline = false;  // label outlines, for a test print
  std::string Caption;   // --caption PATTERN; empty: none
};

// One PDF of pages of labels: each symbol placed, centred, on the next
// label, row by row, with its caption under it.
class TSheetWriter {
public:
  TSheetWriter(const std::string& Output, const SheetLayout& Layout, const BarcodeOptions& Options,
               const SheetOptions& Sheet);
  ~TSheetWriter();
  // Places the symbol drawn into Bitmap from Text (as filtered) on the next
  // label(s); returns why not when it does not fit a label at the module
  // asked for (nothing is placed then).
  std::string Place(const vcl::TBitmap& Bitmap, const std::string& Text, const std::string& Caption);
  std::size_t Placed() const { return FPlaced; }
  // Completes the document and moves it into place.
  void Finish();

private:
  void DrawOutlines(std::size_t From);
  SheetLayout FLayout;
  BarcodeOptions FOptions;
  SheetOptions FSheet;
  std::unique_ptr<vcl::TVectorCanvas> FDocument;
  std::size_t FNext = 0;     // the next label, counted from the first sheet's first
  std::size_t FPlaced = 0;
};

struct LabelRun : BarcodeOptions {
  std::string Database, Sql, Field, Output;
  SheetOptions Sheet;
  std::optional<SheetLayout> Layout;   // with --sheet: the labels go onto it
};
// Walks the records, writing one file per record; a record whose field
// filters to nothing, whose symbol is too big, or whose name a record before
// it has taken already, is reported on standard error and skipped. Returns 1
// when any was skipped, else 0.
int RenderLabels(const LabelRun& Run);

// ---- Export and ports -------------------------------------------------------

// Runs Sql on Database and exports the rows through the exporter's
// SaveToFile; returns the name of the file written.
std::string ExportQuery(const std::string& Database, const std::string& Sql, const std::string& Output,
                        vcl::TTableType Type, TDelimiter Delimiter, TQuoteChar Quote, bool Header);

// A keyboard wedge never reports a port it cannot use: its reader keeps
// trying. So before one is put on Port, the port is opened for a moment.
// One that opens but is no terminal (a file, a FIFO, /dev/zero) would be
// read as an endless stream: a UsageError. Name is the port for messages
// ("COM1 (/dev/ttyS0)"); OpenError the errno when it did not open, else 0.
struct TPortProbe {
  std::string Name;
  int OpenError = 0;
};
TPortProbe ProbePort(const std::string& Port);
// Makes COM1 name Port's device in this process before a keyboard wedge is
// made, since the wedge reads COM1 first: the command touches no other port.
void KeepToPort(const std::string& Port);

}  // namespace tolvane::cli
