// tolvane demo: a window with the package's visible components at work. A
// barcode control follows what is typed into an edit box, a link label opens
// its link, and a keyboard wedge on a serial port can type into the box.

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <vcl/Forms.h>
#include <vcl/Serial.h>
#include <vcl/StdCtrls.h>

#include "Barcode.h"
#include "BarcodeDef.h"
#include "Cli.h"
#include "KeyboardWedge.h"
#include "LinkLabel.h"

namespace tolvane::cli {

const std::string DemoUsage =
    std::string("usage: tolvane demo [--port NAME] [--link URL]\n"
                "\n"
                "demo opens a window with an edit box and a Code 128 barcode of what is in it,\n"
                "redrawn as you type. A link label under them opens URL (default\n") +
    DefaultLink +
    ") with xdg-open when clicked.\n"
    "  --port NAME  a keyboard wedge on serial port NAME types what it reads into\n"
    "               the edit box (a barcode scanner in serial mode, for instance)\n"
    "Runs until the window is closed (exit 0). Exits 3 when there is no X display\n"
    "(DISPLAY unset or not reachable), 2 for bad arguments.\n";

namespace {

struct DemoRequest {
  std::optional<std::string> Port;
  std::optional<std::string> Link;
};

DemoRequest ParseDemo(const std::vector<std::string>& Args) {
  DemoRequest r;
  for (std::size_t i = 0; i < Args.size(); ++i) {
    const std::string& a = Args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= Args.size()) throw UsageError{a + " needs a value"};
      return Args[++i];
    };
    if (a == "--port") {
      r.Port = value();
      if (r.Port->empty()) throw UsageError{"--port needs a port name"};
    } else if (a == "--link") {
      r.Link = value();
    } else {
      throw UsageError{"unknown demo argument '" + a + "' (try --help)"};
    }
  }
  return r;
}

// The demo window. Everything on it is owned by the form.
class TDemoForm : public vcl::TForm {
public:
  static constexpr std::int32_t Margin = 12;
  static constexpr std::int32_t BarcodeTop = 68;
  static constexpr std::int32_t BarcodeHeight = 90;

  TDemoForm(const DemoRequest& R) : vcl::TForm(nullptr) {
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

    if (R.Port) StartWedge(*R.Port);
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

  // The wedge never reports a port it cannot open (its reader keeps trying),
  // so the window says whether the port opens now.
  void StartWedge(const std::string& Port) {
    const std::string device = vcl::SerialDeviceName(Port);
    const std::string name = device != Port ? Port + " (" + device + ")" : Port;
    const vcl::THandle probe = vcl::FileOpen(Port, vcl::fmOpenRead);
    if (probe == vcl::INVALID_HANDLE_VALUE) {
      const std::string why = vcl::SysErrorMessage(errno);
      std::cerr << "tolvane: cannot open port " << name << ": " << why << "; the wedge keeps trying\n";
      Status->SetCaption("Keyboard wedge: cannot open " + name + " (" + why + "), still trying.");
    } else {
      vcl::FileClose(probe);
      Status->SetCaption("Keyboard wedge: reading " + name + ".");
    }
    Wedge = new TKeyboardWedge(this);
    Wedge->SetPort(Port);
    Wedge->SetActive(true);
  }
};

}  // namespace

int CmdDemo(const std::vector<std::string>& Args) {
  const DemoRequest r = ParseDemo(Args);
  std::string error;
  if (!vcl::Application().OpenDisplay(error)) {
    std::cerr << "tolvane: no display: " << error << "\n";
    return ExitNoDisplay;
  }
  TDemoForm form(r);
  vcl::Application().SetMainForm(&form);
  vcl::Application().Run();
  return 0;
}

}  // namespace tolvane::cli
