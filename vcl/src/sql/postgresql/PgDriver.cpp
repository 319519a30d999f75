// The PostgreSQL driver: a connection URI's database on a server, through
// the server's own client library (libpq).
//
// Every statement runs in a read-only transaction, so that nothing run
// through a query can change the database. Rows are streamed one at a time
// (single-row mode): the client holds one row and the socket's buffers
// whatever the size of the result, and the server waits while the rows are
// written out. Going back to the first row runs the statement again, as the
// SQLite driver does; a result not yet read to its end is cancelled first.

#include <libpq-fe.h>

#include <cstdlib>
#include <vector>

#include <vcl/DB.h>
#include <vcl/SqlDriver.h>

#include "../SqlDrivers.h"
#include "PgValues.h"

namespace vcl {

namespace {

constexpr const char* DefaultConnectTimeout = "10";   // seconds, unless the URI or PGCONNECT_TIMEOUT says

// A message of the client library on one line: its lines joined, the tabs
// of its hints dropped, the trailing newline gone.
std::string OneLine(const char* Message) {
  std::string out;
  for (const char* p = Message ? Message : ""; *p; ++p) {
    if (*p == '\n' || *p == '\t') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += *p;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return PrintableText(out);
}

// Up to Count characters of Sql from its character Position (1-based, as
// the server counts them), for showing where an error is.
std::string SqlAt(const std::string& Sql, long Position, std::size_t Count) {
  std::size_t at = 0;
  for (long n = 1; n < Position && at < Sql.size(); ++n) {
    ++at;
    while (at < Sql.size() && (static_cast<unsigned char>(Sql[at]) & 0xC0) == 0x80) ++at;
  }
  std::size_t end = at;
  for (std::size_t n = 0; n < Count && end < Sql.size(); ++n) {
    ++end;
    while (end < Sql.size() && (static_cast<unsigned char>(Sql[end]) & 0xC0) == 0x80) ++end;
  }
  return Sql.substr(at, end - at);
}

class TPgCursor : public TSqlCursor {
public:
  TPgCursor(const std::string& Uri, const std::string& Sql) : FShown("'" + PrintableText(ShownDatabaseName(Uri)) + "'"), FSql(Sql) {
    if (Sql.find('\0') != std::string::npos) throw EDatabaseError("the SQL holds a NUL byte");
    Connect(Uri);
    try {
      Run();
    } catch (...) {
      PQfinish(FConn);
      throw;
    }
  }
  ~TPgCursor() override { PQfinish(FConn); }

  const std::vector<TSqlColumn>& Columns() const override { return FColumns; }

  bool Step(std::vector<TSqlValue>& Row) override {
    if (!FRunning) return false;
    PGresult* r = FPending ? FPending : PQgetResult(FConn);
    FPending = nullptr;
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status == PGRES_SINGLE_TUPLE) {
      Row.resize(FColumns.size());
      for (int i = 0; i < static_cast<int>(FColumns.size()); ++i) {
        TSqlValue& v = Row[static_cast<std::size_t>(i)];
        if (PQgetisnull(r, 0, i)) {
          v.Kind = TSqlValue::Null;
          continue;
        }
        pg::ReadValue(FKinds[static_cast<std::size_t>(i)],
                      {PQgetvalue(r, 0, i), static_cast<std::size_t>(PQgetlength(r, 0, i))}, v);
      }
      PQclear(r);
      return true;
    }
    if (status == PGRES_TUPLES_OK) {   // the end: the statement's results are all read
      PQclear(r);
      Drain();
      return false;
    }
    const std::string message = ErrorText(r, "reading");
    PQclear(r);
    Drain();
    throw EDatabaseError(message);
  }

  void Rewind() override {
    if (FRunning) {
      // The rest of the result is not wanted: the server stops producing it.
      if (PGcancel* cancel = PQgetCancel(FConn)) {
        char error[256];
        PQcancel(cancel, error, sizeof error);
        PQfreeCancel(cancel);
      }
      PQclear(FPending);
      FPending = nullptr;
      Drain();
    }
    if (PQtransactionStatus(FConn) != PQTRANS_INTRANS) {
      // A cancelled or failed statement ended the transaction: a new one.
      Exec("ROLLBACK");
      Exec("BEGIN READ ONLY");
    }
    Run();
  }

private:
  void Connect(const std::string& Uri) {
    // Earlier entries are defaults that the URI overrides; later ones are
    // what the driver needs whatever the URI says.
    std::vector<const char*> keys, values;
    if (!std::getenv("PGCONNECT_TIMEOUT")) {
      keys.push_back("connect_timeout");
      values.push_back(DefaultConnectTimeout);
    }
    keys.push_back("fallback_application_name");
    values.push_back("tolvane");
    keys.push_back("dbname");
    values.push_back(Uri.c_str());
    keys.push_back("client_encoding");
    values.push_back("UTF8");
    keys.push_back(nullptr);
    values.push_back(nullptr);
    FConn = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!FConn) throw EDatabaseError("cannot connect to database " + FShown + ": out of memory");
    if (PQstatus(FConn) != CONNECTION_OK) {
      const std::string message = OneLine(PQerrorMessage(FConn));
      PQfinish(FConn);
      throw EDatabaseError("cannot connect to database " + FShown + ": " + message);
    }
    // Notices (a RAISE NOTICE in a function, warnings) are not errors and
    // must not reach the program's standard error.
    PQsetNoticeProcessor(FConn, [](void*, const char*) {}, nullptr);
    try {
      // The output forms the values are read in, whatever the user's
      // settings: ISO dates (the day order for input is kept), hex bytea,
      // and floats in their shortest exact form.
      Exec("SET DateStyle = ISO; SET bytea_output = hex; SET extra_float_digits = 1; BEGIN READ ONLY");
    } catch (...) {
      PQfinish(FConn);
      throw;
    }
  }

