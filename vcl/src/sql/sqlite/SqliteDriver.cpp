// The built-in SQL driver: SQLite database files, opened read-only.

#include <sqlite3.h>
#include <sys/stat.h>

#include <cctype>
#include <string_view>

#include <vcl/DB.h>
#include <vcl/SqlDriver.h>

#include "../SqlDrivers.h"

namespace vcl {

namespace {

// Rest from its next statement on: whitespace, semicolons and comments ("--"
// to the end of the line, "/* */", unclosed to the end of the text, as SQLite
// reads them) are skipped. Empty when nothing else is left.
std::string_view NextStatement(std::string_view Rest) {
  while (!Rest.empty()) {
    if (std::isspace(static_cast<unsigned char>(Rest[0])) || Rest[0] == ';') {
      Rest.remove_prefix(1);
    } else if (Rest.starts_with("--")) {
      const std::size_t lineEnd = Rest.find('\n');
      Rest = lineEnd == Rest.npos ? std::string_view() : Rest.substr(lineEnd);
    } else if (Rest.starts_with("/*")) {
      const std::size_t close = Rest.find("*/", 2);
      Rest = close == Rest.npos ? std::string_view() : Rest.substr(close + 2);
    } else {
      break;
    }
  }
  return Rest;
}

// SQLite's message for the last failure on Db, prefixed with what was being
// done. A WAL-mode database in a folder the user cannot write to fails with
// "attempt to write a readonly database" even when only read: that is said
// in the user's terms.
std::string FailureText(sqlite3* Db, const std::string& Database, const std::string& Doing) {
  const std::string shown = "'" + PrintableText(Database) + "'";
  switch (sqlite3_extended_errcode(Db)) {
    case SQLITE_READONLY_DIRECTORY:
      return "cannot read database " + shown +
             ": it is in WAL mode, which needs write access to its folder even for reading (for its -wal and "
             "-shm files), and the folder is read-only; make the folder writable, or copy the database into one "
             "that is";
    case SQLITE_READONLY_CANTINIT:
      return "cannot read database " + shown +
             ": it is in WAL mode, and its -shm file beside it cannot be written; make it (and its folder) "
             "writable, or copy the database into a folder of your own";
    default: return Doing + " " + shown + ": " + PrintableText(sqlite3_errmsg(Db));
  }
}

class TSqliteCursor : public TSqlCursor {
public:
  TSqliteCursor(const std::string& Database, const std::string& Sql) : FDatabase(Database) {
    struct stat st {};
    const std::string shown = "'" + PrintableText(Database) + "'";
    if (stat(Database.c_str(), &st) != 0) throw EDatabaseError("database file " + shown + " does not exist");
    if (!S_ISREG(st.st_mode)) throw EDatabaseError(shown + " is not a database file");
    // Read-only, and never created: a wrong name must not leave an empty database behind.
    if (sqlite3_open_v2(Database.c_str(), &FDb, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      const std::string msg = FDb ? FailureText(FDb, Database, "cannot open database") : "out of memory";
      Release();
      throw EDatabaseError(msg);
    }
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(FDb, Sql.c_str(), static_cast<int>(Sql.size()), &FStmt, &tail) != SQLITE_OK) {
      const std::string msg = FailureText(FDb, Database, "SQL error in");
      Release();
      throw EDatabaseError(msg);
    }
    // One statement only: running the first of several and dropping the
    // rest would do less than the SQL says.
    if (tail) {
      const std::string_view next = NextStatement({tail, static_cast<std::size_t>(Sql.data() + Sql.size() - tail)});
      if (!next.empty()) {
        Release();
        throw EDatabaseError("the SQL holds more than one statement: '" + PrintableText(next) + "' follows the first");
      }
    }
    if (!FStmt) {
      Release();
      throw EDatabaseError("the query holds no SQL statement");
    }
    const int n = sqlite3_column_count(FStmt);
    if (n == 0) {
      Release();
      throw EDatabaseError("the SQL statement returns no rows");
    }
    for (int i = 0; i < n; ++i) {
      const char* decl = sqlite3_column_decltype(FStmt, i);
      FColumns.push_back({sqlite3_column_name(FStmt, i), decl ? decl : ""});
    }
  }
  ~TSqliteCursor() override { Release(); }

  const std::vector<TSqlColumn>& Columns() const override { return FColumns; }

  bool Step(std::vector<TSqlValue>& Row) override {
    const int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_DONE) return false;
    if (rc != SQLITE_ROW) throw EDatabaseError(FailureText(FDb, FDatabase, "reading"));
    Row.resize(FColumns.size());
    for (int i = 0; i < static_cast<int>(FColumns.size()); ++i) {
      TSqlValue& v = Row[static_cast<std::size_t>(i)];
      switch (sqlite3_column_type(FStmt, i)) {
        case SQLITE_INTEGER:
          v.Kind = TSqlValue::Integer;
          v.Int = sqlite3_column_int64(FStmt, i);
          break;
        case SQLITE_FLOAT:
          v.Kind = TSqlValue::Float;
          v.Real = sqlite3_column_double(FStmt, i);
          break;
        case SQLITE_TEXT: {
          v.Kind = TSqlValue::Text;
          const auto* p = sqlite3_column_text(FStmt, i);
          v.Bytes.assign(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(FStmt, i)));
          break;
        }
        case SQLITE_BLOB: {
          v.Kind = TSqlValue::Blob;
          const auto* p = static_cast<const char*>(sqlite3_column_blob(FStmt, i));
          const auto size = static_cast<std::size_t>(sqlite3_column_bytes(FStmt, i));
          if (p) v.Bytes.assign(p, size);
          else v.Bytes.clear();
          break;
        }
        default:
          v.Kind = TSqlValue::Null;
          break;
      }
    }
    return true;
  }

  void Rewind() override { sqlite3_reset(FStmt); }

private:
  void Release() {
    sqlite3_finalize(FStmt);
    FStmt = nullptr;
    sqlite3_close(FDb);
    FDb = nullptr;
  }

  std::string FDatabase;
  sqlite3* FDb = nullptr;
  sqlite3_stmt* FStmt = nullptr;
  std::vector<TSqlColumn> FColumns;
};

}  // namespace

std::unique_ptr<TSqlCursor> OpenSqliteCursor(const std::string& Database, const std::string& Sql) {
  return std::make_unique<TSqliteCursor>(Database, Sql);
}

}  // namespace vcl
