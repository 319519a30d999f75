// Batch and label runs on several threads leave exactly what one thread
// leaves: the same files byte for byte, the same messages in the same
// order, the same exit status, and after a failure the same files and no
// temporaries. And --mono makes crisp, two-colour symbols.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "CliRun.h"
#include "Decoders.h"
#include "SampleDatabase.h"

namespace {

namespace fs = std::filesystem;

using tolvane::test::CliResult;
using tolvane::test::RunCli;
using tolvane::test::Slurp;

// Every file under Dir by its relative path, with its bytes.
std::map<std::string, std::string> Tree(const fs::path& Dir) {
  std::map<std::string, std::string> files;
  if (!fs::exists(Dir)) return files;
  for (const auto& e : fs::recursive_directory_iterator(Dir))
    if (e.is_regular_file()) files[fs::relative(e.path(), Dir).string()] = Slurp(e.path());
  return files;
}

class CliJobsTest : public ::testing::Test {
protected:
  void SetUp() override { Dir = tolvane::test::FreshTestDir("clijobs"); }

  // The command is one program, whichever class library the test program
  // is built with: its long runs are made once, by the version 4 tests of
  // the optimised build. Under the sanitizers the smaller runs take the
  // same paths.
  static bool LongRunsHere() { return TVCL_VERSION >= 4 && !Sanitized; }
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  static constexpr bool Sanitized = true;
#else
  static constexpr bool Sanitized = false;
#endif
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  static constexpr bool Sanitized = true;
#else
  static constexpr bool Sanitized = false;
#endif

  // Runs Args with --jobs N into a fresh folder out-N and gives back what it left.
  struct TOutcome {
    CliResult Result;
    std::map<std::string, std::string> Files;
  };
  TOutcome RunWithJobs(std::vector<std::string> Args, int Jobs, const std::string& Stdin = {}) {
    const fs::path out = Dir / ("out-" + std::to_string(Jobs));
    fs::remove_all(out);
    fs::create_directories(out);
    for (std::string& a : Args)
      if (a.rfind("OUT/", 0) == 0) a = (out / a.substr(4)).string();
    Args.insert(Args.end(), {"--jobs", std::to_string(Jobs)});
    TOutcome o{RunCli(Args, Dir, Stdin), Tree(out)};
    // Messages name the files by the folder they went to.
    const std::string prefix = out.string();
    for (std::string* text : {&o.Result.Err, &o.Result.Out})
      for (std::size_t at; (at = text->find(prefix)) != std::string::npos;) text->replace(at, prefix.size(), "OUT");
    return o;
  }

  void ExpectSameAsOneJob(const std::vector<std::string>& Args, const std::string& Stdin, std::size_t Files,
                          std::initializer_list<int> Jobs = {2, 5}) {
    const TOutcome one = RunWithJobs(Args, 1, Stdin);
    EXPECT_EQ(one.Files.size(), Files) << one.Result.Err;
    for (int jobs : Jobs) {
      SCOPED_TRACE("--jobs " + std::to_string(jobs));
      const TOutcome many = RunWithJobs(Args, jobs, Stdin);
      EXPECT_EQ(many.Result.Status, one.Result.Status);
      EXPECT_EQ(many.Result.Err, one.Result.Err);
      EXPECT_EQ(many.Result.Out, one.Result.Out);
      EXPECT_TRUE(many.Files == one.Files) << many.Files.size() << " files against " << one.Files.size();
    }
  }

  fs::path Dir;
};

// 10,000 lines, some of which cannot be drawn (empty, nothing EAN-13
// carries, too long), so that messages interleave with the files.
std::string BatchInput() {
  std::string in;
  for (int i = 0; i < 10000; ++i) {
    if (i % 997 == 5) in += "\n";
    else if (i % 1499 == 7) in += "no digits\n";
    else if (i == 4321) in += std::string(70000, '1') + "\n";
    else in += std::to_string(400638000000LL + i * 7919LL) + "\n";
  }
  return in;
}

TEST_F(CliJobsTest, ABatchWritesWhatOneJobWrites) {
  if (!LongRunsHere()) GTEST_SKIP() << "run by the version 4 tests of the optimised build";
  const std::string input = BatchInput();
  ExpectSameAsOneJob({"barcode", "--type", "ean13", "--scale", "2", "--batch", "-o", "OUT/t-#####.png"}, input, 9981,
                     {2});
}

// 10,000 records, some of which carry nothing to encode; in the first 2,000
// the names by grp repeat.
void MakeItems(const fs::path& Dir) {
  const std::string sql = "CREATE TABLE item (id INTEGER PRIMARY KEY, code TEXT, grp TEXT);"
                          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) "
                          "INSERT INTO item (code, grp) SELECT CASE WHEN i % 1013 = 3 THEN 'none' "
                          "ELSE printf('%012d', 400638000000 + i * 7919) END, printf('g%d', i % 1800) FROM n;";
  tolvane::test::MakeDatabase((Dir / "items.db").string(), sql);
}

