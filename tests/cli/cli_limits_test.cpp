// What the tolvane command refuses before it draws or echoes anything:
// symbols too big for a bitmap or a PNG file, batch lines too long, and
// texts from outside that could drive the terminal through a message.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

std::size_t Lines(const std::string& Text) { return static_cast<std::size_t>(std::count(Text.begin(), Text.end(), '\n')); }

// The names of the files in Dir but the runner's own.
std::vector<std::string> FilesIn(const fs::path& Dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Dir)) {
    const std::string name = e.path().filename().string();
    if (name != "cli.in" && name != "cli.out" && name != "cli.err" && name != "t.db") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// "W x H pixels" for a symbol of Text at Scale, worked out as the engine
// counts modules.
std::string Size(tolvane::TBarCodeType Type, const std::string& Text, std::int64_t Scale, std::int64_t Height) {
  return std::to_string(tolvane::CalcWidth(1, Type, Text) * Scale) + " x " + std::to_string(Height) + " pixels";
}

constexpr const char* BitmapLimit = ", more than the 67108864 pixels a bitmap can hold";
constexpr const char* PngLimit = ", more than the 1000000 pixels a side a PNG file can have";

class CliLimitsTest : public ::testing::Test {
protected:
  void SetUp() override {
    Dir = tolvane::test::FreshTestDir("clilimits");
  }
  fs::path Dir;
};

TEST_F(CliLimitsTest, SymbolsPastTheLimitsAreRefusedByTheirSizeBeforeAnythingIsDrawn) {
  using namespace tolvane;
  struct Row {
    std::vector<std::string> Args;
    std::string Message;
  } rows[] = {
      // Widths whose 32-bit product wraps around to a small or negative one.
      {{"barcode", "--scale", "1073741825", "-o", "s.png", "ABC"},
       "the symbol would be " + Size(bcCode128, "ABC", 1073741825, 50) + BitmapLimit},
      {{"barcode", "--scale", "2147483647", "-o", "s.bmp", "ABC"},
       "the symbol would be " + Size(bcCode128, "ABC", 2147483647, 50) + BitmapLimit},
      {{"barcode", "--height", "2147483647", "-o", "s.svg", "ABC"},
       "the symbol would be " + Size(bcCode128, "ABC", 1, 2147483647) + BitmapLimit},
      // Within the bitmap, but wider or taller than a PNG file can be.
      {{"barcode", "--type", "upc2", "--no-text", "--height", "1", "--scale", "30000", "-o", "w.png", "53"},
       "the symbol would be " + Size(bcUPC2ext, "53", 30000, 1) + PngLimit},
      {{"barcode", "--no-text", "--height", "1000001", "-o", "-", "1"},
       "the symbol would be " + Size(bcCode128, "1", 1, 1000001) + PngLimit},
      // Settings that make every line too big are refused before the first.
      {{"barcode", "--batch", "--scale", "70000", "--height", "1000", "-o", "b#.bmp"},
       "--scale 70000 and --height 1000 make even the quiet zones 1400000 x 1000 pixels" + std::string(BitmapLimit)},
      {{"preview", "--scale", "1073741825", "ABC"},
       "the symbol would be " + Size(bcCode128, "ABC", 1073741825, 50) + BitmapLimit},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Message);
    const CliResult r = RunCli(row.Args, Dir, "ABC\n");
    EXPECT_EQ(r.Status, 2) << r.Err;
    EXPECT_EQ(r.Err, "tolvane: " + row.Message + "\n");
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(FilesIn(Dir), std::vector<std::string>{});
  }
}

TEST_F(CliLimitsTest, AWideSymbolOnOneRowIsDrawnThoughTheDefaultHeightWouldBeTooMuch) {
  // 2,800,000 x 1 pixels is a legal bitmap; 1,400,000 x 50 on the way there is not.
  using tolvane::bcUPC2ext;
  const std::vector<std::string> options{"--type", "upc2", "--no-text", "--height", "1", "--scale", "70000"};
  std::vector<std::string> single{"barcode", "-o", "single.bmp", "53"}, batch{"barcode", "--batch", "-o", "batch#.bmp"};
  single.insert(single.begin() + 1, options.begin(), options.end());
  batch.insert(batch.begin() + 1, options.begin(), options.end());
  for (const auto& [args, file] : {std::pair{single, "single.bmp"}, std::pair{batch, "batch1.bmp"}}) {
    SCOPED_TRACE(file);
    const CliResult r = RunCli(args, Dir, "53\n");
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::string bmp = Slurp(Dir / file);
    ASSERT_GE(bmp.size(), 54u);
    auto le32 = [&](std::size_t at) {
      return std::uint32_t(std::uint8_t(bmp[at])) | std::uint32_t(std::uint8_t(bmp[at + 1])) << 8 |
             std::uint32_t(std::uint8_t(bmp[at + 2])) << 16 | std::uint32_t(std::uint8_t(bmp[at + 3])) << 24;
    };
    EXPECT_EQ(le32(18), std::uint32_t(tolvane::CalcWidth(70000, bcUPC2ext, "53")));
    EXPECT_EQ(le32(22), 1u);
    // White quiet zone, then the add-on's first bar at module 10.
    const std::size_t row = le32(10);
    EXPECT_EQ(std::uint8_t(bmp[row + 3 * (10 * 70000 - 1)]), 255);
    EXPECT_EQ(std::uint8_t(bmp[row + 3 * (10 * 70000)]), 0);
  }
}

