// tolvane barcode --database: one label file per record of a query, run as a
// separate process against a database the test makes.

#include <gtest/gtest.h>

#include <unistd.h>


#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BarcodeDef.h"
#include "CliRun.h"
#include "Decoders.h"
#include "SampleDatabase.h"


namespace {

namespace fs = std::filesystem;

using tolvane::test::CliResult;
using tolvane::test::RunCli;
using tolvane::test::Slurp;

// Every file under Dir (recursively), by its path relative to Dir, except
// the test's own database and the captured output.
std::vector<std::string> FilesWritten(const fs::path& Dir) {
  // Walks recursively but keeps only regular files, so folders such as out/ never appear in the
  // list. The exclusions name items.db and the cli.* capture files but not wide.db, which is why
  // the too-big-symbol test expects wide.db among the files.
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(Dir)) {
    if (!e.is_regular_file()) continue;
    const std::string name = fs::relative(e.path(), Dir).string();
    if (name != "items.db" && name != "cli.in" && name != "cli.out" && name != "cli.err") names.push_back(name);
  }
  // Sorted so the result does not depend on directory iteration order. Byte order also matches a
  // std::map's key order, so the first test's expected list, built from its map, compares equal.
  std::sort(names.begin(), names.end());
  return names;
}

// Counts newline characters only, so a message without a trailing newline counts as 0. The tests
// use it to check that each error is exactly one line.
std::size_t Lines(const std::string& Text) { return static_cast<std::size_t>(std::count(Text.begin(), Text.end(), '\n')); }

// A name of 201 bytes: 'a' and a hundred two-byte characters, so that a cut
// at 100 bytes would fall inside one.
const std::string LongName = [] {
  // Byte 0 is 'a' and the pairs fill bytes 1 to 200, so byte 100 is the first byte of the fiftieth
  // pair and a 100-byte cut would split it.
  std::string s = "a";
  for (int i = 0; i < 100; ++i) s += "\xC3\xA9";
  return s;
}();

class CliDatabaseTest : public ::testing::Test {
protected:
  void SetUp() override {
    // SetUp runs before every TEST_F, so each test gets the five-row items.db made anew under its
    // own directory.
    Dir = tolvane::test::FreshTestDir("clidb");
    // Record 3 has nothing Code 39 carries; the names need making safe.
    tolvane::test::MakeDatabase((Dir / "items.db").string(),
                                "CREATE TABLE item (id INTEGER, sku TEXT, name TEXT, grp TEXT);"
                                "INSERT INTO item VALUES"
                                " (1, 'abc-12', 'Widget', 'a/b'),"
                                " (2, 'X9 z', '../etc/pass' || char(9) || 'wd', 'A'),"
                                " (3, '$%.', 'Empty', 'c'),"
                                " (4, 'tolvane', NULL, 'a_b'),"
                                " (5, '5', '" + LongName + "', 'A');");
  }
  // The query is ordered by id, so the record numbers in messages are the ids. Extra goes after
  // the shared options, which lets each test add its own --output and formatting options.
  std::vector<std::string> Labels(std::vector<std::string> Extra) {
    std::vector<std::string> args{"barcode", "--type", "code39", "--database", "items.db",
                                  "--sql", "SELECT * FROM item ORDER BY id", "--field", "sku"};
    args.insert(args.end(), Extra.begin(), Extra.end());
    return args;
  }
  fs::path Dir;
};

