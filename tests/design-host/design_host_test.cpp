// The package frame and the design host tolvane-design, run as a separate
// process that loads the package with dlopen and unloads it again.

#include <gtest/gtest.h>

#include <termios.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CliRun.h"
#include "Decoders.h"
#include "PtyPair.h"
#include "Tolvane.h"
#include "XServer.h"


namespace {

namespace fs = std::filesystem;

using HostResult = tolvane::test::CliResult;
using tolvane::test::PngSize;
using tolvane::test::Slurp;

const std::string HostProgram = TVCL_VERSION == 4 ? TOLVANE_DESIGN4 : TOLVANE_DESIGN3;
// The name the host gives itself in its messages and help.
const std::string HostName = fs::path(HostProgram).filename().string();

// Runs `tolvane-design Args...` (this build's host) in Dir.
HostResult RunHost(const std::vector<std::string>& Args, const fs::path& Dir) {
  return tolvane::test::RunChild(HostProgram, Args, Dir);
}

bool Has(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

// One line without control characters: what a terminal shows as it is.
bool IsOnePrintableLine(const std::string& Text) {
  if (Text.empty() || Text.back() != '\n') return false;
  return std::none_of(Text.begin(), Text.end() - 1,
                      [](char C) { return static_cast<unsigned char>(C) < 0x20 || C == 0x7F; });
}

// The host as a child process whose standard output and error go to the
// descriptors Out and Err. The child is forked at once but runs the host
// only on Start, so that the test knows its process id (which the host
// keeps) before the host runs. Every wait is bounded: after two minutes the
// child is killed.
class HeldHost {
public:
  HeldHost(const std::vector<std::string>& Args, const fs::path& Dir, int Out, int Err, bool IgnoreSigpipe = false) {
    std::vector<std::string> argv{HostProgram};
    argv.insert(argv.end(), Args.begin(), Args.end());
    std::vector<char*> ptrs;
    for (std::string& a : argv) ptrs.push_back(a.data());
    ptrs.push_back(nullptr);
    const std::string dir = Dir.string();
    int gate[2];
    if (pipe2(gate, O_CLOEXEC) != 0) return;
    FPid = fork();
    if (FPid == 0) {
      // Only async-signal-safe calls between fork and exec.
      char go;
      close(gate[1]);
      if (read(gate[0], &go, 1) != 1) _exit(127);
      if (dup2(Out, 1) < 0 || dup2(Err, 2) < 0 || chdir(dir.c_str()) != 0) _exit(127);
      if (IgnoreSigpipe) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, nullptr);
      }
      execv(ptrs[0], ptrs.data());
      _exit(127);
    }
    close(gate[0]);
    FGate = gate[1];
  }
  ~HeldHost() {
    if (FGate >= 0) close(FGate);
    if (FPid > 0 && !FReaped) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
  }
  HeldHost(const HeldHost&) = delete;
  HeldHost& operator=(const HeldHost&) = delete;

