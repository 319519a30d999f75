// The data-access layer over a real SQLite file: field types and texts,
// walking the records, errors, data sources.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <vcl/DB.h>

#include "Decoders.h"
#include "SampleDatabase.h"

namespace {

using namespace vcl;
namespace fs = std::filesystem;

// Each test gets its own directory and a SQLite file holding table t, with one column per declared
// type and two records. The first record holds ordinary values. The second holds NULLs, a Julian
// day number for the date, and a text in the untyped column u.
class DataAccessTest : public ::testing::Test {
protected:
  void SetUp() override {
    // One folder per test: CTest runs the tests of a build in parallel.
    Dir = fs::path(tolvane::test::TestTempDir()) /
          ("db-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(Dir);
    // The returned string is kept as Db and later given to NewQuery and SetDatabaseName, so it
    // serves as the database's path.
    Db = tolvane::test::MakeDatabase((Dir / "types.db").string(), R"sql(
      CREATE TABLE t (i INTEGER, s SMALLINT, b BIGINT, r REAL, n NUMERIC(10,2), m MONEY, f BOOLEAN,
                      d DATE, tm TIME, dt DATETIME, c VARCHAR(8), x TEXT, bl BLOB, u);
      INSERT INTO t VALUES (-2147483648, 7, 9007199254740993, 0.1, 12.5, 3.25, 1,
                            '2024-02-29', '13:05:09.250', '2024-03-01 08:00:00', 'Smith', 'long text', x'00FF', 5);
      INSERT INTO t VALUES (NULL, NULL, NULL, 1e300, NULL, NULL, 0, 2460370.5, '00:00', '2024-03-01T23:59:59',
                            NULL, NULL, NULL, 'text');
    )sql");
  }
  // Builds a query on this test's database; the caller still has to Open it.
  std::unique_ptr<TQuery> Query(const std::string& Sql) { return tolvane::test::NewQuery(Db, Sql); }
  fs::path Dir;
  std::string Db;
};

// Declared sizes are read whole, however large; one past what a field's
// size holds is an error naming the column rather than a smaller size.
TEST_F(DataAccessTest, DeclaredSizesAreReadInFull) {
  // Table s needs no records, since only the field sizes read at Open are checked. Column d is
  // 2147483648, one past the largest int, and e is far beyond it; both must be refused.
  tolvane::test::MakeDatabase((Dir / "sizes.db").string(),
                              "CREATE TABLE s (a VARCHAR(1000000), b CHAR(2147483647), c NUMERIC(40, 123456), "
                              "d CHAR(2147483648), e VARCHAR(99999999999999999999));");
  struct Row {
    const char* Column;
    // A nonzero value is the Size() expected after Open.
    int Size;   // 0: refused
  } rows[] = {
      {"a", 1000000}, {"b", 2147483647}, {"c", 123456}, {"d", 0}, {"e", 0},
  };
  for (const Row& r : rows) {
    // A separate query per column, so each declaration is opened and judged on its own.
    auto q = tolvane::test::NewQuery((Dir / "sizes.db").string(), std::string("SELECT ") + r.Column + " FROM s");
    if (r.Size) {
      q->Open();
      EXPECT_EQ(q->Fields(0)->Size(), r.Size) << r.Column;
    } else {
      // Open must throw EDatabaseError; reaching ADD_FAILURE means the column was accepted. The
      // message must contain, for example, "column 'd'".
      try {
        q->Open();
        ADD_FAILURE() << r.Column << " opened";
      } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find(std::string("column '") + r.Column + "'"), std::string::npos) << e.Message();
      }
    }
  }
}

TEST_F(DataAccessTest, DeclaredTypesGiveFieldTypesTextsAndWidths) {
  auto q = Query("SELECT * FROM t");
  q->Open();
  struct Row {
    const char* Name;
    TFieldType Type;
    int Size, DisplayWidth;
    const char *First, *Second;   // AsString of the two records
  } rows[] = {
      {"i", ftInteger, 0, 11, "-2147483648", ""},            // NULL reads as empty
      {"s", ftSmallint, 0, 6, "7", ""},
      {"b", ftLargeint, 0, 20, "9007199254740993", ""},      // 2^53 + 1: kept exact as an integer
      {"r", ftFloat, 0, 10, "0.1", "1e+300"},                // shortest text that reads back exactly
      {"n", ftBCD, 2, 10, "12.5", ""},
      {"m", ftCurrency, 0, 10, "3.25", ""},
      {"f", ftBoolean, 0, 5, "True", "False"},
      {"d", ftDate, 0, 10, "2024-02-29", "2024-03-01"},      // a Julian day number reads as its date
      {"tm", ftTime, 0, 8, "13:05:09.250", "00:00:00"},
      {"dt", ftDateTime, 0, 19, "2024-03-01T08:00:00", "2024-03-01T23:59:59"},  // ISO 8601
      {"c", ftString, 8, 8, "Smith", ""},
      {"x", ftMemo, 0, 10, "long text", ""},
      {"bl", ftBlob, 0, 10, "", ""},                        // its bytes 00 FF are compared below
      {"u", ftInteger, 0, 11, "5", "text"},                  // no declared type: the first value's class
  };
  // Asserting the count first stops the loops from reading past rows when a column is added or
  // dropped.
  ASSERT_EQ(q->FieldCount(), static_cast<int>(std::size(rows)));
  for (int i = 0; i < q->FieldCount(); ++i) {
    const TField* f = q->Fields(i);
    const Row& r = rows[i];
    EXPECT_EQ(f->FieldName(), r.Name);
    EXPECT_EQ(f->DataType(), r.Type) << r.Name;
    EXPECT_EQ(f->Size(), r.Size) << r.Name;
    EXPECT_EQ(f->GetDisplayWidth(), r.DisplayWidth) << r.Name;
  }
  // Exactly two records: RecNo counts from 1, and Eof must hold only after the second Next.
  for (int rec = 0; rec < 2; ++rec) {
    ASSERT_FALSE(q->Eof());
    EXPECT_EQ(q->RecNo(), rec + 1);
    for (int i = 0; i < q->FieldCount(); ++i) {
      // The blob's bytes include a zero, which the C strings in rows cannot carry, so they are
      // compared as a two-byte std::string.
      if (rows[i].Type == ftBlob && rec == 0) {
        EXPECT_EQ(q->Fields(i)->AsString(), std::string("\0\xFF", 2));
        continue;
      }
      // Column u took ftInteger from the first record's 5. The second record's 'text' cannot be
      // read through that type, so AsString throws instead of returning the text.
      if (rows[i].Type == ftInteger && rec == 1 && std::string(rows[i].Name) == "u") {
        // A text in a column typed from an integer is not an integer.
        EXPECT_THROW(q->Fields(i)->AsString(), EConvertError);
        continue;
      }
      EXPECT_EQ(q->Fields(i)->AsString(), rec == 0 ? rows[i].First : rows[i].Second) << rows[i].Name;
    }
    q->Next();
  }
  EXPECT_TRUE(q->Eof());
  EXPECT_EQ(q->FieldByName("I")->DataType(), ftInteger);   // names are found case-insensitively
  // An unknown name throws rather than returning a null field.
  EXPECT_THROW(q->FieldByName("nope"), EDatabaseError);
}

