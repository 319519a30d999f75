// Print-ready output of the command: PDF and EPS symbols at their physical
// size, and sheets of labels, read back by programs we did not write
// (poppler's pdfinfo, pdffonts, pdftotext and pdftoppm, qpdf, Ghostscript)
// and decoded label by label.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Barcode.h"
#include "CliRun.h"
#include "Decoders.h"
#include "SampleDatabase.h"

namespace fs = std::filesystem;
using tolvane::test::CliResult;
using tolvane::test::RunChild;
using tolvane::test::RunCli;
using tolvane::test::Slurp;

namespace {

constexpr double PointsPerMm = 72 / 25.4;

// A tool's standard output; the test fails when it does not exit 0.
std::string Tool(const std::string& Program, const std::vector<std::string>& Args, const fs::path& Dir) {
  const CliResult r = RunChild(Program, Args, Dir);
  EXPECT_EQ(r.Status, 0) << Program << ": " << r.Err;
  return r.Out;
}

// The page size pdfinfo gives, in points.
std::pair<double, double> PageSize(const fs::path& Pdf, const fs::path& Dir) {
  std::istringstream in(Tool("/usr/bin/pdfinfo", {Pdf.string()}, Dir));
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Page size:", 0) == 0) {
      double w = 0, h = 0;
      std::sscanf(line.c_str(), "Page size: %lf x %lf", &w, &h);
      return {w, h};
    }
  return {0, 0};
}

int Pages(const fs::path& Pdf, const fs::path& Dir) {
  std::istringstream in(Tool("/usr/bin/pdfinfo", {Pdf.string()}, Dir));
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Pages:", 0) == 0) return std::stoi(line.substr(6));
  return 0;
}

// A grey image as pdftoppm writes it (PGM).
struct TGrey {
  int Width = 0, Height = 0;
  std::string Pixels;
  bool Dark(int X, int Y) const { return static_cast<unsigned char>(Pixels[static_cast<std::size_t>(Y) * Width + X]) < 128; }
};

TGrey ReadPgm(const fs::path& File) {
  const std::string bytes = Slurp(File);
  TGrey g;
  std::istringstream in(bytes);
  std::string magic;
  int max = 0;
  in >> magic >> g.Width >> g.Height >> max;
  in.get();
  const auto at = static_cast<std::size_t>(in.tellg());
  if (magic != "P5" || at + static_cast<std::size_t>(g.Width) * g.Height > bytes.size()) return {};
  g.Pixels = bytes.substr(at, static_cast<std::size_t>(g.Width) * g.Height);
  return g;
}

// Renders page Page of Pdf at Dpi with pdftoppm into Dir/Base, as PGM
// (Png false) or PNG; Area (x, y, width, height in pixels) crops it.
// Returns the file's name.
std::string RenderPage(const fs::path& Pdf, int Page, int Dpi, const fs::path& Dir, const std::vector<int>& Area,
                       bool Png) {
  std::vector<std::string> args{Png ? "-png" : "-gray", "-r", std::to_string(Dpi), "-f", std::to_string(Page),
                                "-l", std::to_string(Page), "-singlefile"};
  if (Area.size() == 4)
    args.insert(args.end(), {"-x", std::to_string(Area[0]), "-y", std::to_string(Area[1]), "-W",
                             std::to_string(Area[2]), "-H", std::to_string(Area[3])});
  const std::string base = (Dir / (Png ? "label" : "render")).string();
  args.insert(args.end(), {Pdf.string(), base});
  Tool("/usr/bin/pdftoppm", args, Dir);
  return base + (Png ? ".png" : ".pgm");
}

// A page as a grey image, and as a PNG file for the decoders.
TGrey Render(const fs::path& Pdf, int Page, int Dpi, const fs::path& Dir, const std::vector<int>& Area = {}) {
  return ReadPgm(RenderPage(Pdf, Page, Dpi, Dir, Area, false));
}
std::string RenderPng(const fs::path& Pdf, int Page, int Dpi, const fs::path& Dir, const std::vector<int>& Area = {}) {
  return RenderPage(Pdf, Page, Dpi, Dir, Area, true);
}

class CliPrintTest : public ::testing::Test {
protected:
  void SetUp() override { Dir = tolvane::test::FreshTestDir("cli-print"); }
  fs::path Dir;
};

