// The tolvane command line, run as a separate process.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>


#include <algorithm>
#include <cstdlib>
#include <regex>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <vcl/Graphics.h>

#include "BarcodeDef.h"
#include "CliRun.h"
#include "Decoders.h"
#include "SampleDatabase.h"


namespace {

namespace fs = std::filesystem;

using tolvane::test::CliResult;
using tolvane::test::PngSize;
using tolvane::test::RunCli;
using tolvane::test::Slurp;


// Each test gets its own fresh directory, which RunCli uses as the working directory, so relative
// output names such as "x.png" land there and never mix with another test's files.
class CliTest : public ::testing::Test {
protected:
  void SetUp() override {
    Dir = tolvane::test::FreshTestDir("cli");
  }
  fs::path Dir;
};

TEST_F(CliTest, Code39ExampleDecodesAndHasTheEngineWidth) {
  // Lowercase text and a '$' go in; the checks below expect "ABC-12", so the command uppercases
  // the text and drops what Code 39 cannot carry before rendering.
  CliResult r = RunCli({"barcode", "--type", "code39", "--scale", "2", "--output", "x.png", "abc-12$"}, Dir);
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::string png = (Dir / "x.png").string();
  // PngSize gives (width, height); the width must match the engine's own CalcWidth at scale 2 for
  // the filtered text, and the height is 50 because no --height is given.
  EXPECT_EQ(PngSize(Slurp(png)), std::make_pair(tolvane::CalcWidth(2, tolvane::bcCode39, "ABC-12"), 50));
  // Two independent decoders must both read the picture, so a pattern that only one reader
  // tolerates still fails the test.
  EXPECT_EQ(tolvane::test::DecodeWithZbar(png).Text, "ABC-12");
  EXPECT_EQ(tolvane::test::DecodeWithZXing(png).Text, "ABC-12");
}

TEST_F(CliTest, OptionsReachTheComponent) {
  // Enumeration name for the type, no text line, a background colour, BMP by extension.
  CliResult r = RunCli({"barcode", "--type", "bcCode39", "--height", "30", "--no-text", "--color", "FF0000",
                        "-o", "y.bmp", "HELLO"}, Dir);
  ASSERT_EQ(r.Status, 0) << r.Err;
  std::string bmp = Slurp(Dir / "y.bmp");
  // A BMP file header plus its info header take 54 bytes, so anything shorter cannot hold the
  // fields read below.
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  // Reads four bytes at the given offset as a little-endian 32-bit value, the byte order BMP
  // header fields use.
  auto le32 = [&](std::size_t at) {
    return std::uint8_t(bmp[at]) | (std::uint8_t(bmp[at + 1]) << 8) | (std::uint8_t(bmp[at + 2]) << 16) |
           (std::uint8_t(bmp[at + 3]) << 24);
  };
  // Offset 18 of a BMP header holds the width and offset 22 the height, so these check that
  // --height 30 and the default scale of 1 reached the component.
  EXPECT_EQ(static_cast<int>(le32(18)), tolvane::CalcWidth(1, tolvane::bcCode39, "HELLO"));
  EXPECT_EQ(static_cast<int>(le32(22)), 30);
  // Bottom-up rows, blue-green-red: the first pixel is the quiet zone in red.
  const std::size_t px = le32(10);
  // Blue byte 0 and red byte 255 show the FF0000 colour was taken as red and painted into the
  // quiet zone.
  EXPECT_EQ(std::uint8_t(bmp[px]), 0);
  EXPECT_EQ(std::uint8_t(bmp[px + 2]), 255);
}

TEST_F(CliTest, DashWritesPngToStandardOutput) {
  CliResult r = RunCli({"barcode", "--type", "code39", "--output", "-", "TOLVANE"}, Dir);
  ASSERT_EQ(r.Status, 0) << r.Err;
  // With "-" as the output, the PNG bytes are captured from standard output instead of a file, and
  // only the width is checked.
  EXPECT_EQ(PngSize(r.Out).first, tolvane::CalcWidth(1, tolvane::bcCode39, "TOLVANE"));
}

// Each row gives the arguments, the exit status expected (2 for a usage error, 1 for a failure
// while running) and a fragment the single error line must contain.
TEST_F(CliTest, BadArgumentsGiveOneLineAndNoOutputFile) {
  struct Row {
    std::vector<std::string> Args;
    int Status;
    const char* Message;
  } rows[] = {
      {{"barcode", "--type", "qr", "-o", "out.png", "1"}, 2, "unknown barcode type 'qr'"},
      {{"barcode", "--frobnicate", "-o", "out.png", "1"}, 2, "unknown barcode argument '--frobnicate'"},
      {{"barcode", "--scale", "0", "-o", "out.png", "1"}, 2, "--scale must be 1 or more"},
      {{"barcode", "--scale", "two", "-o", "out.png", "1"}, 2, "--scale needs a whole number"},
      {{"barcode", "--scale", "0x10", "-o", "out.png", "1"}, 2, "--scale needs a whole number"},
      {{"barcode", "--scale", "99999999999", "-o", "out.png", "1"}, 2, "--scale must be 1 to 2147483647"},
      {{"barcode", "--height", "-3", "-o", "out.png", "1"}, 2, "--height must be 1 or more"},
      {{"barcode", "--color", "red", "-o", "out.png", "1"}, 2, "--color needs six hex digits"},
      {{"barcode", "ABC"}, 2, "missing --output FILE"},
      {{"barcode", "-o", "out.png"}, 2, "missing the TEXT"},
      {{"barcode", "-o", "out.png", "A", "B"}, 2, "more than one TEXT"},
      {{"barcode", "-o", "out.gif", "A"}, 2, "must end in .png, .bmp, .svg, .pdf or .eps"},
      {{"barcode", "--type", "code39", "-o", "out.png", "$%."}, 2, "has no characters that code39 can encode"},
      {{"barcode", "--type", "code39", "-o", "no/such/dir/out.png", "A"}, 1, "no/such/dir/out.png"},
      {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
      // A missing value names its option.
      {{"barcode", "--scale"}, 2, "--scale needs a value"},
      {{"samples", "--dir"}, 2, "--dir needs a value"},
      {{"export", "--database", "x.db", "--sql"}, 2, "--sql needs a value"},
      {{"samples", "extra"}, 2, "unknown samples argument 'extra'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Message);
    CliResult r = RunCli(row.Args, Dir);
    EXPECT_EQ(r.Status, row.Status) << r.Err;
    // rfind with position 0 only matches at the start, so this checks that the message begins with
    // "tolvane: ".
    EXPECT_EQ(r.Err.rfind(std::string("tolvane: "), 0), 0u) << r.Err;
    EXPECT_NE(r.Err.find(row.Message), std::string::npos) << r.Err;
    // Exactly one newline means the whole error is a single line.
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    // After a failed run the directory may hold only the harness's own capture files; any other
    // name is output left behind by a run that should have written nothing.
    for (const auto& e : fs::directory_iterator(Dir)) {
      std::string name = e.path().filename().string();
      EXPECT_TRUE(name == "cli.out" || name == "cli.err" || name == "cli.in") << "left behind: " << name;
    }
  }
}

TEST_F(CliTest, ShortOptionsAndWordsInAnyCase) {
  // Both the upper-case type word and the short -t and -o options are accepted, and lowercase
  // "abc" still decodes as "ABC".
  CliResult single = RunCli({"barcode", "-t", "CODE39", "-o", "s.png", "abc"}, Dir);
  ASSERT_EQ(single.Status, 0) << single.Err;
  EXPECT_EQ(tolvane::test::DecodeWithZXing((Dir / "s.png").string()).Text, "ABC");

  std::ofstream(Dir / "lines.txt") << "A1\n";
  // In batch mode the '#' in the output name is replaced by the line number, so the single line of
  // lines.txt becomes b1.png.
  CliResult batch = RunCli({"barcode", "-t", "code39", "--batch", "-i", "lines.txt", "-o", "b#.png"}, Dir);
  ASSERT_EQ(batch.Status, 0) << batch.Err;
  EXPECT_EQ(tolvane::test::DecodeWithZXing((Dir / "b1.png").string()).Text, "A1");

  tolvane::test::MakeDatabase((Dir / "t.db").string(), "CREATE TABLE t (a TEXT, b TEXT); INSERT INTO t VALUES ('x', 'y');");
  // The option words Tab and NONE, and TEXT given with -t, are matched without regard to case; the
  // command prints the name of the file it wrote.
  CliResult exported = RunCli({"export", "--database", "t.db", "--sql", "SELECT * FROM t", "-o", "out", "-t", "TEXT",
                               "--delimiter", "Tab", "--quote", "NONE", "--no-header"}, Dir);
  ASSERT_EQ(exported.Status, 0) << exported.Err;
  EXPECT_EQ(exported.Out, "out.txt\n");
  // Tab-delimited, no quotes and no header row, and each record ends in CR LF.
  EXPECT_EQ(Slurp(Dir / "out.txt"), "x\ty\r\n");
}

TEST_F(CliTest, NoArgumentsRendersTheSamplesAndSaysWhere) {
  // With no arguments at all, the command renders the samples into tolvane-samples under the
  // working directory and prints where they went.
  CliResult r = RunCli({}, Dir);
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Out.find("tolvane-samples"), std::string::npos) << r.Out;
  // One file per symbology; everything but POSTNET and the standalone
  // add-ons (which ZXingReader does not read) decodes.
  int files = 0;
  for (const auto& e : fs::directory_iterator(Dir / "tolvane-samples")) {
    if (e.path().extension() != ".png") continue;
    ++files;
    const std::string stem = e.path().stem().string();
    if (stem == "postnet" || stem == "upc2" || stem == "upc5") continue;
    EXPECT_TRUE(tolvane::test::DecodeWithZXing(e.path().string()).Ok) << e.path();
  }
  // Every PNG is counted, including the ones skipped above, so this is the total number of sample
  // pictures.
  EXPECT_EQ(files, 11);
  // And the sample database, exported to each kind of file.
  for (const char* name : {"stock.db", "stock.txt", "stock.dbf", "stock.pdx"}) {
    EXPECT_TRUE(fs::exists(Dir / "tolvane-samples" / name)) << name;
    EXPECT_NE(r.Out.find(name), std::string::npos) << r.Out;
  }
  // The first 27 bytes are the four quoted column names, each followed by a comma, which shows the
  // text export is comma-separated and quoted, with a header.
  EXPECT_EQ(Slurp(Dir / "tolvane-samples" / "stock.txt").substr(0, 27), "\"sku\",\"name\",\"qty\",\"price\",");
}

}  // namespace

namespace {

TEST_F(CliTest, HelpShowsTheCommandAskedAboutAndVersionItsName) {
  const std::vector<std::string> commands{"samples", "barcode", "wedge", "export", "preview", "demo"};
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    CliResult r = RunCli({command, "--help"}, Dir);
    EXPECT_EQ(r.Status, 0) << r.Err;
    // The usage line for the command asked about must open the output, and the loop below checks
    // that no other command's usage appears.
    EXPECT_EQ(r.Out.rfind("usage: tolvane " + command, 0), 0u) << r.Out;
    for (const std::string& other : commands) {
      if (other == command) continue;
      EXPECT_EQ(r.Out.find("usage: tolvane " + other), std::string::npos) << other;
    }
  }
  for (const char* help : {"--help", "-h"}) {
    CliResult r = RunCli({help}, Dir);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out.rfind("usage: tolvane", 0), 0u) << r.Out;
    // The top-level help lists each command on its own indented line, found as a newline, two
    // spaces, the name and a space.
    for (const std::string& command : commands) EXPECT_NE(r.Out.find("\n  " + command + " "), std::string::npos) << command;
  }
  for (const char* version : {"--version", "-V"}) {
    CliResult v = RunCli({version}, Dir);
    EXPECT_EQ(v.Status, 0);
    EXPECT_EQ(v.Out.rfind("tolvane ", 0), 0u) << v.Out;
  }
}

