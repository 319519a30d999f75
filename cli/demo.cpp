// tolvane demo: a window with the package's visible components at work. A
// barcode control follows what is typed into an edit box, a link label opens
// its link, and a keyboard wedge on a serial port can type into the box.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <vcl/Forms.h>
#include <vcl/StdCtrls.h>

#include <CLI/CLI.hpp>

#include "Barcode.h"
#include "BarcodeDef.h"
#include "Cli.h"
#include "KeyboardWedge.h"
#include "LinkLabel.h"

namespace tolvane::cli {

namespace {

constexpr const char* Usage = "usage: tolvane demo [--port NAME] [--link URL]";

std::string Notes() {
  return std::string(
             "The window has an edit box and a Code 128 barcode of what is in it, redrawn\n"
             "as you type. A link label under them opens URL (default ") +
         DefaultLink +
         ") with\n"
         "xdg-open when clicked. With --port, a keyboard wedge on serial port NAME\n"
         "types what it reads into the edit box (a barcode scanner in serial mode, for\n"
         "instance); a port that does not open yet is reported, and the wedge keeps\n"
         "trying it.\n"
         "Exit status: 0 when the window is closed, 1 on an error, 2 for a command line\n"
         "that cannot be run or a port that is not a terminal, 3 when there is no X\n"
         "display (DISPLAY unset or not reachable).";
}

struct DemoRequest {
  std::optional<std::string> Port;
  std::optional<std::string> Link;
};

// The demo window. Everything on it is owned by the form.
class TDemoForm : public vcl::TForm {
public:
  static constexpr std::int32_t Margin = 12;
  static constexpr std::int32_t BarcodeTop = 68;
  static constexpr std::int32_t BarcodeHeight = 90;

  TDemoForm(const DemoRequest& R, const TPortProbe& Probe) : vcl::TForm(nullptr) {
    SetCaption("Tolvane demo");
    SetBorderStyle(vcl::bsSingle);
    SetBorderIcons(vcl::TBorderIcons{vcl::biSystemMenu, vcl::biMinimize});
    SetPosition(vcl::poScreenCenter);
    SetClientWidth(480);
    SetClientHeight(236);

    Prompt = new vcl::TLabel(this);
    Prompt->SetParent(this);
    Prompt->SetBounds(Margin, Margin, 0, 0);
    Prompt->SetCaption(R.Port ? "Type a text, or scan one into the box:" : "Type a text:");

    Edit1 = new vcl::TEdit(this);
    Edit1->SetParent(this);
    Edit1->SetBounds(Margin, 30, GetClientWidth() - 2 * Margin, 21);

    Barcode1 = new TBarcode(this);
    Barcode1->SetParent(this);
    Barcode1->SetBounds(Margin, BarcodeTop, Barcode1->GetWidth(), BarcodeHeight);
    Barcode1->SetBarcodeType(bcCode128);

    Status = new vcl::TLabel(this);
    Status->SetParent(this);
    Status->SetBounds(Margin, 176, 0, 0);

    LinkLabel1 = new TLinkLabel(this);
    LinkLabel1->SetParent(this);
    LinkLabel1->SetBounds(Margin, 204, 0, 0);
    if (R.Link) LinkLabel1->SetLink(*R.Link);
    LinkLabel1->SetCaption(LinkLabel1->GetLink().empty() ? std::string("(no link)") : LinkLabel1->GetLink());

    Edit1->OnChange = [this](vcl::TObject*) { EditChanged(); };
    Edit1->SetText("Tolvane");
    SetActiveControl(Edit1);

    if (R.Port) StartWedge(*R.Port, Probe);
    else Status->SetCaption("No keyboard wedge (tolvane demo --port NAME adds one).");
  }

  vcl::TLabel* Prompt = nullptr;
  vcl::TEdit* Edit1 = nullptr;
  TBarcode* Barcode1 = nullptr;
  vcl::TLabel* Status = nullptr;
  TLinkLabel* LinkLabel1 = nullptr;
  TKeyboardWedge* Wedge = nullptr;

private:
  // The barcode takes the edit box's text and stays centred: two pixels a
  // module while that fits, one when the text gets long.
  void EditChanged() {
    Barcode1->SetBarcodeText(Edit1->GetText());
    const std::string& text = Barcode1->GetBarcodeText();
    const std::int32_t room = GetClientWidth() - 2 * Margin;
    Barcode1->SetScale(CalcWidth(2, Barcode1->GetBarcodeType(), text) <= room ? 2 : 1);
    const std::int32_t width = CalcWidth(Barcode1->GetScale(), Barcode1->GetBarcodeType(), text);
    Barcode1->SetLeft(std::max(Margin, (GetClientWidth() - width) / 2));
  }

  // The port was probed before the window opened; one that did not open is
  // shown as such, and the wedge keeps trying it.
  void StartWedge(const std::string& Port, const TPortProbe& Probe) {
    if (Probe.OpenError) {
      const std::string why = vcl::SysErrorMessage(Probe.OpenError);
      Report("cannot open port " + Probe.Name + ": " + why + "; the wedge keeps trying");
      Status->SetCaption("Keyboard wedge: cannot open " + Probe.Name + " (" + why + "), still trying.");
    } else {
      Status->SetCaption("Keyboard wedge: reading " + Probe.Name + ".");
    }
    KeepToPort(Port);
    Wedge = new TKeyboardWedge(this);
    Wedge->SetPort(Port);
    Wedge->SetActive(true);
  }
};

int RunDemo(const DemoRequest& R) {
  if (R.Port && R.Port->empty()) throw UsageError{"--port needs a port name"};
  std::string error;
  if (!vcl::Application().OpenDisplay(error)) {
    Report("no display: " + error);
    return ExitNoDisplay;
  }
  // Probed once there is a window to show the port in, so that a run
  // without a display never touches the port.
  const TPortProbe probe = R.Port ? ProbePort(*R.Port) : TPortProbe{};
  TDemoForm form(R, probe);
  vcl::Application().SetMainForm(&form);
  vcl::Application().Run();
  return 0;
}

}  // namespace

TCommand AddDemoCommand(CLI::App& Top) {
  auto r = std::make_shared<DemoRequest>();
  CLI::App* cmd = Top.add_subcommand("demo", "Open a window with the package's visible components at work");
  SetHelp(*cmd, Usage, Notes());
  AddValue(*cmd, "-p,--port", "NAME", "a keyboard wedge on serial port NAME types into the edit box",
           [r](const std::string&, const std::string& Value) { r->Port = Value; });
  AddValue(*cmd, "--link", "URL", "the link label's link",
           [r](const std::string&, const std::string& Value) { r->Link = Value; });
  return {cmd, [r] { return RunDemo(*r); }};
}

}  // namespace tolvane::cli