TEST_F(CliLimitsTest, BatchLinesTooLongOrTooBigAreSkippedByTheirNumber) {
  using tolvane::bcCode39;
  const std::string longest(65536, 'A');
  struct Case {
    const char* Name;
    std::vector<std::string> Options;
    std::string Input;
    std::string Err;
    std::vector<std::string> Files;
    std::string Widest;  // a file written, whose width is checked
    int Width;
  } cases[] = {
      // A line of 65,536 bytes is taken; a longer one is neither read whole nor echoed.
      {"length",
       {"--no-text", "--height", "1"},
       "AB\n" + longest + "\n" + std::string(65537, 'B') + "\r\nCD",
       "tolvane: line 3: longer than 65536 bytes; skipped\n",
       {"l1.png", "l2.png", "l4.png"},
       "l2.png",
       tolvane::CalcWidth(1, bcCode39, longest)},
      {"size",
       {"--no-text", "--height", "1", "--scale", "10000"},
       "A\nAAAAAAAA\nB\n",
       "tolvane: line 2: the symbol would be " + Size(bcCode39, "AAAAAAAA", 10000, 1) + PngLimit + "; skipped\n",
       {"l1.png", "l3.png"},
       "l3.png",
       tolvane::CalcWidth(10000, bcCode39, "B")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const std::string& f : FilesIn(Dir)) fs::remove(Dir / f);
    std::vector<std::string> args{"barcode", "--type", "code39", "--batch", "-o", "l#.png"};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    const CliResult r = RunCli(args, Dir, c.Input);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, c.Err);
    EXPECT_EQ(FilesIn(Dir), c.Files);
    EXPECT_EQ(PngSize(Slurp(Dir / c.Widest)), std::make_pair(c.Width, 1));
  }
}

TEST_F(CliLimitsTest, QuotedTextsCannotDriveTheTerminal) {
  const std::string reset = "\x1b" "c";  // resets a terminal that prints it
  std::ofstream(Dir / "lines.txt") << reset << "\n";
  tolvane::test::MakeDatabase((Dir / "t.db").string(),
                              "CREATE TABLE t (v TEXT); INSERT INTO t VALUES (char(27) || 'c');");
  struct Row {
    std::vector<std::string> Args;
    const char* Shows;  // the quoted text as the message writes it
  } rows[] = {
      {{"barcode", "--type", "ean13", "-o", "e.png", reset}, "'\\x1bc' has no characters"},
      {{"barcode", "-o", reset + ".gif", "A"}, "'\\x1bc.gif' must end in"},
      {{"barcode", "--type", "ean13", "--batch", "-i", "lines.txt", "-o", "l#.png"}, "line 1: '\\x1bc'"},
      {{"barcode", "--type", "ean13", "--database", "t.db", "--sql", "SELECT v FROM t", "--field", "v", "-o", "#.png"},
       "record 1: '\\x1bc'"},
      {{"barcode", "--database", "t.db", "--sql", "SELECT v FROM t", "--field", reset, "-o", "#.png"},
       "no field '\\x1bc'"},
      {{"export", "--database", "t.db", "--sql", "SELECT " + reset, "-o", "x"}, "\\x1b"},
      {{"wedge", "--port", (Dir / reset).string()}, "\\x1bc"},
      {{"barcode", "--type", reset, "-o", "x.png", "A"}, "'\\x1bc'"},
      {{"barcode", "--" + reset, "-o", "x.png", "A"}, "'--\\x1bc'"},
      {{reset}, "unknown command '\\x1bc'"},
      // A long text is cut, not echoed whole.
      {{"barcode", "--type", "code39", "-o", "x.png", std::string(100000, '$')}, "$$$... (100000 bytes)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Shows);
    const CliResult r = RunCli(row.Args, Dir);
    EXPECT_NE(r.Status, 0);
    EXPECT_NE(r.Err.find(row.Shows), std::string::npos) << r.Err;
    EXPECT_EQ(Lines(r.Err), 1u) << r.Err;
    EXPECT_LT(r.Err.size(), 1000u);
    EXPECT_TRUE(std::none_of(r.Err.begin(), r.Err.end() - 1, [](char c) { return (c >= 0 && c < 0x20) || c == 0x7F; }))
        << r.Err;
  }
}

}  // namespace