TEST_F(DataAccessTest, FirstAfterTheEndWalksAgain) {
  // The union yields Smith, the only non-NULL c, then Jones. Walking it twice proves that First
  // rewinds after Eof.
  auto q = Query("SELECT c FROM t WHERE c IS NOT NULL UNION ALL SELECT 'Jones'");
  q->Open();
  std::vector<std::string> seen;
  for (int pass = 0; pass < 2; ++pass) {
    for (q->First(); !q->Eof(); q->Next()) seen.push_back(q->Fields(0)->AsString());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Smith", "Jones", "Smith", "Jones"}));
  // An empty result still opens with its column defined: Eof is set, RecNo is 0, and AsString
  // gives an empty text rather than throwing.
  auto empty = Query("SELECT c FROM t WHERE 0");
  empty->Open();
  EXPECT_TRUE(empty->Eof());
  EXPECT_EQ(empty->RecNo(), 0);
  EXPECT_EQ(empty->FieldCount(), 1);
  EXPECT_EQ(empty->Fields(0)->AsString(), "");
}

// Each case opens a fresh TQuery that has no owner. The error text must contain the case's phrase,
// and the failed query must remain inactive.
TEST_F(DataAccessTest, ErrorsNameWhatWasWrong) {
  struct Row {
    std::string Database, Sql, Message;
  } rows[] = {
      {(Dir / "missing.db").string(), "SELECT 1", "does not exist"},
      {"", "SELECT 1", "no DatabaseName"},
      {Db, "SELEKT 1", "syntax error"},                  // SQLite's own message
      {Db, "SELECT nope FROM t", "no such column: nope"},
      {Db, "DELETE FROM t", "returns no rows"},          // read-only, and not a query anyway
      {Db, "SELECT 1; SELECT 2", "more than one statement"},
  };
  for (const Row& r : rows) {
    TQuery q(nullptr);
    q.SetDatabaseName(r.Database);
    q.SetSQL(r.Sql);
    try {
      q.Open();
      ADD_FAILURE() << "no error for " << r.Sql;
    } catch (const EDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find(r.Message), std::string::npos) << e.what();
    }
    EXPECT_FALSE(q.GetActive());
  }
  // Opening a missing file must fail without leaving a new file behind.
  EXPECT_FALSE(fs::exists(Dir / "missing.db")) << "a missing database must not be created";
  TQuery q(nullptr);
  q.SetDatabaseName(Db);
  // Only the session name differs from a working setup, so Open must fail because of it.
  q.SetSessionName("Elsewhere");
  q.SetSQL("SELECT 1");
  EXPECT_THROW(q.Open(), EDatabaseError);
}

TEST_F(DataAccessTest, DataSourcesHearOpeningMovingEditingAndClosing) {
  auto q = Query("SELECT c FROM t");
  TDataSource src(nullptr);
  std::vector<std::string> heard;
  // A field change is heard as "field NAME", a dataset change as "data" while the source is
  // active, and as "closed" once it is inactive.
  src.OnDataChange = [&](TObject*, TField* Field) {
    heard.push_back(Field ? "field " + Field->FieldName() : src.State() != dsInactive ? "data" : "closed");
  };
  src.SetDataSet(q.get());
  // Drops whatever attaching to the closed dataset reported, so only the calls below are compared.
  heard.clear();
  q->Open();
  q->Next();
  q->First();
  q->Edit();
  q->FieldByName("c")->SetAsString("Brown");
  EXPECT_EQ(q->FieldByName("c")->AsString(), "Brown");
  q->Cancel();
  EXPECT_EQ(q->FieldByName("c")->AsString(), "Smith");
  q->Close();
  // Open, Next, First and Edit each give "data"; SetAsString gives "field c"; Cancel gives "data";
  // Close gives "closed".
  EXPECT_EQ(heard, (std::vector<std::string>{"data", "data", "data", "data", "field c", "data", "closed"}));
  q->Open();
  // The dataset is freed while open, to check that the source lets go of it.
  q.reset();   // the source forgets a dataset that is freed
  EXPECT_EQ(src.GetDataSet(), nullptr);
  EXPECT_EQ(heard.back(), "closed");
}

}  // namespace
