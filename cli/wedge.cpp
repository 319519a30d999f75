// tolvane wedge: a serial port typed onto standard output through the
// keyboard wedge component.

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <vcl/Forms.h>
#include <vcl/Serial.h>

#include <CLI/CLI.hpp>

#include "Cli.h"
#include "KeyboardWedge.h"

namespace tolvane::cli {

namespace {

constexpr const char* Usage =
    "usage: tolvane wedge --port NAME [--baud N] [--parity WORD] [--bytesize N]\n"
    "                     [--stopbits 1|1.5|2] [--dtr WORD] [--rts WORD] [--filter-control]";

constexpr const char* Notes =
    "COM1..COM4 are /dev/ttyS0..3; any other NAME is a device path such as\n"
    "/dev/ttyUSB0. Every character the wedge delivers goes to standard output at\n"
    "once, until interrupted (Ctrl-C) or terminated. Words may be given in any\n"
    "case. Settings the port does not take are reported as the port holds them.\n"
    "Exit status: 0 when stopped by a signal; 1 when the port cannot be opened,\n"
    "its reader ends or standard output cannot be written; 2 for a command line\n"
    "that cannot be run or a device that is not a terminal.";

// Set only by OnStopSignal and read by the main loop in RunWedge. A volatile sig_atomic_t lets the
// loop see a write made inside a signal handler, and the flag also decides whether a stopped
// reader counts as a failure.
volatile std::sig_atomic_t StopRequested = 0;
// The handler only sets the flag, which is all that is allowed in signal context. The loop notices
// it within one WaitMessage timeout of 100 ms.
extern "C" void OnStopSignal(int) { StopRequested = 1; }

// The focused control of this program: what the wedge types goes straight
// to standard output, unbuffered. A failed write is kept for the main loop,
// which ends the run with it.
class TStdoutControl : public vcl::TWinControl {
public:
  using vcl::TWinControl::TWinControl;
  int WriteError() const { return FWriteError; }

protected:
  // Writes each delivered character as a single byte. After the first failed write, every later
  // key is dropped, so the errno kept is the one that ended the run.
  void KeyPress(char& Key) override {
    if (FWriteError) return;
    ssize_t n;
    // sa_flags stays zero in RunWedge, so SIGINT or SIGTERM can interrupt this write with EINTR.
    // Retrying here keeps a Ctrl-C from being mistaken for an output failure.
    while ((n = ::write(STDOUT_FILENO, &Key, 1)) < 0 && errno == EINTR) {
    }
    if (n < 0) FWriteError = errno;
  }

private:
  // Zero while every write has succeeded; otherwise the errno of the first failed write.
  int FWriteError = 0;
};

// Filled by the option callbacks in AddWedgeCommand. An empty optional means the option was not
// given, and RunWedge then leaves that setting as the port holds it.
struct WedgeRequest {
  std::string Port;
  std::optional<std::int32_t> Baud, ByteSize;
  std::optional<std::string> Parity, Dtr, Rts;
  std::optional<TStopBits> StopBits;
  bool Filter = false;
};

// Reports a setting the port did not take, as the component now reads it.
void CheckSetting(const char* What, const std::string& Asked, const std::string& Holds) {
  // Compares the setting as text, so a request is reported as not taken whenever the read-back
  // differs. For example, --baud 115200 on a port that keeps 9600 reports "baud rate 115200; it
  // holds 9600".
  if (Asked != Holds) Report(std::string("the port did not take ") + What + " " + Asked + "; it holds " + Holds);
}

// Any value other than 1.5 or 2 stop bits reads as "1".
const char* StopBitsText(TStopBits S) { return S == sbONE5STOPBITS ? "1.5" : S == sbTWOSTOPBITS ? "2" : "1"; }

}  // namespace

// Opens the port read-only just to learn whether it exists and is a terminal. A failed open is
// returned in OpenError for the caller to raise. A device that opens but has no comm state is a
// usage error. The name is, for example, "COM1 (/dev/ttyS0)", or just the name when it is already
// the device path.
TPortProbe ProbePort(const std::string& Port) {
  const std::string device = vcl::SerialDeviceName(Port);
  TPortProbe probe{vcl::PrintableText(Port) + (device != Port ? " (" + vcl::PrintableText(device) + ")" : "")};
  const vcl::THandle handle = vcl::FileOpen(Port, vcl::fmOpenRead);
  if (handle == vcl::INVALID_HANDLE_VALUE) {
    probe.OpenError = errno;
    return probe;
  }
  vcl::DCB state{};
  const bool terminal = vcl::GetCommState(handle, state);
  vcl::FileClose(handle);
  if (!terminal) throw UsageError{"'" + vcl::PrintableText(device) + "' is not a serial port or terminal device"};
  return probe;
}

void KeepToPort(const std::string& Port) {
  // The wedge reads COM1 as it is made, before it is given its port; COM1
  // names the asked port's device in this process, so that the command opens
  // no other port (COM1 is often the machine's console).
  vcl::SetSerialPortMapping(1, vcl::SerialDeviceName(Port));
}

namespace {

// The order matters: probe the port, map COM1, build the wedge, set the port, then apply and read
// back each given setting before activation.
int RunWedge(const WedgeRequest& R) {
  if (R.Port.empty()) throw UsageError{"wedge needs --port NAME"};
  const TPortProbe port = ProbePort(R.Port);
  if (port.OpenError)
    throw vcl::EInOutError("cannot open port " + port.Name + ": " + vcl::SysErrorMessage(port.OpenError),
                           port.OpenError);

  KeepToPort(R.Port);
  TKeyboardWedge wedge(nullptr);
  wedge.SetPort(R.Port);
  // Each setting is read back right after it is set, so every mismatch is reported before reading
  // starts.
  if (R.Baud) {
    wedge.SetBaudRate(*R.Baud);
    CheckSetting("baud rate", std::to_string(*R.Baud), std::to_string(wedge.GetBaudRate()));
  }
  if (R.ByteSize) {
    wedge.SetByteSize(*R.ByteSize);
    CheckSetting("data bits", std::to_string(*R.ByteSize), std::to_string(wedge.GetByteSize()));
  }
  if (R.Parity) {
    wedge.SetParity(*R.Parity);
    CheckSetting("parity", *R.Parity, wedge.GetParity());
  }
  if (R.StopBits) {
    wedge.SetStopBits(*R.StopBits);
    CheckSetting("stop bits", StopBitsText(*R.StopBits), StopBitsText(wedge.GetStopBits()));
  }
  if (R.Dtr) {
    wedge.SetDTRControl(*R.Dtr);
    CheckSetting("DTR control", *R.Dtr, wedge.GetDTRControl());
  }
  if (R.Rts) {
    wedge.SetRTSControl(*R.Rts);
    CheckSetting("RTS control", *R.Rts, wedge.GetRTSControl());
  }
  // Includes the flag in the current options, so the other options are kept.
  if (R.Filter) wedge.SetOptions(wedge.GetOptions().Include(kwFilterCtrlChars));

  TStdoutControl output(nullptr);
  // The wedge delivers keystrokes to the focused control, so without focus nothing would reach
  // KeyPress.
  output.SetFocus();

  // Installed only after setup, so a Ctrl-C during setup still ends the process the default way.
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  // Reported after the settings, so it shows the values the port actually holds.
  Report("reading " + port.Name + " at " + std::to_string(wedge.GetBaudRate()) + " baud, " +
         std::to_string(wedge.GetByteSize()) + " data bits, parity " + wedge.GetParity() + ", " +
         StopBitsText(wedge.GetStopBits()) + " stop bit(s); Ctrl-C stops");
  wedge.SetActive(true);
  while (!StopRequested && wedge.GetActive() && !output.WriteError()) {
    vcl::Application().WaitMessage(100);
    vcl::Application().ProcessMessages();
  }
  // Read before SetActive(false), which would make GetActive false in every case.
  const bool readerEnded = !wedge.GetActive();
  wedge.SetActive(false);
  vcl::Application().ProcessMessages();   // what was read before the stop still goes out
  // A write error wins over every other outcome, including a stop by signal.
  if (const int code = output.WriteError())
    throw vcl::EInOutError("cannot write to standard output: " + vcl::SysErrorMessage(code), code);
  // When a signal and the reader's end coincide, the signal wins and the status is 0.
  if (readerEnded && !StopRequested) {
    Report("the reader of " + port.Name + " ended");
    return 1;
  }
  return 0;
}

}  // namespace

TCommand AddWedgeCommand(CLI::App& Top) {
  // Shared between the option callbacks and the run closure, so parsing fills the same request
  // that RunWedge later reads.
  auto r = std::make_shared<WedgeRequest>();
  CLI::App* cmd = Top.add_subcommand("wedge", "Type what a serial port reads onto standard output by the keyboard wedge");
  SetHelp(*cmd, Usage, Notes);
  AddText(*cmd, "-p,--port", "NAME", r->Port, "the serial port: COM1..COM4 or a device path");
  AddValue(*cmd, "--baud", "N", "the baud rate",
           [r](const std::string& Option, const std::string& Value) {
             r->Baud = ParseNumber(Option, Value, 1, INT32_MAX);
           });
  AddValue(*cmd, "--parity", "WORD", "None, Odd, Even, Mark or Space",
           [r](const std::string& Option, const std::string& Value) {
             r->Parity = ParseWord(Option, Value, {"None", "Odd", "Even", "Mark", "Space"});
           });
  AddValue(*cmd, "--bytesize", "N", "data bits, 5 to 8",
           [r](const std::string& Option, const std::string& Value) {
             r->ByteSize = ParseNumber(Option, Value, 5, 8);
           });
  AddValue(*cmd, "--stopbits", "1|1.5|2", "stop bits",
           [r](const std::string& Option, const std::string& Value) {
             r->StopBits = ParseWord<TStopBits>(Option, Value,
                                                {{"1", sbONESTOPBIT}, {"1.5", sbONE5STOPBITS}, {"2", sbTWOSTOPBITS}});
           });
  AddValue(*cmd, "--dtr", "WORD", "DTR control: Disable, Enable or Handshake",
           [r](const std::string& Option, const std::string& Value) {
             r->Dtr = ParseWord(Option, Value, {"Disable", "Enable", "Handshake"});
           });
  AddValue(*cmd, "--rts", "WORD", "RTS control: Disable, Enable, Handshake or Toggle",
           [r](const std::string& Option, const std::string& Value) {
             r->Rts = ParseWord(Option, Value, {"Disable", "Enable", "Handshake", "Toggle"});
           });
  cmd->add_flag("--filter-control", r->Filter, "deliver only line feed, carriage return and 0x20..0x7F");
  // The closure runs RunWedge only after parsing has filled the request.
  return {cmd, [r] { return RunWedge(*r); }};
}

}  // namespace tolvane::cli