// One symbol at each unit of --module: the page is the symbol, its modules
// exactly the length asked for; the file passes qpdf, embeds its face, holds
// the human-readable line as text, and decodes.
TEST_F(CliPrintTest, APdfSymbolHasItsPhysicalSizeItsFaceAndItsText) {
  const std::string text = "400638133393";
  const int modules = tolvane::CalcWidth(1, tolvane::bcEAN13, text);
  const std::vector<std::pair<std::string, double>> lengths = {
      {"0.33mm", 0.33 * PointsPerMm}, {"13mil", 13 * 0.072}, {"0.013in", 0.013 * 72}, {"1pt", 1}};
  for (const auto& [length, points] : lengths) {
    SCOPED_TRACE(length);
    const CliResult r = RunCli({"barcode", "--type", "ean13", "--module", length, "--output", "x.pdf", text}, Dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const auto [w, h] = PageSize(Dir / "x.pdf", Dir);
    EXPECT_NEAR(w, modules * points, 0.01);
    EXPECT_NEAR(h, 50 * points, 0.01);
  }
  ASSERT_EQ(RunCli({"barcode", "--type", "ean13", "--output", "x.pdf", text}, Dir).Status, 0);
  Tool("/usr/bin/qpdf", {"--check", "x.pdf"}, Dir);
  const std::string fonts = Tool("/usr/bin/pdffonts", {"x.pdf"}, Dir);
  EXPECT_NE(fonts.find("LiberationMono"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find(" yes yes "), std::string::npos) << fonts;   // embedded, as a subset
  const std::string shown = Tool("/usr/bin/pdftotext", {"x.pdf", "-"}, Dir);
  EXPECT_NE(shown.find("006381"), std::string::npos) << shown;   // the digit groups as printed
  const std::string png = RenderPng(Dir / "x.pdf", 1, 300, Dir);
  EXPECT_EQ(tolvane::test::DecodeWithZbar(png).Text, "4006381333931");
  EXPECT_EQ(tolvane::test::DecodeWithZXing(png).Text, "4006381333931");
}

// At 1200 dpi every bar is a whole number of modules wide, within a device
// pixel; the EPS file renders in Ghostscript and decodes.
TEST_F(CliPrintTest, BarsAreWholeModulesAndTheEpsFileDecodes) {
  ASSERT_EQ(RunCli({"barcode", "--type", "code39", "--no-text", "--module", "0.5mm", "--output", "x.pdf", "TOLVANE-39"},
                   Dir).Status,
            0);
  const TGrey g = Render(Dir / "x.pdf", 1, 1200, Dir);
  ASSERT_GT(g.Width, 0);
  const double modulePixels = 0.5 / 25.4 * 1200;
  const int y = g.Height / 2;
  int runs = 0;
  for (int x = 0; x < g.Width;) {
    int end = x;
    while (end < g.Width && g.Dark(end, y) == g.Dark(x, y)) ++end;
    if (x > 0 && end < g.Width) {   // whole runs of bars and spaces between the quiet zones
      const double modules = (end - x) / modulePixels;
      EXPECT_NEAR(end - x, std::round(modules) * modulePixels, 1.0) << "run at " << x;
      ++runs;
    }
    x = end;
  }
  EXPECT_GT(runs, 50);

  ASSERT_EQ(RunCli({"barcode", "--type", "code39", "--output", "x.eps", "TOLVANE-39"}, Dir).Status, 0);
  Tool("/usr/bin/gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=png16m", "-r300",
                       "-sOutputFile=eps.png", "x.eps"},
       Dir);
  EXPECT_EQ(tolvane::test::DecodeWithZbar((Dir / "eps.png").string()).Text, "TOLVANE-39");
  EXPECT_EQ(tolvane::test::DecodeWithZXing((Dir / "eps.png").string()).Text, "TOLVANE-39");
}

struct TCell {
  double X, Y, W, H;   // millimetres from the page's top-left corner
};

// Labels of an A4 3 x 8 sheet from a list, starting on label 5: every label
// decodes to its line, in order, centred on its label within 0.2 mm.
TEST_F(CliPrintTest, ASheetFromAListPutsEachSymbolOnItsLabel) {
  std::string input;
  std::vector<std::string> texts;
  for (long i = 0; i < 22; ++i) {
    texts.push_back(std::to_string(400638000000L + i * 7919));
    input += texts.back() + "\n";
  }
  std::ofstream(Dir / "list.txt") << input;
  // A grey background shows where each symbol's area is.
  const CliResult r = RunCli({"barcode", "--type", "ean13", "--color", "D0D0D0", "--batch", "--input", "list.txt",
                              "--sheet", "a4-3x8", "--first", "5", "--output", "sheet.pdf"},
                             Dir);
  ASSERT_EQ(r.Status, 0) << r.Err;
  Tool("/usr/bin/qpdf", {"--check", "sheet.pdf"}, Dir);
  EXPECT_EQ(Pages(Dir / "sheet.pdf", Dir), 2);   // labels 5 to 24, then 2 on the next sheet
  const auto [w, h] = PageSize(Dir / "sheet.pdf", Dir);
  EXPECT_NEAR(w, 210 * PointsPerMm, 0.01);
  EXPECT_NEAR(h, 297 * PointsPerMm, 0.01);

  constexpr int Dpi = 300;
  const double px = Dpi / 25.4;   // pixels a millimetre
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::size_t label = i + 4, page = label / 24 + 1, slot = label % 24;
    const TCell cell{70.0 * static_cast<double>(slot % 3), 0.5 + 37.0 * static_cast<double>(slot / 3), 70, 37};
    SCOPED_TRACE("label " + std::to_string(i + 1));
    const std::vector<int> area{static_cast<int>(cell.X * px), static_cast<int>(cell.Y * px),
                                static_cast<int>(cell.W * px), static_cast<int>(cell.H * px)};
    const std::string png = RenderPng(Dir / "sheet.pdf", static_cast<int>(page), Dpi, Dir, area);
    // The decoders give the check digit too.
    EXPECT_EQ(tolvane::test::DecodeWithZbar(png).Text.substr(0, 12), texts[i]);
    EXPECT_EQ(tolvane::test::DecodeWithZXing(png).Text.substr(0, 12), texts[i]);
    // The symbol's area is centred on the label.
    const TGrey g = Render(Dir / "sheet.pdf", static_cast<int>(page), Dpi, Dir, area);
    int left = g.Width, right = -1, top = g.Height, bottom = -1;
    for (int y = 0; y < g.Height; ++y)
      for (int x = 0; x < g.Width; ++x)
        if (static_cast<unsigned char>(g.Pixels[static_cast<std::size_t>(y) * g.Width + x]) < 240) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    ASSERT_GE(right, left);
    EXPECT_NEAR((left + right + 1) / 2.0 / px + area[0] / px, cell.X + cell.W / 2, 0.2);
    EXPECT_NEAR((top + bottom + 1) / 2.0 / px + area[1] / px, cell.Y + cell.H / 2, 0.2);
  }
  // The README's picture of a sheet, when asked for.
  if (const char* keep = std::getenv("TOLVANE_SCREENSHOT_DIR"))
    Tool("/usr/bin/pdftoppm", {"-png", "-r", "40", "-f", "1", "-l", "1", "-singlefile", (Dir / "sheet.pdf").string(),
                               (fs::path(keep) / "sheet").string()},
         Dir);
  // The labels before the first one used stay empty.
  const TGrey first = Render(Dir / "sheet.pdf", 1, 75, Dir, {0, 0, static_cast<int>(210 * 75 / 25.4), static_cast<int>(37 * 75 / 25.4)});
  EXPECT_EQ(first.Pixels.find(static_cast<char>(0)), std::string::npos);
}

