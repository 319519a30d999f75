// Queries on a PostgreSQL server: the field types and values of every kind
// of column, the read-only transaction, streaming and rewinding, failures,
// and passwords kept out of messages and stored forms.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <vcl/Classes.h>
#include <vcl/DB.h>

#include "Decoders.h"
#include "PgServer.h"
#include "SampleDatabase.h"

using namespace vcl;
using tolvane::test::NewQuery;
using tolvane::test::PgExec;
using tolvane::test::PgRows;
using tolvane::test::PgUri;

namespace {

// Sets an environment variable for the life of the object.
class TScopedEnv {
public:
  TScopedEnv(const char* Name, const char* Value) : FName(Name) {
    if (const char* old = std::getenv(Name)) FOld = old, FHadOld = true;
    setenv(Name, Value, 1);
  }
  ~TScopedEnv() {
    if (FHadOld) setenv(FName, FOld.c_str(), 1);
    else unsetenv(FName);
  }

private:
  const char* FName;
  std::string FOld;
  bool FHadOld = false;
};

struct TTypeCase {
  const char* Column;      // name and type
  const char* Value;       // SQL literal
  TFieldType Type;
  int Size, Precision;
  std::string Text;        // AsString
};

const std::vector<TTypeCase> TypeCases = {
    {"i2 int2", "-32768", ftSmallint, 0, 0, "-32768"},
    {"i4 int4", "2147483647", ftInteger, 0, 0, "2147483647"},
    {"i8 int8", "-9223372036854775808", ftLargeint, 0, 0, "-9223372036854775808"},
    {"n numeric(10,2)", "-99999999.90", ftBCD, 2, 10, "-99999999.9"},
    {"nu numeric", "123456789012345678901234567890.123456789", ftBCD, 0, 0,
     "123456789012345678901234567890.123456789"},
    {"f4 float4", "3.4028235e38", ftFloat, 0, 0, "3.4028235e+38"},
    {"f8 float8", "1.7976931348623157e308", ftFloat, 0, 0, "1.7976931348623157e+308"},
    {"fi float8", "'-Infinity'", ftFloat, 0, 0, "-inf"},
    {"b bool", "true", ftBoolean, 0, 0, "True"},
    {"d date", "'0001-01-01'", ftDate, 0, 0, "0001-01-01"},
    {"t time", "'23:59:59.999'", ftTime, 0, 0, "23:59:59.999"},
    {"ts timestamp", "'9999-12-31 23:59:59.999'", ftDateTime, 0, 0, "9999-12-31T23:59:59.999"},
    // In UTC whatever the session's zone: a zone east of UTC takes the
    // instant back over a leap day, and one with seconds in its offset.
    {"tz timestamptz", "'2024-03-01 00:30:00+05:30'", ftDateTime, 0, 0, "2024-02-29T19:00:00"},
    {"tzs timestamptz", "'1900-01-01 12:00:00+00'", ftDateTime, 0, 0, "1900-01-01T12:00:00"},
    {"vc varchar(20)", "'Grüße, \"Welt\"'", ftString, 20, 0, "Grüße, \"Welt\""},
    {"ch char(4)", "'ab'", ftString, 4, 0, "ab"},   // without the padding
    {"vu varchar", "'no limit'", ftMemo, 0, 0, "no limit"},
    {"tx text", "E'line\\nbreak'", ftMemo, 0, 0, "line\nbreak"},
    {"by bytea", "'\\x00ff10'", ftBlob, 0, 0, std::string("\0\xff\x10", 3)},
    {"u uuid", "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'", ftString, 36, 0, "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"},
    {"j jsonb", "'{\"k\": [1, 2]}'", ftMemo, 0, 0, "{\"k\": [1, 2]}"},
    {"ip inet", "'192.168.0.1/24'", ftString, 43, 0, "192.168.0.1/24"},
    {"arr int4[]", "'{1,2,3}'", ftMemo, 0, 0, "{1,2,3}"},
    {"iv interval", "'1 day 02:00'", ftMemo, 0, 0, "1 day 02:00:00"},
};

class PgDriverTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    std::string columns, values, nulls;
    for (const TTypeCase& c : TypeCases) {
      columns += std::string(columns.empty() ? "" : ", ") + c.Column;
      values += std::string(values.empty() ? "" : ", ") + c.Value;
      nulls += std::string(nulls.empty() ? "" : ", ") + "NULL";
    }
    PgExec("DROP TABLE IF EXISTS kinds; CREATE TABLE kinds (row int4, " + columns + ");"
           "INSERT INTO kinds VALUES (1, " + values + "), (2, " + nulls + ");"
           "DROP TABLE IF EXISTS stock; CREATE TABLE stock (id int4 PRIMARY KEY, sku text);"
           "INSERT INTO stock SELECT g, 'SKU' || g FROM generate_series(1, 5000) g;"
           "DROP SEQUENCE IF EXISTS counter; CREATE SEQUENCE counter;");
  }
};