TEST_F(CliDatabaseTest, OneDecodableFilePerRecordNamedByThePattern) {
  fs::create_directories(Dir / "out");
  const CliResult r = RunCli(Labels({"--output", "out/{NAME}-##.png"}), Dir);
  // The run still writes records 1, 2, 4 and 5; skipping record 3 is what makes the status 1
  // rather than 0.
  EXPECT_EQ(r.Status, 1) << r.Err;
  EXPECT_EQ(r.Err, "tolvane: record 3: '$%.' has no characters that code39 can encode; skipped\n");
  EXPECT_EQ(r.Out, "");

  // Record 5's name keeps 99 bytes: 'a' and 49 whole pairs, since the fiftieth pair would take
  // bytes 99 and 100.
  const std::map<std::string, std::string> want = {
      {"out/Widget-01.png", "abc-12"},
      {"out/___etc_pass_wd-02.png", "X9 z"},  // leading dots, '/' and the tab made safe
      {"out/_-04.png", "tolvane"},            // NULL: an empty name
      // Cut before the character that would straddle byte 100.
      {"out/" + LongName.substr(0, 99) + "-05.png", "5"},
  };
  std::vector<std::string> expected;
  for (const auto& [name, sku] : want) expected.push_back(name);
  EXPECT_EQ(FilesWritten(Dir), expected);
  for (const auto& [name, sku] : want) {
    const std::string file = (Dir / name).string();
    // The decoded text is compared with the sku passed through FilterBCText, because the symbol
    // may not carry the sku as stored: the grp test reads 'X9 z' back as 'X9 Z'.
    const std::string text = tolvane::FilterBCText(tolvane::bcCode39, sku);
    // Both decoders must read every file, so one decoder's leniency cannot hide a bad symbol.
    EXPECT_EQ(tolvane::test::DecodeWithZbar(file).Text, text) << name;
    EXPECT_EQ(tolvane::test::DecodeWithZXing(file).Text, text) << name;
  }
}

TEST_F(CliDatabaseTest, LabelsAreTheFilesTheSingleCommandWrites) {
  // Same options, same text: the data-aware run and the single barcode must
  // agree byte for byte, for pixels and for SVG alike.
  const std::vector<std::string> options{"--scale", "2", "--height", "40", "--color", "FFEE00"};
  // The .png files stay in Dir while the .svg pass runs; they do not clash because the names
  // differ by extension.
  for (const char* ext : {".png", ".svg"}) {
    SCOPED_TRACE(ext);
    std::vector<std::string> run = options;
    run.insert(run.end(), {"--output", std::string("label-#") + ext});
    // Status 1 because record 3 is still skipped. With a single '#', record 1 becomes label-1; its
    // sku 'abc-12' must give the same bytes as the single command given 'ABC-12'.
    ASSERT_EQ(RunCli(Labels(run), Dir).Status, 1);
    std::vector<std::string> single{"barcode", "--type", "code39"};
    single.insert(single.end(), options.begin(), options.end());
    single.insert(single.end(), {"--output", std::string("single") + ext, "ABC-12"});
    ASSERT_EQ(RunCli(single, Dir).Status, 0);
    EXPECT_EQ(Slurp(Dir / (std::string("label-1") + ext)), Slurp(Dir / (std::string("single") + ext)));
  }
}

TEST_F(CliDatabaseTest, TwoRecordsWithOneNameKeepTheFirstLabel) {
  // grp 'a/b' and 'a_b' meet only once made safe; 'A' repeats outright.
  const CliResult r = RunCli(Labels({"--output", "{grp}.png"}), Dir);
  // Three records fail: record 3 (empty symbol), record 4 (a_b clashes with record 1's 'a/b' once
  // made safe) and record 5 (a repeat of record 2's 'A').
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("record 4: a_b.png was written for record 1 already; skipped"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("record 5: A.png was written for record 2 already; skipped"), std::string::npos) << r.Err;
  EXPECT_EQ(Lines(r.Err), 3u) << r.Err;  // and record 3's empty symbol
  // "A.png" sorts before "a_b.png" because capitals come first in byte order. The two decodes show
  // that each file holds the first record's symbol.
  EXPECT_EQ(FilesWritten(Dir), (std::vector<std::string>{"A.png", "a_b.png"}));
  EXPECT_EQ(tolvane::test::DecodeWithZXing((Dir / "a_b.png").string()).Text, "ABC-12");
  EXPECT_EQ(tolvane::test::DecodeWithZXing((Dir / "A.png").string()).Text, "X9 Z");
}