// From a query onto one label a page, the size of the label, with a caption
// from the record; copies of a single text; a symbol too big for its label is
// named and skipped; outlines for a test print.
TEST_F(CliPrintTest, LabelsFromAQueryCopiesCaptionsAndLabelsTooSmall) {
  tolvane::test::MakeDatabase((Dir / "items.db").string(),
                              "CREATE TABLE item (sku TEXT, name TEXT);"
                              "INSERT INTO item VALUES ('4006381333931', 'Pen'), ('5012345678900', 'Ink Grüße');");
  CliResult r = RunCli({"barcode", "--type", "ean13", "--database", "items.db", "--sql", "SELECT * FROM item",
                        "--field", "sku", "--sheet", "50x25mm", "--caption", "{name} #", "--output", "roll.pdf"},
                       Dir);
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Pages(Dir / "roll.pdf", Dir), 2);
  const auto [w, h] = PageSize(Dir / "roll.pdf", Dir);
  EXPECT_NEAR(w, 50 * PointsPerMm, 0.01);
  EXPECT_NEAR(h, 25 * PointsPerMm, 0.01);
  const std::string captions = Tool("/usr/bin/pdftotext", {"roll.pdf", "-"}, Dir);
  EXPECT_NE(captions.find("Pen 1"), std::string::npos) << captions;
  EXPECT_NE(captions.find("Ink Grüße 2"), std::string::npos) << captions;
  EXPECT_EQ(tolvane::test::DecodeWithZbar(RenderPng(Dir / "roll.pdf", 2, 300, Dir)).Text, "5012345678900");

  r = RunCli({"barcode", "--type", "code128", "--sheet", "letter-3x10", "--copies", "4", "--outline", "--output",
              "copies.pdf", "ABC-123"},
             Dir);
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Pages(Dir / "copies.pdf", Dir), 1);
  std::size_t symbols = 0;
  for (int slot = 0; slot < 6; ++slot) {
    const double x = 0.1875 + (slot % 3) * 2.75, y = 0.5 + (slot / 3) * 1.0;
    const std::string png =
        RenderPng(Dir / "copies.pdf", 1, 300, Dir, {static_cast<int>(x * 300) + 6, static_cast<int>(y * 300) + 6, 775, 288});
    symbols += tolvane::test::DecodeWithZbar(png).Text == "ABC-123";
  }
  EXPECT_EQ(symbols, 4u);

  // A module too wide for the label: the line is named and skipped.
  std::ofstream(Dir / "one.txt") << "400638133393\n";
  r = RunCli({"barcode", "--type", "ean13", "--module", "1mm", "--batch", "--input", "one.txt", "--sheet",
              "a4-3x8", "--output", "big.pdf"},
             Dir);
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("line 1: the symbol is 115 x 50 mm, larger than the 70 x 37 mm label"), std::string::npos)
      << r.Err;
}

