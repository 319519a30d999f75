// tolvane preview: a barcode shown in the package's preview form.

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <vcl/Forms.h>

#include "BCModal.h"
#include "Barcode.h"
#include "Cli.h"

namespace tolvane::cli {

const char* const PreviewUsage =
    "usage: tolvane preview [--type TYPE] [--scale N] [--height N] [--no-text]\n"
    "                       [--color RRGGBB] TEXT\n"
    "\n"
    "preview renders TEXT as tolvane barcode does (same options) and shows it in\n"
    "the barcode preview window. Exit status: 0 when Okay is pressed, 1 when the\n"
    "window is closed (or on an error), 2 for bad arguments, 3 when there is no X\n"
    "display (DISPLAY unset or not reachable).\n";

int CmdPreview(const std::vector<std::string>& Args) {
  BarcodeOptions options;
  std::optional<std::string> text;
  for (std::size_t i = 0; i < Args.size(); ++i) {
    const std::string& a = Args[i];
    if (ParseBarcodeOption(Args, i, options)) continue;
    if (a == "--") {
      if (i + 2 != Args.size()) throw UsageError{"expected exactly one TEXT after --"};
      text = Args[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      throw UsageError{"unknown option '" + a + "' (try --help)"};
    } else if (text) {
      throw UsageError{"more than one TEXT given: '" + *text + "' and '" + a + "'"};
    } else {
      text = a;
    }
  }
  if (!text) throw UsageError{"missing the TEXT to encode"};

  TBarcodeBmp bc(nullptr);
  ConfigureBarcode(bc, options);
  bc.SetBarcodeText(*text);
  if (bc.GetBarcodeText().empty()) throw UsageError{NothingToEncode(*text, options.Type)};

  std::string error;
  if (!vcl::Application().OpenDisplay(error)) {
    std::cerr << "tolvane: no display: " << error << "\n";
    return ExitNoDisplay;
  }
  TFBCModal form(nullptr);
  form.SetBitmap(bc.GetBitmap());
  return form.ShowModal() == vcl::mrOk ? 0 : 1;
}

}  // namespace tolvane::cli