// A character device of the test's own that takes no byte: every write to
// it fails with "No space left on device". False when this system does not
// let the test make one.
bool MakeFullDevice(const fs::path& Path) {
  // When mknod fails, for instance without the right to make device nodes, the caller skips its
  // test instead of failing it.
  return mknod(Path.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
}

TEST_F(CliTest, ALostWriteToStandardOutputFailsTheRun) {
  const fs::path full = Dir / "full";
  if (!MakeFullDevice(full)) GTEST_SKIP() << "cannot make a device node here";
  tolvane::test::MakeDatabase((Dir / "t.db").string(), "CREATE TABLE t (a TEXT); INSERT INTO t VALUES ('x');");
  // Each of these runs writes its result to standard output, so pointing that at the device that
  // takes no byte must turn a silent loss into exit status 1.
  const std::vector<std::string> runs[] = {
      {"--help"},
      {"barcode", "--help"},
      {"--version"},
      {"samples", "--dir", "s"},
      {"export", "--database", "t.db", "--sql", "SELECT a FROM t", "-o", "out"},
      {"barcode", "-o", "-", "ABC"},
  };
  tolvane::test::RunOptions toFull;
  toFull.StdoutTo = full.string();
  for (const std::vector<std::string>& args : runs) {
    // The first and last arguments are enough to tell the rows apart in a failure report.
    SCOPED_TRACE(args[0] + " " + args.back());
    const CliResult r = tolvane::test::RunCliWith(args, Dir, toFull);
    EXPECT_EQ(r.Status, 1);
    // The whole of standard error must be exactly this one line.
    EXPECT_EQ(r.Err, "tolvane: cannot write to standard output: No space left on device\n");
  }
}

// tolvane samples puts its sample database beside the pictures, but never
// where a file or folder of the user's is.
TEST_F(CliTest, SamplesLeaveAStockDbOfTheUsersAlone) {
  const fs::path samples = Dir / "samples";
  fs::create_directories(samples);
  // A database with a table of the user's own, unlike the sample, sits where samples would write
  // stock.db.
  tolvane::test::MakeDatabase((samples / "stock.db").string(), "CREATE TABLE mine (a); INSERT INTO mine VALUES (1);");
  const std::string mine = Slurp(samples / "stock.db");
  CliResult own = RunCli({"samples", "--dir", "samples"}, Dir);
  EXPECT_EQ(own.Status, 1);
  EXPECT_EQ(own.Err, "tolvane: 'samples/stock.db' is there already and is not the sample database; it is left as it "
                     "is (move it away, or give samples another --dir)\n");
  // The user's file must be byte-for-byte unchanged after the refusal.
  EXPECT_EQ(Slurp(samples / "stock.db"), mine);
  // The refusal happens before any picture is written: the folder still holds only the user's
  // stock.db.
  EXPECT_EQ(std::distance(fs::directory_iterator(samples), fs::directory_iterator()), 1) << "nothing else written";

  fs::remove(samples / "stock.db");
  // A folder under the same name must also be refused and left in place.
  fs::create_directory(samples / "stock.db");
  CliResult folder = RunCli({"samples", "--dir", "samples"}, Dir);
  EXPECT_EQ(folder.Status, 1);
  EXPECT_NE(folder.Err.find("'samples/stock.db' is a folder"), std::string::npos) << folder.Err;
  EXPECT_TRUE(fs::is_directory(samples / "stock.db"));

  // An earlier run's sample database is the sample: a second run goes through,
  // and nothing but the samples is left behind (no journal, no temporary).
  fs::remove(samples / "stock.db");
  ASSERT_EQ(RunCli({"samples", "--dir", "samples"}, Dir).Status, 0);
  const std::string first = Slurp(samples / "stock.db");
  CliResult again = RunCli({"samples", "--dir", "samples"}, Dir);
  EXPECT_EQ(again.Status, 0) << again.Err;
  // Rerunning over the command's own sample database leaves it byte-identical.
  EXPECT_EQ(Slurp(samples / "stock.db"), first);
  for (const auto& e : fs::directory_iterator(samples)) {
    const std::string ext = e.path().extension().string();
    EXPECT_TRUE(ext == ".png" || ext == ".db" || ext == ".txt" || ext == ".dbf" || ext == ".pdx")
        << e.path().filename();
  }
}

}  // namespace