// Each row gives the arguments, the expected exit status and a fragment of the message. In this
// table, 2 goes with problems in the options or the output pattern, and 1 with failures met while
// running.
TEST_F(CliDatabaseTest, ErrorsGiveOneLineAndLeaveNoFile) {
  const std::string sql = "SELECT * FROM item";
  struct Row {
    std::vector<std::string> Args;
    int Status;
    const char* Message;
  } rows[] = {
      {{"barcode", "--database", "nope.db", "--sql", sql, "--field", "sku", "-o", "#.png"}, 1, "does not exist"},
      {{"barcode", "--database", "items.db", "--sql", "SELEC sku", "--field", "sku", "-o", "#.png"}, 1,
       "syntax error"},
      {{"barcode", "--database", "items.db", "--sql", sql, "--field", "nosuch", "-o", "#.png"}, 1,
       "no field 'nosuch'"},
      {{"barcode", "--database", "items.db", "--sql", sql, "--field", "sku", "-o", "{nosuch}-#.png"}, 2,
       "{nosuch}"},
      {{"barcode", "--database", "items.db", "--sql", sql, "--field", "sku", "-o", "nodir/#.png"}, 1,
       "nodir/1.png"},
      {{"barcode", "--database", "items.db", "--sql", sql, "--field", "sku", "-o", "{sku.png"}, 2, "without its '}'"},
      {{"barcode", "--database", "items.db", "--sql", sql, "--field", "sku", "-o", "same.png"}, 2,
       "needs a run of # or a {FIELD}"},
      {{"barcode", "--database", "items.db", "--sql", sql, "--field", "sku", "--batch", "-o", "#.png"}, 2,
       "--database and --batch"},
      {{"barcode", "--database", "items.db", "--sql", sql, "--field", "sku", "-o", "#.png", "TEXT"}, 2,
       "not from 'TEXT'"},
      {{"barcode", "--database", "items.db", "--field", "sku", "-o", "#.png"}, 2, "needs --sql"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Message);
    const CliResult r = RunCli(row.Args, Dir);
    EXPECT_EQ(r.Status, row.Status) << r.Err;
    EXPECT_NE(r.Err.find(row.Message), std::string::npos) << r.Err;
    EXPECT_EQ(Lines(r.Err), 1u) << r.Err;
    // This also checks that opening the missing nope.db does not create it, since FilesWritten
    // does not exclude that name.
    EXPECT_EQ(FilesWritten(Dir), std::vector<std::string>{});
  }
}

// A second statement is rejected, but a trailing comment or whitespace after the semicolon is
// still one statement. Both the export and the label command are checked against each SQL.
TEST_F(CliDatabaseTest, TheSqlIsOneStatement) {
  struct Row {
    std::string Sql;
    int Status;
  } rows[] = {
      {"SELECT sku FROM item; DELETE FROM item", 1},
      {"SELECT sku FROM item;;SELECT name FROM item", 1},
      {"SELECT sku FROM item; -- every item\n", 0},
      {"SELECT sku FROM item /* every item */ ; ", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Sql);
    // args is a copy of each list, so appending the database options does not change the list for
    // the next row.
    for (std::vector<std::string> args : {std::vector<std::string>{"export", "-t", "text", "-o", "out"},
                                          std::vector<std::string>{"barcode", "--field", "sku", "-o", "#.png"}}) {
      args.insert(args.end(), {"--database", "items.db", "--sql", row.Sql});
      const CliResult r = RunCli(args, Dir);
      if (row.Status == 0) {
        // At most 1, because the export ends with 0 while the label run reports record 3.
        EXPECT_LE(r.Status, 1) << r.Err;  // the label run skips record 3
        EXPECT_EQ(r.Err.find("statement"), std::string::npos) << r.Err;
      } else {
        EXPECT_EQ(r.Status, 1);
        EXPECT_NE(r.Err.find("the SQL holds more than one statement: '"), std::string::npos) << r.Err;
        EXPECT_EQ(Lines(r.Err), 1u) << r.Err;
        EXPECT_EQ(FilesWritten(Dir), std::vector<std::string>{});
      }
    }
    // Clears what the accepted rows wrote, so a later rejected row can expect no files at all.
    for (const std::string& f : FilesWritten(Dir)) fs::remove(Dir / f);
  }
}