  void Exec(const char* Sql) {
    PGresult* r = PQexec(FConn, Sql);
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK) {
      const std::string message = ErrorText(r, "cannot prepare a session on");
      PQclear(r);
      throw EDatabaseError(message);
    }
    PQclear(r);
  }

  // Sends the statement and waits for its first row or its end.
  void Run() {
    if (!PQsendQueryParams(FConn, FSql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0))
      throw EDatabaseError("SQL error in " + FShown + ": " + OneLine(PQerrorMessage(FConn)));
    PQsetSingleRowMode(FConn);
    FRunning = true;
    PGresult* r = PQgetResult(FConn);
    switch (r ? PQresultStatus(r) : PGRES_FATAL_ERROR) {
      case PGRES_SINGLE_TUPLE: case PGRES_TUPLES_OK: break;
      case PGRES_COMMAND_OK:
        PQclear(r);
        Drain();
        throw EDatabaseError("the SQL statement returns no rows");
      case PGRES_EMPTY_QUERY:
        PQclear(r);
        Drain();
        throw EDatabaseError("the query holds no SQL statement");
      case PGRES_COPY_OUT: case PGRES_COPY_IN: case PGRES_COPY_BOTH:
        // The connection is in the middle of a copy; it is not used again.
        PQclear(r);
        FRunning = false;
        throw EDatabaseError("the SQL statement is a COPY, whose rows a query cannot read; use SELECT");
      default: {
        const std::string message = ErrorText(r, "SQL error in");
        PQclear(r);
        Drain();
        throw EDatabaseError(message);
      }
    }
    if (FColumns.empty()) {   // the first run: the columns, as the result describes them
      const int n = PQnfields(r);
      for (int i = 0; i < n; ++i) {
        const pg::TColumnType type = pg::ColumnTypeOf(PQftype(r, i), PQfmod(r, i));
        FColumns.push_back({PQfname(r, i), type.Declared});
        FKinds.push_back(type.Kind);
      }
      if (n == 0) {
        PQclear(r);
        Drain();
        throw EDatabaseError("the SQL statement returns no rows");
      }
    }
    FPending = r;
  }

  // Reads what is left of the statement's results.
  void Drain() {
    while (PGresult* r = PQgetResult(FConn)) PQclear(r);
    FRunning = false;
  }

  // The server's message for a failed result (with where in the SQL it
  // is, when it says), or the client library's when the connection failed.
  std::string ErrorText(const PGresult* R, const std::string& Doing) const {
    const char* primary = R ? PQresultErrorField(R, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string message = primary ? PrintableText(primary)
                                  : OneLine(R && *PQresultErrorMessage(R) ? PQresultErrorMessage(R) : PQerrorMessage(FConn));
    if (const char* position = R ? PQresultErrorField(R, PG_DIAG_STATEMENT_POSITION) : nullptr) {
      const long at = std::strtol(position, nullptr, 10);
      message += " (at character " + std::to_string(at) + ": '" + PrintableText(SqlAt(FSql, at, 20)) + "')";
    }
    if (message.empty()) message = "the connection failed";
    return Doing + " " + FShown + ": " + message;
  }

  std::string FShown;   // the database as messages name it
  std::string FSql;
  PGconn* FConn = nullptr;
  PGresult* FPending = nullptr;   // the first result, read before the first step
  bool FRunning = false;          // the statement's results are not all read
  std::vector<TSqlColumn> FColumns;
  std::vector<pg::TValueKind> FKinds;
};

}  // namespace

std::unique_ptr<TSqlCursor> OpenPostgresCursor(const std::string& Uri, const std::string& Sql) {
  return std::make_unique<TPgCursor>(Uri, Sql);
}

}  // namespace vcl