const std::vector<std::string> LabelRun{"barcode", "--type", "ean13", "--database", "items.db", "--sql",
                                     "SELECT * FROM item ORDER BY id", "--field", "code"};

TEST_F(CliJobsTest, ALabelRunWritesWhatOneJobWrites) {
  if (!LongRunsHere()) GTEST_SKIP() << "run by the version 4 tests of the optimised build";
  MakeItems(Dir);
  std::vector<std::string> byNumber = LabelRun;
  byNumber.insert(byNumber.end(), {"-o", "OUT/l-#####.png"});
  ExpectSameAsOneJob(byNumber, "", 9990, {2});
}

// The smaller runs, which the ThreadSanitizer run makes too.
TEST_F(CliJobsTest, RepeatedNamesAndSkippedLinesAsWithOneJob) {
  MakeItems(Dir);
  std::vector<std::string> byField = LabelRun;
  byField[6] = "SELECT * FROM item WHERE id <= 2000 ORDER BY id";
  byField.insert(byField.end(), {"-o", "OUT/{grp}.png"});
  ExpectSameAsOneJob(byField, "", 1799);
  ExpectSameAsOneJob({"barcode", "--type", "code39", "--mono", "--batch", "-o", "OUT/t-#.bmp"}, "A\nb\n\n$\nC-1\n", 3);
}

TEST_F(CliJobsTest, AFailedWriteStopsWhereOneJobStops) {
  // Line 6's folder is missing: lines 1 to 5 are written, then the run ends
  // with the error, whatever was drawn ahead of it is dropped, and nothing
  // is left half-made.
  std::string input;
  for (int i = 1; i <= 40; ++i) input += "TEXT" + std::to_string(i) + "\n";
  for (int jobs : {1, 2, 4}) {
    SCOPED_TRACE("--jobs " + std::to_string(jobs));
    const fs::path out = Dir / ("fail-" + std::to_string(jobs));
    for (int i = 1; i <= 40; ++i)
      if (i != 6) fs::create_directories(out / ("d" + std::to_string(i)));
    const CliResult r = RunCli({"barcode", "--batch", "-o", (out / "d#/s.png").string(), "--jobs", std::to_string(jobs)},
                               Dir, input);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    EXPECT_NE(r.Err.find("d6/s.png"), std::string::npos) << r.Err;
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(out))
      if (e.is_regular_file()) left.push_back(fs::relative(e.path(), out).string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"d1/s.png", "d2/s.png", "d3/s.png", "d4/s.png", "d5/s.png"}));
  }
}

TEST_F(CliJobsTest, AStreamTargetIsWrittenInTurn) {
  // A name that leads to standard output is written in place, when its
  // line's turn comes.
  const CliResult single = RunCli({"barcode", "-o", "single.png", "A-1"}, Dir);
  ASSERT_EQ(single.Status, 0) << single.Err;
  fs::create_symlink("/dev/stdout", Dir / "s2.png");
  const CliResult r = RunCli({"barcode", "--batch", "-o", "s#.png", "--jobs", "3"}, Dir, "B\nA-1\nC\n");
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, Slurp(Dir / "single.png"));
  EXPECT_TRUE(fs::is_regular_file(Dir / "s1.png") && fs::is_regular_file(Dir / "s3.png"));
}

// IHDR's bit depth and colour type.
std::pair<int, int> PngDepthAndType(const std::string& Png) {
  if (Png.size() < 26) return {-1, -1};
  return {static_cast<unsigned char>(Png[24]), static_cast<unsigned char>(Png[25])};
}

TEST_F(CliJobsTest, MonoSymbolsAreOneBitAndScan) {
  struct Case {
    const char* Type;
    const char* Text;
    const char* Decoded;
  };
  const Case cases[] = {{"ean13", "400638133393", "4006381333931"}, {"code39", "ABC-12", "ABC-12"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Type);
    for (bool mono : {false, true}) {
      std::vector<std::string> args{"barcode", "--type", c.Type, "--scale", "2", "-o",
                                    std::string(mono ? "mono" : "grey") + ".png", c.Text};
      if (mono) args.push_back("--mono");
      ASSERT_EQ(RunCli(args, Dir).Status, 0);
    }
    const std::string mono = Slurp(Dir / "mono.png"), grey = Slurp(Dir / "grey.png");
    EXPECT_EQ(PngDepthAndType(mono), std::make_pair(1, 3));   // two palette entries
    EXPECT_NE(PngDepthAndType(grey), std::make_pair(1, 3));   // antialiased text has greys
    for (const char* file : {"mono.png", "grey.png"}) {
      EXPECT_EQ(tolvane::test::DecodeWithZbar((Dir / file).string()).Text, c.Decoded) << file;
      EXPECT_EQ(tolvane::test::DecodeWithZXing((Dir / file).string()).Text, c.Decoded) << file;
    }
  }
}

}  // namespace
