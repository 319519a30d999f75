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
// Sets the bitmap barcode up as the options say; the text comes later.
void ConfigureBarcode(TBarcodeBmp& Bc, const BarcodeOptions& Options);
// "'Text' has no characters that TYPE can encode".
std::string NothingToEncode(const std::string& Text, TBarCodeType Type);

// Exit status of preview and demo when there is no display to show on.
constexpr int ExitNoDisplay = 3;

// tolvane preview [options] TEXT: see PreviewUsage.
int CmdPreview(const std::vector<std::string>& Args);
extern const char* const PreviewUsage;

// tolvane demo [--port NAME] [--link URL]: see DemoUsage.
int CmdDemo(const std::vector<std::string>& Args);
extern const std::string DemoUsage;

}  // namespace tolvane::cli
