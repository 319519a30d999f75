// What the tolvane command's subcommands share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Barcode.h"
#include "BarcodeDef.h"
#include "DBExportQry.h"

namespace tolvane::cli {

// A failure the user caused or can fix: one line on standard error, exit 2.
struct UsageError {
  std::string Message;
};

// tolvane wedge --port NAME [settings]: see WedgeUsage.
int CmdWedge(const std::vector<std::string>& Args);
extern const char* const WedgeUsage;

// tolvane export --database FILE --sql QUERY --output NAME [options]: see ExportUsage.
int CmdExport(const std::vector<std::string>& Args);
extern const char* const ExportUsage;
// Runs Sql on Database and exports the rows through the exporter's
// SaveToFile; returns the name of the file written.
std::string ExportQuery(const std::string& Database, const std::string& Sql, const std::string& Output,
                        vcl::TTableType Type, TDelimiter Delimiter, TQuoteChar Quote, bool Header);

// The symbol settings of tolvane barcode and tolvane preview.
struct BarcodeOptions {
  TBarCodeType Type = bcCode128;
  std::int32_t Scale = 1;
  std::int32_t Height = 50;
  bool Interpret = true;
  vcl::TColor Color = vcl::clWhite;
};
// Takes Args[I] when it is --type, --scale, --height, --no-text or --color,
// with its value (I then points at the value); false for any other argument.
// UsageError for a missing or bad value.
bool ParseBarcodeOption(const std::vector<std::string>& Args, std::size_t& I, BarcodeOptions& Options);
// Sets a bitmap barcode component up as the options say; the text comes
// later.
template <class TBarcodeComponent>
void ConfigureBarcode(TBarcodeComponent& Bc, const BarcodeOptions& Options) {
  Bc.SetBarcodeType(Options.Type);
  Bc.SetScale(Options.Scale);
  Bc.SetHeight(Options.Height);
  Bc.SetInterpret(Options.Interpret);
  Bc.SetColor(Options.Color);
}
// "'Text' has no characters that TYPE can encode".
std::string NothingToEncode(const std::string& Text, TBarCodeType Type);

// What a symbol file is written as: by the extension (.png, .bmp, .svg, in
// any case), or PNG on standard output for "-". UsageError otherwise.
enum class OutputKind { Png, Bmp, Svg, StdoutPng };
OutputKind OutputKindOf(const std::string& Output);
// Writes a symbol that was drawn into Bitmap from Text (as filtered) with
// Options: the bitmap as PNG or BMP, or the same drawing made again on an
// SVG canvas of the bitmap's size. Files are replaced whole or not at all.
void WriteSymbol(const vcl::TBitmap& Bitmap, const std::string& Text, const BarcodeOptions& Options,
                 const std::string& Output, OutputKind Kind);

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

// The text with control characters written as \xNN, for messages on a
// terminal.
std::string Printable(const std::string& Text);

// tolvane barcode --database FILE --sql QUERY --field NAME --output PATTERN:
// one label file per record of the query; see the barcode usage.
struct LabelRun : BarcodeOptions {
  std::string Database, Sql, Field, Output;
};
// Walks the records, writing one file per record; a record whose field
// filters to nothing, or whose name a record before it has taken already, is
// reported on standard error and skipped. Returns 1 when any was skipped,
// else 0.
int RenderLabels(const LabelRun& Run);

// Exit status of preview and demo when there is no display to show on.
constexpr int ExitNoDisplay = 3;

// tolvane preview [options] TEXT: see PreviewUsage.
int CmdPreview(const std::vector<std::string>& Args);
extern const char* const PreviewUsage;

// tolvane demo [--port NAME] [--link URL]: see DemoUsage.
int CmdDemo(const std::vector<std::string>& Args);
extern const std::string DemoUsage;

}  // namespace tolvane::cli