  pid_t Pid() const { return FPid; }
  void Start() {
    if (FGate >= 0 && write(FGate, "g", 1) != 1) ADD_FAILURE() << "the host could not be started";
  }
  // Reads Fd until its end (every writer closed it) while the host runs.
  std::string ReadUntilEnd(int Fd) {
    std::string text;
    while (std::chrono::steady_clock::now() < FDeadline) {
      pollfd p{Fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(Fd, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
  }
  // The exit status, or 128 + the signal that ended it.
  int Wait() {
    int raw = 0;
    while (waitpid(FPid, &raw, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= FDeadline) {
        ADD_FAILURE() << "the host did not end; killed";
        kill(FPid, SIGKILL);
        waitpid(FPid, &raw, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FReaped = true;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }

private:
  pid_t FPid = -1;
  int FGate = -1;
  bool FReaped = false;
  std::chrono::steady_clock::time_point FDeadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
};

// A pipe whose ends close with it.
struct Pipe {
  int Read = -1, Write = -1;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) Read = fds[0], Write = fds[1];
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  void CloseRead() {
    if (Read >= 0) close(Read);
    Read = -1;
  }
  void CloseWrite() {
    if (Write >= 0) close(Write);
    Write = -1;
  }
};

// Runs the host with standard output and error into one pipe, as
// `tolvane-design ... 2>&1 | cat` does: what it wrote, in the order it did.
HostResult RunThroughPipe(const std::vector<std::string>& Args, const fs::path& Dir) {
  Pipe pipe;
  HeldHost host(Args, Dir, pipe.Write, pipe.Write);
  pipe.CloseWrite();
  host.Start();
  HostResult r;
  r.Out = host.ReadUntilEnd(pipe.Read);
  r.Status = host.Wait();
  return r;
}

// Reads a FIFO on a thread while the host writes it.
class FifoReader {
public:
  explicit FifoReader(const fs::path& Fifo)
      : FFifo(Fifo), FThread([this] {
          FText = Slurp(FFifo);   // the open waits for a writer
          FDone = true;
        }) {}
  // Ends the reading; a host that never opened the FIFO is stood in for by
  // an open and close here, so that the reader's open returns.
  std::string Finish() {
    while (!FDone) {
      const int fd = open(FFifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FThread.join();
    return FText;
  }
  ~FifoReader() {
    if (FThread.joinable()) Finish();
  }

private:
  fs::path FFifo;
  std::atomic<bool> FDone{false};
  std::string FText;
  std::thread FThread;
};

// A character device node of the test's own (mknod needs privileges): false
// when it cannot be made.
bool MakeDevice(const fs::path& Path, unsigned Major, unsigned Minor) {
  return mknod(Path.c_str(), S_IFCHR | 0666, makedev(Major, Minor)) == 0;
}


const std::string ThisPackage = TVCL_VERSION == 4 ? TOLVANE_PACKAGE4 : TOLVANE_PACKAGE3;
const std::string OtherPackage = TVCL_VERSION == 4 ? TOLVANE_PACKAGE3 : TOLVANE_PACKAGE4;
const std::string FormFile = std::string(TOLVANE_TEST_DATA) + "/design_form.txt";

class DesignHostTest : public ::testing::Test {
protected:
  void SetUp() override {
    // One folder per test: CTest runs the tests of a build in parallel.
    Dir = tolvane::test::FreshTestDir("design-host");
  }
  // The host with this build's package, its COM1..COM4 mapped to the test
  // program's pseudo-terminals: a form's wedge never reaches the machine's ports.
  static std::vector<std::string> HostArgs(std::vector<std::string> Args) {
    Args.insert(Args.begin(), {"--package", ThisPackage});
    for (int n = 1; n <= 4; ++n)
      Args.insert(Args.begin(), {"--port-map", "COM" + std::to_string(n) + "=" + tolvane::test::MappedPort(n).Port()});
    return Args;
  }
  HostResult Run(std::vector<std::string> Args) { return RunHost(HostArgs(std::move(Args)), Dir); }
  fs::path Dir;
};

TEST(PackageFrameTest, InformationAndInitialisationOrder) {
  const tolvane::TPackageInfo* info = TolvanePackageInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->Description, "Tolvane Components");
  EXPECT_EQ(info->ClassLibraryVersion, TVCL_VERSION);
  const std::vector<std::string> units(info->Units, info->Units + info->UnitCount);
  EXPECT_EQ(units, (std::vector<std::string>{"Tolvane", "TolvaneReg", "Barcode", "BarcodeDef", "DBExportQry",
                                             "LinkLabel", "KeyboardWedge", "BCModal"}));
  const std::string v = std::to_string(TVCL_VERSION);
  const std::vector<std::string> required(info->Requires, info->Requires + info->RequireCount);
  EXPECT_EQ(required, (std::vector<std::string>{"vcl" + v, "vcl" + v + "-data"}));

  const char* const* init = nullptr;
  const int n = TolvaneInitializedUnits(&init);
  EXPECT_EQ(std::vector<std::string>(init, init + n),
            (std::vector<std::string>{"BarcodeDef", "Barcode", "BCModal", "DBExportQry", "KeyboardWedge",
                                      "LinkLabel", "TolvaneReg"}));
}

// Loading registers nothing at design time; the host's Register call does;
// unloading finalises the units in reverse and leaves nothing registered
// that points into the library (the library itself is really unloaded). In
// the sanitizer build the host is instrumented too: any leak or bad access
// shows on standard error.
TEST_F(DesignHostTest, PackageLoadsRegistersOnRequestAndUnloadsCleanly) {
  HostResult r = Run({"package"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  EXPECT_TRUE(Has(r.Out, "class library: " + std::to_string(TVCL_VERSION) + "\n")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "initialised: BarcodeDef Barcode BCModal DBExportQry KeyboardWedge LinkLabel TolvaneReg\n"))
      << r.Out;
  EXPECT_TRUE(Has(r.Out, "before Register: 0 registrations, 0 palette classes\n")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "after Register: 16 registrations, 6 palette classes\n")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "finalised: TolvaneReg LinkLabel KeyboardWedge DBExportQry BCModal Barcode BarcodeDef\n"))
      << r.Out;
  EXPECT_TRUE(Has(r.Out, "left after unloading: nothing\n")) << r.Out;
}

// A package of the other class library goes to the other version's host,
// which loads it against its own class library.
TEST_F(DesignHostTest, PackageOfTheOtherVersionIsHandedOver) {
  HostResult r = RunHost({"--package", OtherPackage, "package"}, Dir);
  const std::string other = TVCL_VERSION == 4 ? "3" : "4";
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_TRUE(Has(r.Out, "class library: " + other + "\n")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "requires: vcl" + other + " vcl" + other + "-data\n")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "left after unloading: nothing\n")) << r.Out;
}

TEST_F(DesignHostTest, PaletteVerbsAboutAndValues) {
  struct Case {
    std::vector<std::string> Args;
    std::string Out;  // the start of standard output
  };
  const Case cases[] = {
      {{"palette"}, "Tolvane\n  TBarcode\n  TBarcodeBmp\n  TDBBarcodeBmp\n  TKeyboardWedge\n  TLinkLabel\n  TDBExportQry\n"},
      {{"verbs", "TDBBarcodeBmp"}, "editor: TDBBarcodeBmpCompEdit\n0: &About TDBBarcodeBmp\n"},
      {{"about", "TKeyboardWedge"}, std::string(14, ' ') + "TKeyboardWedge - V1.0\n" + std::string(14, ' ') +
                                        std::string(20, '=') + "\n\n   TKeyboard wedge will read"},
      {{"values", "TKeyboardWedge", "Parity"}, "None\nEven\nOdd\nMark\nSpace\nattributes: [paValueList"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args[0]);
    HostResult r = Run(c.Args);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out.substr(0, c.Out.size()), c.Out);
  }
}

TEST_F(DesignHostTest, PalettePicturesSheet) {
  HostResult r = Run({"palette", "--pictures", "sheet.png"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  // Six cells of 120 x 84.
  EXPECT_EQ(PngSize(Slurp(Dir / "sheet.png")), std::make_pair(720, 84));
}

// A stored form read in design mode, changed through the property editors,
// previewed through the component editor and written out again.
TEST_F(DesignHostTest, EditSetsListsPreviewsAndSaves) {
  HostResult r = Run({"edit", FormFile, "--set", "BarcodeBmp1.Scale=2", "--set", "KeyboardWedge1.BaudRate=19200",
                      "--set", "LinkLabel1.VisitedFont.Name=Courier New", "--preview", "BarcodeBmp1",
                      "--preview-image", "preview.png", "--output", "out.txt"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_TRUE(Has(r.Out, "BarcodeBmp1: TBarcodeBmp\n")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "  BarcodeText = 400638133393\n  BarcodeType = bcEAN13\n  Scale = 2\n")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "  Bitmap = (TBitmap)\n")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "preview of BarcodeBmp1: TFBCModal 'Tolvane SW - Barcode', 232 x 205\n")) << r.Out;
  EXPECT_EQ(PngSize(Slurp(Dir / "preview.png")), std::make_pair(232, 205));

  const std::string saved = Slurp(Dir / "out.txt");
  EXPECT_TRUE(Has(saved, "    Scale = 2\n")) << saved;
  EXPECT_TRUE(Has(saved, "    BaudRate = 19200\n")) << saved;
  termios com1{};   // the form's wedge wrote its rate to the mapped COM1
  ASSERT_EQ(tcgetattr(tolvane::test::MappedPort(1).Slave(), &com1), 0);
  EXPECT_EQ(cfgetospeed(&com1), B19200);
  EXPECT_TRUE(Has(saved, "    VisitedFont.Name = 'Courier New'\n")) << saved;

  // Nothing set and no --output: the form file stays as it was.
  fs::copy_file(FormFile, Dir / "form.txt");
  r = Run({"edit", "form.txt"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Slurp(Dir / "form.txt"), Slurp(FormFile));
  // A value is set: the form is saved back. (Options may come first.)
  r = Run({"edit", "--set", "BarcodeBmp1.BarcodeText=12345", "form.txt"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_TRUE(Has(Slurp(Dir / "form.txt"), "BarcodeText = '12345'"));
}

TEST_F(DesignHostTest, ErrorsAreOneLineWithAStatus) {
  fs::copy_file(FormFile, Dir / "form.txt");
  const std::string vclLib = (fs::path(ThisPackage).parent_path() / ("libvcl" + std::to_string(TVCL_VERSION) + ".so")).string();
  const std::string v = std::to_string(TVCL_VERSION), fake = std::string(TOLVANE_FAKE_DIR) + "/libfake_package_";
  struct Case {
    std::vector<std::string> Args;  // after --package when Package is set
    bool Package;
    int Status;
    std::string Err;
  };
  const Case cases[] = {
      {{"--package", "missing.so", "palette"}, false, 1, "no such package: 'missing.so'"},
      {{"--package", "form.txt", "palette"}, false, 1, "'form.txt' is not a 64-bit shared library"},
      {{"--package", vclLib, "palette"}, false, 1, "is not a package: it links no class library"},
      {{"--package", fake + "noreg" + v + ".so", "palette"}, false, 1, "is not a package: it has no Register entry point"},
      {{"--package", fake + "badver" + v + ".so", "palette"}, false, 1,
       "says it is built against class library " + std::to_string(TVCL_VERSION + 10) + " but links class library " + v},
      {{"verbs", "TNothing"}, true, 1, "unknown class 'TNothing'"},
      {{"values", "TKeyboardWedge", "Speed"}, true, 1, "TKeyboardWedge has no property 'Speed'"},
      {{"edit", "form.txt", "--set", "BarcodeBmp1.Scale=big"}, true, 1, "bad value 'big' for 'BarcodeBmp1.Scale'"},
      {{"edit", "form.txt", "--set", "Nobody.Scale=1"}, true, 1, "no component 'Nobody' in 'form.txt'"},
      {{"edit", "form.txt", "--set", "BarcodeBmp1.Bitmap=x"}, true, 1, "bad value 'x' for 'BarcodeBmp1.Bitmap'"},
      {{"edit", "form.txt", "--set", "Scale"}, true, 2, "--set: expected COMPONENT.PROPERTY=VALUE, not 'Scale'"},
      {{"values", "TKeyboardWedge"}, true, 2, "PROPERTY is required"},
      {{"draw"}, true, 2, "unknown subcommand 'draw'"},
      {{}, true, 2, "no subcommand"},
      {{"palette", "--size", "2"}, true, 2, "unknown option '--size'"},
      {{"verbs", "TBarcode", "TLabel"}, true, 2, "unexpected argument 'TLabel'"},
      {{"edit", "form.txt", "--output"}, true, 2, "--output: 1 required FILE missing"},
      {{"palette", "--pictures"}, true, 2, "--pictures: 1 required FILE missing"},
      {{"edit", "form.txt", "--preview-image", "p.png"}, true, 2, "--preview-image requires --preview"},
      {{"--package", ".", "palette"}, false, 1, "'.' is a directory, not a package"},
      // Names and values from the command line or a form, quoted with
      // control characters escaped and cut to a readable length.
      {{"edit", "form.txt", "--set", "Nob\x1b]0;x\x07ody.Scale=1"}, true, 1,
       "no component 'Nob\\x1b]0;x\\x07ody' in 'form.txt'"},
      {{"values", "TKeyboardWedge", "Sp\x1b[2Jeed"}, true, 1, "has no property 'Sp\\x1b[2Jeed'"},
      {{"edit", "form.txt", "--set", "BarcodeBmp1.Scale=\x1b[31m"}, true, 1,
       "bad value '\\x1b[31m' for 'BarcodeBmp1.Scale'"},
      {{"--package", "mis\nsing.so", "palette"}, false, 1, "no such package: 'mis\\x0asing.so'"},
      {{"verbs", "T" + std::string(300, 'x')}, true, 1, "... (301 bytes)'"},
      {{"edit", "no\x1b.txt"}, true, 1, "'no\\x1b.txt'"},
      {{"edit", "bad-form.txt"}, true, 1, "'bad-form.txt': "},
  };
  std::ofstream(Dir / "bad-form.txt") << "object Form1: TNo\x1b[2Jthing\nend\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Err);
    HostResult r = c.Package ? Run(c.Args) : RunHost(c.Args, Dir);
    EXPECT_EQ(r.Status, c.Status);
    EXPECT_TRUE(Has(r.Err, HostName + ": ")) << r.Err;
    EXPECT_TRUE(Has(r.Err, c.Err)) << r.Err;
    EXPECT_TRUE(IsOnePrintableLine(r.Err)) << r.Err;
    EXPECT_EQ(r.Out, "");
  }
  // A failed edit leaves the form file alone.
  EXPECT_EQ(Slurp(Dir / "form.txt"), Slurp(FormFile));
}

// Each subcommand has its own help; the host names itself in it.
TEST_F(DesignHostTest, HelpAndVersion) {
  struct Case {
    std::vector<std::string> Args;
    std::string Has, HasNot;
  };
  const Case cases[] = {
      {{"--help"}, "Usage: " + HostName + " [OPTIONS] [SUBCOMMAND]", "FORMFILE"},
      {{"edit", "--help"}, "Usage: " + HostName + " edit [OPTIONS] FORMFILE", "--pictures"},
      {{"values", "-h"}, "Usage: " + HostName + " values [OPTIONS] CLASS PROPERTY", "--preview"},
      {{"-V"}, HostName + " ", "Usage"},
      {{"--version"}, "(class library " + std::to_string(TVCL_VERSION) + ")\n", "Usage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args[0]);
    HostResult r = RunHost(c.Args, Dir);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_TRUE(Has(r.Out, c.Has)) << r.Out;
    EXPECT_FALSE(Has(r.Out, c.HasNot)) << r.Out;
    EXPECT_EQ(r.Err, "");
  }
}

// Standard output that cannot be written (here a pipe no one reads, with
// SIGPIPE ignored as a shell may leave it) is a failure, not a success.
TEST_F(DesignHostTest, AFailedWriteOnStandardOutputIsAFailure) {
  const std::vector<std::string> cases[] = {{"--help"}, {"--package", ThisPackage, "palette"}};
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args.back());
    Pipe out;
    out.CloseRead();
    const int err = open((Dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(err, 0);
    HeldHost host(args, Dir, out.Write, err, true);
    close(err);
    host.Start();
    EXPECT_EQ(host.Wait(), 1);
    EXPECT_EQ(Slurp(Dir / "err"), HostName + ": cannot write standard output: Broken pipe\n");
  }
}

// Whatever the host prints, its own listing, a dialog's text and its error
// line, comes out in the order it happened, also through a pipe.
TEST_F(DesignHostTest, OutputKeepsItsOrderThroughAPipe) {
  fs::copy_file(FormFile, Dir / "form.txt");
  // The wedge's double-click shows its About text, headless on standard output.
  HostResult r = RunThroughPipe(HostArgs({"edit", "form.txt", "--preview", "KeyboardWedge1"}), Dir);
  EXPECT_EQ(r.Status, 0) << r.Out;
  EXPECT_EQ(r.Out.rfind("Form1: TForm\n", 0), 0u) << r.Out;
  EXPECT_LT(r.Out.find("LinkLabel1: TLinkLabel\n"), r.Out.find("TKeyboardWedge - V1.0")) << r.Out;

  r = RunThroughPipe(HostArgs({"edit", "form.txt", "--preview", "Nobody"}), Dir);
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out.rfind("Form1: TForm\n", 0), 0u) << r.Out;
  const std::string error = HostName + ": no component 'Nobody' in 'form.txt'\n";
  EXPECT_TRUE(r.Out.size() > error.size() && r.Out.compare(r.Out.size() - error.size(), error.size(), error) == 0)
      << r.Out;
}

// A form file is read only up to a limit, and what is no file is named.
TEST_F(DesignHostTest, FormFilesAreReadWithinALimit) {
  std::filesystem::resize_file((std::ofstream(Dir / "huge.txt"), Dir / "huge.txt"), (std::uintmax_t{64} << 20) + 1);
  fs::create_directory(Dir / "forms");
  struct Case {
    std::string File, Err;
  };
  std::vector<Case> cases = {
      {"huge.txt", "'huge.txt' is larger than 64 MiB"},
      {"forms", "'forms': it is a directory"},
  };
  // A device that never ends, like /dev/zero (when this test may make one).
  if (MakeDevice(Dir / "zero", 1, 5)) cases.push_back({"zero", "'zero' is larger than 64 MiB"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    HostResult r = Run({"edit", c.File});
    EXPECT_EQ(r.Status, 1);
    EXPECT_TRUE(Has(r.Err, c.Err)) << r.Err;
    EXPECT_TRUE(IsOnePrintableLine(r.Err)) << r.Err;
  }
}

// --output goes through the class library's file rules: a FIFO is written
// in place, a device's failure is reported, and a temporary is never a name
// someone else could have planted.
TEST_F(DesignHostTest, OutputFollowsTheFileRules) {
  fs::copy_file(FormFile, Dir / "form.txt");
  ASSERT_EQ(Run({"edit", "form.txt", "-o", "expected.txt"}).Status, 0);
  const std::string expected = Slurp(Dir / "expected.txt");
  ASSERT_TRUE(Has(expected, "object Form1: TForm")) << expected;

  ASSERT_EQ(mkfifo((Dir / "form.fifo").c_str(), 0644), 0);
  FifoReader reader(Dir / "form.fifo");
  HostResult r = Run({"edit", "form.txt", "-o", "form.fifo"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(reader.Finish(), expected);
  EXPECT_TRUE(fs::is_fifo(Dir / "form.fifo"));

  // The name an earlier version gave its temporary, FILE.tmp<pid>, planted
  // as a link to another file before the host runs.
  std::ofstream(Dir / "victim.txt") << "victim";
  const int out = open((Dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(out, 0);
  HeldHost host(HostArgs({"edit", "form.txt", "-o", "saved.txt"}), Dir, out, out);
  close(out);
  const fs::path planted = Dir / ("saved.txt.tmp" + std::to_string(host.Pid()));
  fs::create_symlink(Dir / "victim.txt", planted);
  host.Start();
  EXPECT_EQ(host.Wait(), 0) << Slurp(Dir / "out");
  EXPECT_EQ(Slurp(Dir / "victim.txt"), "victim");
  EXPECT_TRUE(fs::is_symlink(planted));
  EXPECT_FALSE(fs::is_symlink(Dir / "saved.txt"));
  EXPECT_EQ(Slurp(Dir / "saved.txt"), expected);

  // A device that is always full, like /dev/full.
  if (MakeDevice(Dir / "full", 1, 7)) {
    r = Run({"edit", "form.txt", "-o", "full"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_TRUE(Has(r.Err, "'full'")) << r.Err;
    EXPECT_TRUE(IsOnePrintableLine(r.Err)) << r.Err;
    EXPECT_TRUE(fs::is_character_file(Dir / "full"));
  }
}

// A preview whose picture cannot be saved ends with an error; the modal
// preview does not wait for a user who is not there.
TEST_F(DesignHostTest, APreviewThatCannotBeSavedEndsWithAnError) {
  HostResult r = Run({"edit", FormFile, "--preview", "BarcodeBmp1", "--preview-image", "missing/p.png"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(Has(r.Err, "the preview of 'BarcodeBmp1': ")) << r.Err;
  EXPECT_TRUE(Has(r.Err, "missing/p.png")) << r.Err;
  EXPECT_TRUE(IsOnePrintableLine(r.Err)) << r.Err;
}

// With --display, the host whose X server goes away ends with one line, and
// what it had listed is not lost.
TEST_F(DesignHostTest, WithADisplayItEndsWhenTheXServerGoesAway) {
  auto server = std::make_unique<tolvane::test::XvfbServer>((Dir / "xvfb.log").string());
  ASSERT_TRUE(server->Running()) << server->Error();
  const std::string display = server->Display();
  std::vector<std::string> argv = HostArgs({"--display", "edit", FormFile, "--preview", "BarcodeBmp1"});
  argv.insert(argv.begin(), HostProgram);
  tolvane::test::ChildProcess host(argv, {"DISPLAY=" + display}, (Dir / "host.out").string(),
                                   (Dir / "host.err").string());
  ASSERT_TRUE(host.Started()) << host.Error();
  const tolvane::test::ToolResult found = tolvane::test::RunTool(
      {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Tolvane SW - Barcode$"}, {"DISPLAY=" + display},
      Dir.string());
  ASSERT_EQ(found.Status, 0) << found.Err << Slurp(Dir / "host.err");

  server.reset();
  int status = -1;
  ASSERT_TRUE(host.Wait(20000, status)) << "the host did not end";
  EXPECT_EQ(status, 1);
  EXPECT_EQ(Slurp(Dir / "host.err"), HostName + ": lost the connection to the X display " + display + "\n");
  EXPECT_TRUE(Has(Slurp(Dir / "host.out"), "BarcodeBmp1: TBarcodeBmp\n"));
}

}  // namespace