TEST_F(PgDriverTest, EveryKindOfColumnGivesItsFieldTypeAndText) {
  // The session's zone does not change what a timestamptz shows.
  for (const char* zone : {"UTC", "Asia/Kolkata", "America/St_Johns", "Europe/Amsterdam"}) {
    SCOPED_TRACE(zone);
    TScopedEnv tz("PGTZ", zone);
    auto q = NewQuery(PgUri(), "SELECT * FROM kinds ORDER BY row");
    q->Open();
    ASSERT_EQ(q->FieldCount(), static_cast<int>(TypeCases.size()) + 1);
    for (std::size_t i = 0; i < TypeCases.size(); ++i) {
      const TTypeCase& c = TypeCases[i];
      const TField* f = q->Fields(static_cast<int>(i) + 1);
      SCOPED_TRACE(c.Column);
      EXPECT_EQ(f->DataType(), c.Type);
      EXPECT_EQ(f->Size(), c.Size);
      EXPECT_EQ(f->Precision(), c.Precision);
      EXPECT_EQ(f->AsString(), c.Text);
    }
    q->Next();
    for (int i = 1; i < q->FieldCount(); ++i) EXPECT_TRUE(q->Fields(i)->IsNull()) << q->Fields(i)->FieldName();
  }
}

// After the first batches the rows of a query whose columns all have a
// binary form come in it: every value reads as it does from the text.
TEST_F(PgDriverTest, RowsInTheBinaryFormReadAsTheTextOnes) {
  auto q = NewQuery(PgUri(), "SELECT i2, i4, i8, f8, fi, b, d, vc, ch, vu, tx, by FROM kinds, generate_series(1, 40) g "
                             "ORDER BY g, row");
  q->Open();
  auto values = [&q] {
    std::vector<std::string> v;
    for (int i = 0; i < q->FieldCount(); ++i) v.push_back(q->Fields(i)->IsNull() ? "NULL" : q->Fields(i)->AsString());
    return v;
  };
  std::vector<std::string> first[2];
  int n = 0;
  for (; !q->Eof(); q->Next(), ++n) {
    if (n < 2) first[n] = values();
    else EXPECT_EQ(values(), first[n % 2]) << "row " << n + 1;
  }
  EXPECT_EQ(n, 80);
  EXPECT_EQ(first[0][6], "0001-01-01");

  // Dates: within the calendar as dates, beyond it as a clear error naming the value.
  const std::string sql = "SELECT CASE g % 3 WHEN 0 THEN 'infinity'::date WHEN 1 THEN DATE '2024-02-29' + g "
                          "ELSE DATE '9999-12-31' - g END AS d FROM generate_series(1, 200) g ORDER BY g";
  const std::vector<std::string> server = PgRows(sql);
  auto dates = NewQuery(PgUri(), sql);
  dates->Open();
  for (const std::string& text : server) {
    ASSERT_FALSE(dates->Eof());
    if (text == "infinity") {
      try {
        (void)dates->Fields(0)->AsString();
        ADD_FAILURE() << "no error for infinity";
      } catch (const EConvertError& e) {
        EXPECT_NE(std::string(e.what()).find("'infinity'"), std::string::npos) << e.what();
      }
    } else {
      EXPECT_EQ(dates->Fields(0)->AsString(), text);
    }
    dates->Next();
  }
  EXPECT_TRUE(dates->Eof());
}

