// Exports and label runs of the command on a PostgreSQL server: the same
// bytes as from the same data in SQLite, tables that independent readers
// read back value for value, labels that decode, a connection lost in the
// middle, and memory that does not grow with the number of rows.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <fstream>
#include <thread>
#include <vector>

#include "CliRun.h"
#include "Decoders.h"
#include "ParadoxReader.h"
#include "PgServer.h"
#include "SampleDatabase.h"

extern "C" {
#include <paradox.h>
}

namespace fs = std::filesystem;
using tolvane::test::CliResult;
using tolvane::test::PgExec;
using tolvane::test::PgRows;
using tolvane::test::PgUri;
using tolvane::test::RunCli;
using tolvane::test::Slurp;

namespace {

// The names in Dir, sorted, without the captures of RunCli.
std::vector<std::string> Listing(const fs::path& Dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(Dir)) {
    const std::string name = fs::relative(e.path(), Dir).string();
    if (name.rfind("cli.", 0) != 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class PgExportTest : public ::testing::Test {
protected:
  void SetUp() override { Dir = tolvane::test::FreshTestDir("pg-export"); }
  fs::path Dir;
};

// One table in both engines: the same values, declared so that each engine's
// columns give the same field types.
TEST_F(PgExportTest, TheSameDataExportsToTheSameBytesFromEitherEngine) {
  const std::string rows =
      "(1, 32767, 900719925474099, 12.50, 0.1, 1.5, 'Grüße \"q\", ok', 'ab', 'line\nbreak', "
      "'2024-02-29', '23:59:59.5', '2024-03-01 12:00:00', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', TRUE),"
      "(2, -32767, -9007199254740991, -99999999.99, -1e-300, 3.25, '', 'x', '', "
      "'0001-01-01', '00:00:00', '9999-12-31 23:59:59.999', '00000000-0000-0000-0000-000000000000', FALSE),"
      "(3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)";
  PgExec("DROP TABLE IF EXISTS same; CREATE TABLE same (id int4, s int2, big int8, n numeric(10,2), f float8, "
         "r float4, v varchar(20), c char(4), t text, d date, tm time, ts timestamp, u uuid, b bool);"
         "INSERT INTO same VALUES " + rows);
  const std::string sqlite = tolvane::test::MakeDatabase(
      (Dir / "same.db").string(),
      "CREATE TABLE same (id INTEGER, s SMALLINT, big BIGINT, n NUMERIC(10,2), f DOUBLE PRECISION, r REAL, "
      "v VARCHAR(20), c CHAR(4), t TEXT, d DATE, tm TIME, ts TIMESTAMP, u VARCHAR(36), b BOOLEAN);"
      "INSERT INTO same VALUES " + rows);
  const std::string sql = "SELECT * FROM same ORDER BY id";
  for (const char* type : {"text", "dbase", "paradox"}) {
    SCOPED_TRACE(type);
    for (const auto& [name, database] : {std::pair{"pg", PgUri()}, std::pair{"lite", sqlite}}) {
      const CliResult r = RunCli({"export", "--database", database, "--sql", sql, "--type", type, "--output", name}, Dir);
      ASSERT_EQ(r.Status, 0) << r.Err;
    }
  }
  for (const char* file : {"pg.txt", "pg.dbf", "pg.dbt"}) {
    SCOPED_TRACE(file);
    const std::string pg = Slurp(Dir / file);
    ASSERT_FALSE(pg.empty());
    EXPECT_EQ(pg, Slurp(Dir / (std::string("lite") + std::string(file).substr(2))));
  }
  EXPECT_NE(Slurp(Dir / "pg.txt").find("\r\n1,32767,\"900719925474099\",\"12.5\",0.1,1.5,\"Grüße \"q\", ok\",\"ab\","),
            std::string::npos);
  // A Paradox header holds the table's name and bytes pxlib leaves as they
  // were in memory: the records are compared.
  const auto pg = tolvane::test::ReadTable((Dir / "pg.pdx").string());
  const auto lite = tolvane::test::ReadTable((Dir / "lite.pdx").string());
  ASSERT_EQ(pg.Problem, "");
  ASSERT_EQ(pg.Records.size(), 3u);
  ASSERT_EQ(lite.Records.size(), 3u);
  for (std::size_t r = 0; r < 3; ++r)
    for (std::size_t f = 0; f < pg.Records[r].size(); ++f) {
      const auto &a = pg.Records[r][f], &b = lite.Records[r][f];
      EXPECT_TRUE(a.Null == b.Null && a.Int == b.Int && a.Float == b.Float && a.Text == b.Text)
          << "record " << r << ", field " << f;
    }
}

// The rows as the server gives them, against the tables as readers of the
// formats that we did not write read them.
TEST_F(PgExportTest, TablesAreReadBackValueForValueByIndependentReaders) {
  PgExec("DROP TABLE IF EXISTS goods; CREATE TABLE goods (id int4, qty int8, price numeric(10,2), "
         "weight float8, active bool, day date, name varchar(20));"
         "INSERT INTO goods VALUES (1, 120, 1.25, 0.1, true, '2026-11-02', 'Highlighter'),"
         " (2, -3, -99999999.99, 1e10, false, '0001-01-01', 'Grüße'),"
         " (3, NULL, NULL, NULL, NULL, NULL, NULL)");
  const std::string sql = "SELECT * FROM goods ORDER BY id";
  // The rows as the server gives them; the readers print their values the same way.
  const std::vector<std::string> expected = PgRows(sql);
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_EQ(expected[1], "2|-3|-99999999.99|10000000000|f|0001-01-01|Grüße");

  for (const char* type : {"dbase", "paradox"}) {
    const CliResult r = RunCli({"export", "--database", PgUri(), "--sql", sql, "--type", type, "--output", "goods"}, Dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
  }
  // python3-dbf and GDAL print each record's values the same way.
  const std::string script =
      "import sys, dbf\n"
      "from osgeo import ogr\n"
      "def show(v):\n"
      "  if v is None: return 'NULL'\n"
      "  if isinstance(v, bool): return 't' if v else 'f'\n"
      "  if isinstance(v, float): return ('%.2f' % v) if col == 2 else ('%d' % v) if v.is_integer() else repr(v)\n"
      "  if hasattr(v, 'isoformat'): return v.isoformat()\n"
      "  return str(v).strip() or 'NULL'\n"   // a character column holds no NULL, only blanks
      "t = dbf.Table(sys.argv[1]); t.open()\n"
      "for r in t:\n"
      "  out = []\n"
      "  for col, v in enumerate(r): out.append(show(v))\n"
      "  print('|'.join(out))\n"
      "print('--')\n"
      "source = ogr.Open(sys.argv[1])\n"   // the layer lives only as long as its source
      "layer = source.GetLayer()\n"
      "for f in layer:\n"
      "  out = []\n"
      "  for col in range(f.GetFieldCount()):\n"
      "    d = f.GetFieldDefnRef(col)\n"
      "    if not f.IsFieldSetAndNotNull(col): out.append('NULL')\n"
      "    elif d.GetType() == ogr.OFTDate:\n"
      "      y, m, dd = f.GetFieldAsDateTime(col)[:3]; out.append('%04d-%02d-%02d' % (y, m, dd))\n"
      "    elif col == 4: out.append(f.GetField(col).lower())\n"   // a logical column, as 'T' or 'F'
      "    else: out.append(show(f.GetField(col)))\n"
      "  print('|'.join(out))\n";
  fs::path scriptFile = Dir / "read.py";
  { std::ofstream(scriptFile) << script; }
  int status = 0;
  const std::string out = tolvane::test::RunProgram(
      "/usr/bin/python3 -W ignore '" + scriptFile.string() + "' '" + (Dir / "goods.dbf").string() + "' 2>&1", status);
  ASSERT_EQ(status, 0) << out;
  std::string want;
  for (const std::string& row : expected) want += row + "\n";
  EXPECT_EQ(out, want + "--\n" + want);

  // pxlib: logical as 0/1, dates as days from 0001-01-01, BCD as its text.
  const tolvane::test::TParadoxTable px = tolvane::test::ReadTable((Dir / "goods.pdx").string());
  ASSERT_EQ(px.Problem, "");
  std::vector<std::string> read;
  for (const auto& record : px.Records) {
    std::string row;
    for (std::size_t i = 0; i < record.size(); ++i) {
      const tolvane::test::TRead& v = record[i];
      std::string shown;
      if (v.Null) shown = "NULL";
      else if (i == 0) shown = std::to_string(v.Int);
      else if (i == 2) shown = v.Text;
      else if (i == 1 || i == 3) {   // number fields
        char buf[32];
        const auto end = v.Float == std::floor(v.Float) ? buf + std::snprintf(buf, sizeof buf, "%.0f", v.Float)
                                                        : std::to_chars(buf, buf + sizeof buf, v.Float).ptr;
        shown.assign(buf, end);
      } else if (i == 4) shown = v.Int ? "t" : "f";
      else if (i == 5) {
        int y = 0, m = 0, d = 0;
        PX_SdnToGregorian(static_cast<long>(v.Int + 1721425), &y, &m, &d);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
        shown = buf;
      } else {
        // Alpha fields hold code page 1252: as UTF-8 for the comparison (this
        // test's text is in its Latin-1 part).
        for (unsigned char ch : v.Text) {
          if (ch < 0x80) shown += static_cast<char>(ch);
          else shown += {static_cast<char>(0xC0 | ch >> 6), static_cast<char>(0x80 | (ch & 0x3F))};
        }
      }
      row += (i ? "|" : "") + shown;
    }
    read.push_back(row);
  }
  EXPECT_EQ(read, expected);
}

TEST_F(PgExportTest, LabelsFromAQueryDecodeToTheirRecords) {
  PgExec("DROP TABLE IF EXISTS items; CREATE TABLE items (sku text, name text);"
         "INSERT INTO items VALUES ('4006381333931', 'Pen'), ('5012345678900', 'Ink'), ('9780201379624', 'Book')");
  fs::create_directories(Dir / "labels");
  const CliResult r = RunCli({"barcode", "--type", "ean13", "--database", PgUri(), "--sql",
                              "SELECT * FROM items ORDER BY sku", "--field", "sku", "--output", "labels/{sku}.png"},
                             Dir);
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::vector<std::string> skus = {"4006381333931", "5012345678900", "9780201379624"};
  for (const std::string& sku : skus) {
    const std::string file = (Dir / "labels" / (sku + ".png")).string();
    EXPECT_EQ(tolvane::test::DecodeWithZbar(file).Text, sku);
    EXPECT_EQ(tolvane::test::DecodeWithZXing(file).Text, sku);
  }
}

// Waits until the server shows a backend of Application sleeping, and
// terminates it from this session.
bool TerminateWhenSleeping(const std::string& Application) {
  for (int i = 0; i < 600; ++i) {
    const std::vector<std::string> killed = PgRows(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = '" + Application +
        "' AND wait_event = 'PgSleep'");
    if (!killed.empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST_F(PgExportTest, AConnectionLostMidwayFailsTheRunAndKeepsTheOlderFile) {
  // Enough rows before the pause that the first of them are written.
  const std::string sql =
      "SELECT g AS id, repeat('x', 100) AS pad, '400638133393' || (g % 10) AS sku FROM generate_series(1, 40000) g "
      "WHERE g <> 20000 OR pg_sleep(60) IS NOT NULL";
  struct TCase {
    std::vector<std::string> Args;
    std::string Older;   // the file an earlier run left, which must survive
  };
  const std::vector<TCase> cases = {
      {{"export", "--sql", sql, "--type", "text", "--output", "out.txt"}, "out.txt"},
      {{"export", "--sql", sql, "--type", "dbase", "--output", "out.dbf"}, "out.dbf"},
      {{"barcode", "--type", "ean13", "--sql", sql, "--field", "sku", "--output", "labels/{id}.png"}, ""},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE(c.Args[0] + " " + c.Args.back());
    const fs::path dir = Dir / std::to_string(i);
    fs::create_directories(dir / "labels");
    if (!c.Older.empty()) std::ofstream(dir / c.Older) << "older";
    const std::string application = "victim" + std::to_string(getpid()) + "_" + std::to_string(i);
    std::vector<std::string> args = c.Args;
    args.insert(args.begin() + 1, {"--database", PgUri() + "&application_name=" + application});
    std::thread killer([&] { EXPECT_TRUE(TerminateWhenSleeping(application)); });
    const CliResult r = RunCli(args, dir);
    killer.join();
    EXPECT_EQ(r.Status, 1);
    // The server's last word, or the client library's when the socket closed first.
    EXPECT_TRUE(r.Err.find("terminating connection due to administrator command") != std::string::npos ||
                r.Err.find("server closed the connection unexpectedly") != std::string::npos)
        << r.Err;
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    if (!c.Older.empty()) {
      EXPECT_TRUE(Slurp(dir / c.Older) == "older") << "the older file was replaced";
      EXPECT_EQ(Listing(dir), (std::vector<std::string>{"labels", c.Older}));
    }
  }
}

// Peak resident memory of `tolvane Args` in kilobytes.
long PeakMemoryOf(const std::vector<std::string>& Args, const fs::path& Cwd) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(Cwd.c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    // Under AddressSanitizer freed memory is held back for a while, which
    // would grow with the rows: hold back none.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan ? asan : "") + ":quarantine_size_mb=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(TOLVANE_CLI)};
    for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TOLVANE_CLI, argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return usage.ru_maxrss;
}

TEST_F(PgExportTest, MemoryStaysFlatAsTheRowsGrow) {
  // 20 times the rows, about 50 MB more of result text: a result held whole
  // would show it.
  std::map<int, long> peak;
  for (int rows : {20000, 400000}) {
    const std::string sql = "SELECT g, repeat('y', 100) FROM generate_series(1, " + std::to_string(rows) + ") g";
    peak[rows] = PeakMemoryOf({"export", "--database", PgUri(), "--sql", sql, "--type", "text", "--output", "big"}, Dir);
  }
  EXPECT_LT(peak[400000] - peak[20000], 8 * 1024) << peak[20000] << " KB against " << peak[400000] << " KB";
}

}  // namespace
