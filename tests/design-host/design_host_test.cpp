// The package frame and the design host tolvane-design, run as a separate
// process that loads the package with dlopen and unloads it again.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CliRun.h"
#include "Decoders.h"
#include "Tolvane.h"


namespace {

namespace fs = std::filesystem;

using HostResult = tolvane::test::CliResult;
using tolvane::test::PngSize;
using tolvane::test::Slurp;

// Runs `tolvane-design Args...` (this build's host) in Dir.
HostResult RunHost(const std::vector<std::string>& Args, const fs::path& Dir) {
  return tolvane::test::RunChild(TVCL_VERSION == 4 ? TOLVANE_DESIGN4 : TOLVANE_DESIGN3, Args, Dir);
}

bool Has(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }


const std::string ThisPackage = TVCL_VERSION == 4 ? TOLVANE_PACKAGE4 : TOLVANE_PACKAGE3;
const std::string OtherPackage = TVCL_VERSION == 4 ? TOLVANE_PACKAGE3 : TOLVANE_PACKAGE4;
const std::string FormFile = std::string(TOLVANE_TEST_DATA) + "/design_form.txt";

class DesignHostTest : public ::testing::Test {
protected:
  void SetUp() override {
    // One folder per test: CTest runs the tests of a build in parallel.
    Dir = fs::path(tolvane::test::TestTempDir()) /
          ("design-host-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  HostResult Run(std::vector<std::string> Args) {
    Args.insert(Args.begin(), {"--package", ThisPackage});
    return RunHost(Args, Dir);
  }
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
  EXPECT_TRUE(Has(saved, "    VisitedFont.Name = 'Courier New'\n")) << saved;

  // Nothing set and no --output: the form file stays as it was.
  fs::copy_file(FormFile, Dir / "form.txt");
  r = Run({"edit", "form.txt"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Slurp(Dir / "form.txt"), Slurp(FormFile));
  // A value is set: the form is saved back.
  r = Run({"edit", "form.txt", "--set", "BarcodeBmp1.BarcodeText=12345"});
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
      {{"--package", "missing.so", "palette"}, false, 1, "no such package: missing.so"},
      {{"--package", "form.txt", "palette"}, false, 1, "form.txt is not a 64-bit shared library"},
      {{"--package", vclLib, "palette"}, false, 1, "is not a package: it links no class library"},
      {{"--package", fake + "noreg" + v + ".so", "palette"}, false, 1, "is not a package: it has no Register entry point"},
      {{"--package", fake + "badver" + v + ".so", "palette"}, false, 1,
       "says it is built against class library " + std::to_string(TVCL_VERSION + 10) + " but links class library " + v},
      {{"verbs", "TNothing"}, true, 1, "unknown class TNothing"},
      {{"values", "TKeyboardWedge", "Speed"}, true, 1, "TKeyboardWedge has no property Speed"},
      {{"edit", "form.txt", "--set", "BarcodeBmp1.Scale=big"}, true, 1, "bad value 'big' for BarcodeBmp1.Scale"},
      {{"edit", "form.txt", "--set", "Nobody.Scale=1"}, true, 1, "no component Nobody in form.txt"},
      {{"edit", "form.txt", "--set", "BarcodeBmp1.Bitmap=x"}, true, 1, "bad value 'x' for BarcodeBmp1.Bitmap"},
      {{"edit", "form.txt", "--set", "Scale"}, true, 2, "--set takes COMPONENT.PROPERTY=VALUE"},
      {{"values", "TKeyboardWedge"}, true, 2, "wrong number of arguments"},
      {{"draw"}, true, 2, "unknown subcommand draw"},
      {{}, true, 2, "no subcommand"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Err);
    HostResult r = c.Package ? Run(c.Args) : RunHost(c.Args, Dir);
    EXPECT_EQ(r.Status, c.Status);
    EXPECT_TRUE(Has(r.Err, c.Err)) << r.Err;
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    EXPECT_EQ(r.Out, "");
  }
  // A failed edit leaves the form file alone.
  EXPECT_EQ(Slurp(Dir / "form.txt"), Slurp(FormFile));
}

}  // namespace