TEST_F(PgDriverTest, TimesBelowAMillisecondAndDatesOutsideTheCalendarAreClearErrors) {
  auto q = NewQuery(PgUri(), "SELECT '2024-01-01 10:00:00.123456'::timestamp AS a, 'infinity'::timestamptz AS b,"
                             " '0044-03-15 BC'::date AS c");
  q->Open();
  for (const char* name : {"a", "b", "c"}) {
    SCOPED_TRACE(name);
    try {
      (void)q->FieldByName(name)->AsString();
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("field ") + name), std::string::npos) << e.what();
    }
  }
}

TEST_F(PgDriverTest, SqlThatWritesFailsWithTheServersMessageAndChangesNothing) {
  const std::vector<std::string> before = PgRows("SELECT count(*), sum(id), max(sku) FROM stock");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"DELETE FROM stock", "cannot execute DELETE in a read-only transaction"},
      {"UPDATE stock SET sku = 'x' RETURNING id", "cannot execute UPDATE in a read-only transaction"},
      {"INSERT INTO stock VALUES (0, 'x') RETURNING *", "cannot execute INSERT in a read-only transaction"},
      {"WITH gone AS (DELETE FROM stock RETURNING *) SELECT * FROM gone", "in a read-only transaction"},
      {"SELECT nextval('counter')", "cannot execute nextval() in a read-only transaction"},
      {"CREATE TABLE made AS SELECT 1 AS one", "cannot execute CREATE TABLE AS in a read-only transaction"},
      {"SELECT 1; DELETE FROM stock", "cannot insert multiple commands into a prepared statement"},
  };
  for (const auto& [sql, message] : cases) {
    SCOPED_TRACE(sql);
    auto q = NewQuery(PgUri(), sql);
    try {
      q->Open();
      ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(PgRows("SELECT count(*), sum(id), max(sku) FROM stock"), before);
  EXPECT_EQ(PgRows("SELECT to_regclass('made') IS NULL"), std::vector<std::string>{"t"});
}

// A query is read through a cursor in batches; a statement a cursor cannot
// take (SHOW) row by row. Both walk whole, and start again from the end or
// from the middle.
TEST_F(PgDriverTest, FirstRunsTheStatementAgainFromTheEndOrTheMiddle) {
  const std::vector<std::string> settings = PgRows("SHOW ALL");
  const std::vector<std::tuple<std::string, std::size_t, std::string>> cases = {
      {"SELECT sku, id FROM stock ORDER BY id", 5000, "SKU1"},
      {"SHOW ALL", settings.size(), settings[0].substr(0, settings[0].find('|'))},
  };
  for (const auto& [sql, rows, first] : cases) {
    SCOPED_TRACE(sql);
    auto q = NewQuery(PgUri(), sql);
    q->Open();
    std::size_t n = 0;
    for (; !q->Eof(); q->Next()) ++n;
    EXPECT_EQ(n, rows);
    q->First();
    EXPECT_EQ(q->Fields(0)->AsString(), first);
    for (int i = 0; i < 10; ++i) q->Next();
    EXPECT_EQ(q->RecNo(), 11);
    q->First();
    EXPECT_EQ(q->Fields(0)->AsString(), first);
    for (n = 0; !q->Eof(); q->Next()) ++n;
    EXPECT_EQ(n, rows);
  }
  // An empty result has its fields and no record.
  auto empty = NewQuery(PgUri(), "SELECT id, sku FROM stock WHERE id < 0");
  empty->Open();
  EXPECT_TRUE(empty->Eof());
  EXPECT_EQ(empty->FieldCount(), 2);
  empty->First();
  EXPECT_TRUE(empty->Eof());
  // An error part-way is raised where it happens; the statement can run again.
  auto failing = NewQuery(PgUri(), "SELECT 6000 / (g - 3000) AS v FROM generate_series(1, 5000) g");
  failing->Open();
  try {
    while (!failing->Eof()) failing->Next();
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("reading '"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("division by zero"), std::string::npos) << e.what();
  }
  failing->First();
  EXPECT_EQ(failing->FieldByName("v")->AsInteger(), -2);
}

// A Unix socket that takes connections and never answers them, as a server
// that hangs would.
class TSilentServer {
public:
  explicit TSilentServer(const std::string& Dir) : FPath(Dir + "/.s.PGSQL.5432") {
    FFd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    FPath.copy(a.sun_path, sizeof a.sun_path - 1);
    unlink(FPath.c_str());
    if (bind(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(FFd, 8) != 0) ADD_FAILURE() << "no socket";
  }
  ~TSilentServer() {
    close(FFd);
    unlink(FPath.c_str());
  }

private:
  std::string FPath;
  int FFd = -1;
};

TEST_F(PgDriverTest, FailuresAreOneLineNamingTheDatabaseWithoutItsPassword) {
  // A socket's path holds at most 107 bytes: a short folder of its own.
  char folder[] = "/tmp/tolvane-silent.XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string dir = folder;
  std::unique_ptr<TSilentServer> silent = std::make_unique<TSilentServer>(dir);
  const std::string server = PgUri();
  const std::string hostAndUser = server.substr(server.find('?') + 1);
  PgExec("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'locked') THEN "
         "CREATE ROLE locked NOLOGIN; END IF; END $$");
  struct TCase {
    std::string Database, Sql, Message;
  };
  const std::vector<TCase> cases = {
      {"postgresql://ann:s3cret@/tolvane?host=" + dir + "/none", "SELECT 1", "No such file or directory"},
      {"postgresql://ann:s3cret@/tolvane?host=" + dir + "&connect_timeout=1", "SELECT 1", "timeout expired"},
      {"postgresql:///tolvane?" + hostAndUser.substr(0, hostAndUser.find("&user=")) +
           "&user=locked&password=s3cret",
       "SELECT 1", "role \"locked\" is not permitted to log in"},
      {"postgresql://tolvane:s3cret@/no_such_db?" + hostAndUser, "SELECT 1", "database \"no_such_db\" does not exist"},
      {server + "&password=s3cret", "SELECT * FORM stock", "syntax error at or near \"FORM\" (at character 10: 'FORM stock')"},
      {server, "SELECT nope FROM stock", "column \"nope\" does not exist (at character 8: 'nope FROM stock')"},
      {server, "SET search_path = public", "the SQL statement returns no rows"},
      {server, "  ", "the query holds no SQL statement"},
      {server, "COPY stock TO STDOUT", "is a COPY"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Database + " / " + c.Sql);
    auto q = NewQuery(c.Database, c.Sql);
    try {
      q->Open();
      ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.Message), std::string::npos) << what;
      EXPECT_EQ(what.find("s3cret"), std::string::npos) << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
  }
  // The environment's timeout, when the URI gives none.
  TScopedEnv timeout("PGCONNECT_TIMEOUT", "1");
  auto q = NewQuery("postgresql:///tolvane?host=" + dir, "SELECT 1");
  EXPECT_THROW(q->Open(), EDatabaseError);
  silent.reset();
  rmdir(folder);
}

TEST(PgDatabaseNameTest, ThePasswordIsLeftOutOfShownNames) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"postgresql://ann:s3cret@db.example:5433/stock", "postgresql://ann@db.example:5433/stock"},
      {"POSTGRES://ann:p%40ss@host/db?sslmode=require", "POSTGRES://ann@host/db?sslmode=require"},
      {"postgresql:///db?host=/run/postgresql&password=s3cret&user=ann", "postgresql:///db?host=/run/postgresql&user=ann"},
      {"postgresql://h/db?pass%77ord=s3cret", "postgresql://h/db"},
      {"postgresql://ann@h1:5432,h2/db?PASSWORD=x", "postgresql://ann@h1:5432,h2/db"},
      {"postgresql://h/db/with:colon@at", "postgresql://h/db/with:colon@at"},
      {"/var/data/stock.db", "/var/data/stock.db"},
      {"user:pw@file.db", "user:pw@file.db"},
  };
  for (const auto& [name, shown] : cases) EXPECT_EQ(ShownDatabaseName(name), shown) << name;

  // A stored form keeps the URI without its password.
  TComponent owner(nullptr);
  auto* q = new TQuery(&owner);
  q->SetName("Stock");
  q->SetDatabaseName("postgresql://ann:s3cret@db.example/stock");
  const std::string stored = WriteComponentText(owner);
  EXPECT_EQ(stored.find("s3cret"), std::string::npos);
  EXPECT_NE(stored.find("postgresql://ann@db.example/stock"), std::string::npos);
  EXPECT_EQ(q->GetDatabaseName(), "postgresql://ann:s3cret@db.example/stock");
}

}  // namespace