namespace {

// Paints the SVG's rectangles in document order onto a white image of its
// size: enough to compare the bars with the bitmap, pixel for pixel.
std::vector<std::uint32_t> PaintSvgRects(const std::string& Svg, int Width, int Height) {
  // Starts all white (0xFFFFFF) so uncovered areas match the bitmap's white pixels; later
  // rectangles overwrite earlier ones as a painter would.
  std::vector<std::uint32_t> px(static_cast<std::size_t>(Width * Height), 0xFFFFFF);
  const std::regex rect(R"re(<rect x="(-?\d+)" y="(-?\d+)" width="(\d+)" height="(\d+)" fill="#([0-9a-f]{6})"/>)re");
  for (std::sregex_iterator it(Svg.begin(), Svg.end(), rect), end; it != end; ++it) {
    const int x = std::stoi((*it)[1]), y = std::stoi((*it)[2]), w = std::stoi((*it)[3]), h = std::stoi((*it)[4]);
    const auto rgb = static_cast<std::uint32_t>(std::stoul((*it)[5], nullptr, 16));
    // The SVG gives RRGGBB; red and blue are swapped so values compare directly with the bitmap's
    // pixels. For example, #FF0000 becomes 0x0000FF.
    const std::uint32_t color = (rgb >> 16) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);  // to 0x00BBGGRR
    // Rectangles may start at negative coordinates or run past the edges, so each is clipped to
    // the image before painting.
    for (int yy = std::max(y, 0); yy < std::min(y + h, Height); ++yy)
      for (int xx = std::max(x, 0); xx < std::min(x + w, Width); ++xx) px[static_cast<std::size_t>(yy * Width + xx)] = color;
  }
  return px;
}

TEST_F(CliTest, SvgHasTheBitmapsRectanglesAndItsTextAndScans) {
  const std::vector<std::string> common{"barcode", "--type", "code39", "--scale", "2", "--height", "60"};
  auto with = [&](const char* out) {
    std::vector<std::string> a = common;
    a.insert(a.end(), {"-o", out, "ABC-12"});
    return a;
  };
  // Both files come from the same arguments, so the bitmap serves as the reference for the SVG.
  ASSERT_EQ(RunCli(with("x.svg"), Dir).Status, 0);
  ASSERT_EQ(RunCli(with("x.bmp"), Dir).Status, 0);
  vcl::TBitmap bmp;
  bmp.LoadFromFile((Dir / "x.bmp").string());
  const std::string svg = Slurp(Dir / "x.svg");
  EXPECT_NE(svg.find("shape-rendering=\"crispEdges\""), std::string::npos);
  // The SVG's size must equal the bitmap's width and the requested height of 60.
  EXPECT_NE(svg.find("width=\"" + std::to_string(bmp.GetWidth()) + "\" height=\"60\""), std::string::npos);

  // The text where the bitmap's metrics put it: centred, standing on the
  // bottom edge, in the face the bitmap uses first.
  vcl::TBitmap probe;
  probe.SetSize(1, 1);
  vcl::TCanvas& c = *probe.GetCanvas();
  c.GetFont()->SetName("Courier New");
  c.GetFont()->SetSize(16);
  // A 1×1 bitmap suffices to measure the text in this font and size; tw and th give the text cell
  // the bitmap draws.
  const int tw = c.TextWidth("ABC-12"), th = c.TextHeight("ABC-12");

  // Every pixel agrees but the glyphs themselves: the rows above the text
  // cell, and in the cell's rows everything left and right of it and the
  // cell's background, which the SVG paints as a rectangle too.
  const std::vector<std::uint32_t> painted = PaintSvgRects(svg, bmp.GetWidth(), bmp.GetHeight());
  // The cell is centred horizontally and sits on the bottom edge; for a width of 200 and tw of 60
  // it spans x 70 to 129, from row 60 - th down.
  const int cellLeft = bmp.GetWidth() / 2 - tw / 2, cellTop = 60 - th;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < bmp.GetWidth(); ++x) {
      const bool inCell = y >= cellTop && x >= cellLeft && x < cellLeft + tw;
      const std::uint32_t want = bmp.ScanLine(y)[x];
      // Non-white pixels in the cell are glyph pixels, which the SVG draws as text rather than
      // rectangles, so they are not compared.
      if (inCell && want != 0xFFFFFF) continue;  // a glyph pixel
      ASSERT_EQ(painted[static_cast<std::size_t>(y * bmp.GetWidth() + x)], want) << x << "," << y;
    }
  // A lambda called at once lets the match be const; it points into svg, which outlives it.
  const std::smatch m = [&] {
    std::smatch r;
    std::regex_search(svg, r, std::regex(R"re(<text x="(-?\d+)" y="(-?\d+)" font-family="'([^']+)'[^>]* textLength="(\d+)"[^>]*>ABC-12</text>)re"));
    return r;
  }();
  ASSERT_FALSE(m.empty()) << svg;
  // The text's x is the cell's left edge, and its textLength (checked below) is the measured
  // width, so a renderer stretches the glyphs to the bitmap's span.
  EXPECT_EQ(std::stoi(m[1]), bmp.GetWidth() / 2 - tw / 2);
  EXPECT_EQ(m[3], "Liberation Mono");
  EXPECT_EQ(std::stoi(m[4]), tw);
  // The y attribute is the baseline: it must lie below the cell's top and no lower than the bottom
  // edge.
  EXPECT_GT(std::stoi(m[2]), 60 - th);  // the baseline lies inside the cell
  EXPECT_LE(std::stoi(m[2]), 60);