TEST_F(CliDatabaseTest, ARecordWhoseSymbolIsTooBigIsSkippedByItsNumber) {
  // Record 2's Code 39 symbol is 1,040,046 modules wide.
  const std::string wide(80000, 'W');
  tolvane::test::MakeDatabase((Dir / "wide.db").string(), "CREATE TABLE t (id INTEGER, v TEXT);"
                                                          "INSERT INTO t VALUES (1, 'A'), (2, '" + wide + "'), (3, 'B');");
  // The size in the message is CalcWidth at scale 1. Over a million wide, a height of 1 already
  // passes the PNG side limit, and a height of 100 passes the 67108864-pixel bitmap limit.
  const std::string size = std::to_string(tolvane::CalcWidth(1, tolvane::bcCode39, wide));
  struct Row {
    std::vector<std::string> Options;
    std::string Message;
  } rows[] = {
      {{"--height", "1", "-o", "#.png"}, size + " x 1 pixels, more than the 1000000 pixels a side a PNG file can have"},
      {{"--height", "100", "-o", "#.bmp"}, size + " x 100 pixels, more than the 67108864 pixels a bitmap can hold"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Message);
    std::vector<std::string> args{"barcode", "--type", "code39", "--no-text", "--database", "wide.db",
                                  "--sql", "SELECT * FROM t ORDER BY id", "--field", "v"};
    args.insert(args.end(), row.Options.begin(), row.Options.end());
    const CliResult r = RunCli(args, Dir);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "tolvane: record 2: the symbol would be " + row.Message + "; skipped\n");
    // The pattern "#.png" gives ext ".png", so records 1 and 3 write 1.png and 3.png; wide.db is
    // listed because FilesWritten keeps it.
    const std::string ext = row.Options.back().substr(1);
    EXPECT_EQ(FilesWritten(Dir), (std::vector<std::string>{"1" + ext, "3" + ext, "wide.db"}));
    // Removes the row's labels so the .bmp row is judged on its own files.
    for (const std::string& f : {"1" + ext, "3" + ext}) fs::remove(Dir / f);
  }
}

// SQLite creates the -wal and -shm files of a WAL-mode database beside it
// even to read it; in a folder the user cannot write to, reading fails.
TEST_F(CliDatabaseTest, AWalDatabaseInAReadOnlyFolderIsExplained) {
  // Root ignores permission bits, so as root the test can only run if setpriv is there to drop
  // root's rights; otherwise it is skipped.
  if (geteuid() == 0 && std::system("setpriv --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs setpriv to run the command without root's rights";
  const fs::path folder = Dir / "readonly";
  fs::create_directories(folder);
  // The database is made while the folder is still writable, since making it creates files there.
  tolvane::test::MakeDatabase((folder / "wal.db").string(),
                              "PRAGMA journal_mode=WAL; CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('A1');");
  // Clears the write bits for owner, group and others, leaving the folder read-only.
  fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // The export's output path cannot be created. Because Err must equal the database message
  // exactly, the run has to fail on reading before it reaches the output.
  const std::vector<std::string> runs[] = {
      {"export", "--database", "readonly/wal.db", "--sql", "SELECT v FROM t", "-o", "/dev/null/x"},
      {"barcode", "--database", "readonly/wal.db", "--sql", "SELECT v FROM t", "--field", "v", "-o", "#.png"},
  };
  tolvane::test::RunOptions unprivileged;
  unprivileged.Unprivileged = true;
  for (const std::vector<std::string>& args : runs) {
    const CliResult r = tolvane::test::RunCliWith(args, Dir, unprivileged);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "tolvane: cannot read database 'readonly/wal.db': it is in WAL mode, which needs write access "
                     "to its folder even for reading (for its -wal and -shm files), and the folder is read-only; "
                     "make the folder writable, or copy the database into one that is\n");
  }
  // Gives the owner write access back, since without it the files in the folder cannot be deleted
  // afterwards.
  fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