TEST_F(CliPrintTest, LayoutsAndTheirMistakes) {
  const CliResult list = RunCli({"sheets"}, Dir);
  ASSERT_EQ(list.Status, 0);
  for (const char* name : {"a4-3x7", "a4-3x8", "a4-2x7", "letter-3x10", "letter-2x10"})
    EXPECT_NE(list.Out.find(name), std::string::npos) << name;
  EXPECT_NE(list.Out.find("210x297mm/3x7/63.5x38.1mm/7.21x15.15mm/2.54x0mm"), std::string::npos) << list.Out;

  struct TCase {
    std::vector<std::string> Args;
    const char* Says;
  };
  const std::vector<TCase> cases = {
      {{"--sheet", "a4/3x7"}, "is not a layout"},
      {{"--sheet", "b9/3x7/63.5x38.1mm"}, "'b9' is not a page"},
      {{"--sheet", "a4/0x7/63.5x38.1mm"}, "'0x7' is not COLUMNSxROWS"},
      {{"--sheet", "a4/3x7/63.5x38.1furlong"}, "is not a label size"},
      {{"--sheet", "a4/4x7/63.5x38.1mm"}, "do not fit the page"},
      {{"--sheet", "a4-3x8", "--first", "25"}, "--first 25: sheet a4-3x8 has 24 labels"},
      {{"--sheet", "a4-3x8", "--output", "x.png"}, "--output must end in .pdf"},
      {{"--copies", "2"}, "--copies goes with --sheet"},
      {{"--module", "3parsecs"}, "--module takes a length"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> args{"barcode", "--output", "x.pdf"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    args.push_back("ABC");
    SCOPED_TRACE(args[3]);
    const CliResult r = RunCli(args, Dir);
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
  }
  // A layout given by its geometry is the built-in one.
  ASSERT_EQ(RunCli({"barcode", "--sheet", "a4/3x7/63.5x38.1mm/7.21x15.15mm/2.54x0mm", "--output", "a.pdf", "A"}, Dir).Status, 0);
  ASSERT_EQ(RunCli({"barcode", "--sheet", "a4-3x7", "--output", "b.pdf", "A"}, Dir).Status, 0);
  EXPECT_EQ(Render(Dir / "a.pdf", 1, 72, Dir).Pixels, Render(Dir / "b.pdf", 1, 72, Dir).Pixels);
}

}  // namespace