  // A real renderer draws it, and a decoder reads what it drew.
  const std::string png = (Dir / "rendered.png").string();
  // A non-zero status means rsvg-convert is missing or failed to render the file.
  ASSERT_EQ(std::system(("rsvg-convert -o '" + png + "' '" + (Dir / "x.svg").string() + "'").c_str()), 0);
  EXPECT_EQ(tolvane::test::DecodeWithZbar(png).Text, "ABC-12");
}

TEST_F(CliTest, BatchWritesOneFilePerLineAndReportsTheLinesItCannotEncode) {
  // The third line, "abc$\r", still encodes as "ABC": its CR is dropped with the line ending and
  // its '$' by filtering. The last line has no newline but is still read.
  const std::string input = "ABC\n\nabc$\r\n$$\nXYZ";  // line 2 empty, line 4 nothing Code 39 carries
  for (bool fromFile : {false, true}) {
    SCOPED_TRACE(fromFile ? "--input" : "stdin");
    fs::remove_all(Dir / "out");
    fs::create_directories(Dir / "out");
    // "###" pads the line number to three digits, so files are named after their input line:
    // sym-001, sym-003, sym-005.
    std::vector<std::string> args{"barcode", "--type", "code39", "--batch", "-o", "out/sym-###.png"};
    if (fromFile) {
      std::ofstream(Dir / "lines.txt", std::ios::binary) << input;
      args.insert(args.end(), {"--input", "lines.txt"});
    }
    // The third argument is standard input, empty when the lines come from --input.
    CliResult r = RunCli(args, Dir, fromFile ? "" : input);
    // Status 1 means some lines failed while the others were still written.
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_NE(r.Err.find("line 2: '' has no characters"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("line 4: '$$' has no characters"), std::string::npos) << r.Err;
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 2) << r.Err;
    const std::pair<const char*, const char*> files[] = {{"sym-001.png", "ABC"}, {"sym-003.png", "ABC"}, {"sym-005.png", "XYZ"}};
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(Dir / "out")) ++count;
    // Failed lines leave no file behind, so the folder holds only the three pictures.
    EXPECT_EQ(count, std::size(files));
    for (const auto& [name, text] : files)
      EXPECT_EQ(tolvane::test::DecodeWithZXing((Dir / "out" / name).string()).Text, text) << name;
  }
  // A trailing newline does not count as an empty last line: status 0 shows "A\nB\n" is two lines,
  // and the output may be SVG too.
  CliResult ok = RunCli({"barcode", "--type", "code39", "--batch", "-o", "s#.svg"}, Dir, "A\nB\n");
  EXPECT_EQ(ok.Status, 0) << ok.Err;
  EXPECT_TRUE(fs::exists(Dir / "s1.svg") && fs::exists(Dir / "s2.svg"));
  // A batch output name with no '#' cannot number its files, so it is rejected as a usage error,
  // status 2.
  CliResult noRun = RunCli({"barcode", "--batch", "-o", "plain.png"}, Dir, "A\n");
  EXPECT_EQ(noRun.Status, 2);
  EXPECT_NE(noRun.Err.find("needs a run of #"), std::string::npos);
  // An input file that cannot be opened is a failure while running, status 1, not a usage error.
  CliResult missing = RunCli({"barcode", "--batch", "--input", "nope.txt", "-o", "n#.png"}, Dir);
  EXPECT_EQ(missing.Status, 1);
  EXPECT_NE(missing.Err.find("cannot open 'nope.txt'"), std::string::npos);
}

}  // namespace
