// tolvane preview: a barcode shown in the package's preview form.

#include <memory>
#include <string>
#include <vector>

#include <vcl/Forms.h>

#include <CLI/CLI.hpp>

#include "BCModal.h"
#include "Barcode.h"
#include "Cli.h"

namespace tolvane::cli {

namespace {

constexpr const char* Usage =
    "usage: tolvane preview [--type TYPE] [--scale N] [--height N] [--no-text]\n"
    "                       [--color RRGGBB] TEXT";

constexpr const char* Notes =
    "TEXT is rendered as tolvane barcode renders it, with the same options.\n"
    "Exit status: 0 when Okay is pressed, 1 when the window is closed (or on an\n"
    "error), 2 for a command line that cannot be run, 3 when there is no X display\n"
    "(DISPLAY unset or not reachable).";

// The text words sit next to the barcode options, so the parser fills a single object.
struct PreviewRequest : BarcodeOptions {
  std::vector<std::string> Texts;
};

// The text is checked and the bitmap is drawn before a display is opened. A bad command line is
// therefore reported as such even when there is no display.
int RunPreview(const PreviewRequest& R) {
  const std::string& text = TheText(R.Texts);
  // A window shows the bitmap itself: only the bitmap's limit applies.
  CheckText(R, text, OutputKind::Bmp);
  TBarcodeBmp bc(nullptr);
  ConfigureBarcode(bc, R, OutputKind::Bmp);
  bc.SetBarcodeText(text);

  std::string error;
  if (!vcl::Application().OpenDisplay(error)) {
    Report("no display: " + error);
    return ExitNoDisplay;
  }
  TFBCModal form(nullptr);
  form.SetBitmap(bc.GetBitmap());
  // Any result other than mrOk, including closing the window, gives 1.
  return form.ShowModal() == vcl::mrOk ? 0 : 1;
}

}  // namespace

TCommand AddPreviewCommand(CLI::App& Top) {
  // The request is shared with the returned runner. The option callbacks hold references into *r,
  // so it must live until the command has run.
  auto r = std::make_shared<PreviewRequest>();
  CLI::App* cmd = Top.add_subcommand("preview", "Show a barcode in the barcode preview window");
  SetHelp(*cmd, Usage, Notes);
  AddBarcodeOptions(*cmd, *r);
  AddTextArgument(*cmd, r->Texts);
  return {cmd, [r] { return RunPreview(*r); }};
}

}  // namespace tolvane::cli
