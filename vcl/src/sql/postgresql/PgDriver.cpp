// The PostgreSQL driver: a connection URI's database on a server, through
// the server's own client library (libpq).
//
// Every statement runs in a read-only transaction, so that nothing run
// through a query can change the database. A result is never held whole. A
// query goes through a cursor whose rows are fetched in batches of about a
// megabyte, the next batch always asked for before the current one is read
// (libpq's pipeline mode), so that the server produces rows while the
// client writes them out. A statement a cursor cannot take (SHOW, EXPLAIN,
// one that writes) runs as it is and is read one row at a time (single-row
// mode); so does one whose cursor fails, which then reports its own error
// with the place in the SQL as the server gives it. Going back to the first
// row runs the statement again, as the SQLite driver does.

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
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

constexpr const char* CursorName = "tolvane_rows";
constexpr std::size_t BatchBytes = 1 << 20;   // what a batch of rows should take in memory
constexpr int MinBatchRows = 16, MaxBatchRows = 8192;

class TPgCursor : public TSqlCursor {
public:
  TPgCursor(const std::string& Uri, const std::string& Sql)
      : FShown("'" + PrintableText(ShownDatabaseName(Uri)) + "'"), FSql(Sql) {
    if (Sql.find('\0') != std::string::npos) throw EDatabaseError("the SQL holds a NUL byte");
    Connect(Uri);
    try {
      Run();
    } catch (...) {
      Release();
      throw;
    }
  }
  ~TPgCursor() override { Release(); }

  const std::vector<TSqlColumn>& Columns() const override { return FColumns; }

  bool Step(std::vector<TSqlValue>& Row) override {
    if (FMode == TMode::Batches) {
      while (!FBatch || FBatchRow >= PQntuples(FBatch)) {
        if (FLastBatch) {
          EndPipeline();
          FMode = TMode::Done;
          return false;
        }
        NextBatch();
      }
      // Take what the server has sent so far off the socket now and then, so
      // that it never stops for a full socket while this batch is read.
      if ((FBatchRow & 255) == 0) PQconsumeInput(FConn);
      ReadRow(FBatch, FBatchRow++, Row);
      return true;
    }
    if (FMode != TMode::SingleRows) return false;
    PGresult* r = FPending ? FPending : PQgetResult(FConn);
    FPending = nullptr;
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status == PGRES_SINGLE_TUPLE) {
      ReadRow(r, 0, Row);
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
    if (FMode == TMode::Batches) {
      EndPipeline();   // at most the batches already asked for still come
    } else if (FMode == TMode::SingleRows) {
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
    FMode = TMode::Done;
    NewTransaction();   // the cursor is gone, a cancelled statement forgotten
    Run();
  }

private:
  enum class TMode : std::uint8_t {
    Done,         // nothing is being read
    Batches,      // a cursor, fetched in batches through the pipeline
    SingleRows,   // the statement itself, one row at a time
  };

  void Release() {
    PQclear(FBatch);
    FBatch = nullptr;
    PQclear(FPending);
    FPending = nullptr;
    PQfinish(FConn);
    FConn = nullptr;
  }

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
      Release();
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
      Release();
      throw;
    }
  }

  void Exec(const char* Sql) {
    PGresult* r = PQexec(FConn, Sql);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
      const std::string message = ErrorText(r, "cannot prepare a session on");
      PQclear(r);
      throw EDatabaseError(message);
    }
    PQclear(r);
  }

  // Ends the transaction, whatever state it is in, and starts another
  // read-only one, in one round trip.
  void NewTransaction() { Exec("ROLLBACK; BEGIN READ ONLY"); }

  // Starts the statement and reads up to its first row: through a cursor
  // when the server takes one for it, else as it is.
  void Run() {
    const std::string declare = std::string("DECLARE ") + CursorName + " NO SCROLL CURSOR FOR " + FSql;
    PGresult* r = PQexecParams(FConn, declare.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    const bool declared = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    if (declared && PQenterPipelineMode(FConn)) {
      FMode = TMode::Batches;
      FLastBatch = false;
      FAsked.clear();
      FBatchRows = MinBatchRows;
      AskForBatch();
      AskForBatch();
      NextBatch();
      return;
    }
    if (PQstatus(FConn) != CONNECTION_OK)
      throw EDatabaseError("reading " + FShown + ": " + OneLine(PQerrorMessage(FConn)));
    NewTransaction();   // the failed DECLARE ended the transaction
    RunSingleRows();
  }

  void RunSingleRows() {
    if (!PQsendQueryParams(FConn, FSql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0))
      throw EDatabaseError("SQL error in " + FShown + ": " + OneLine(PQerrorMessage(FConn)));
    PQsetSingleRowMode(FConn);
    FMode = TMode::SingleRows;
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
        FMode = TMode::Done;
        throw EDatabaseError("the SQL statement is a COPY, whose rows a query cannot read; use SELECT");
      default: {
        const std::string message = ErrorText(r, "SQL error in");
        PQclear(r);
        Drain();
        throw EDatabaseError(message);
      }
    }
    FPending = r;
    Describe(r);
  }

  // The columns, as the first result describes them.
  void Describe(const PGresult* R) {
    if (!FColumns.empty()) return;
    const int n = PQnfields(R);
    if (n == 0) throw EDatabaseError("the SQL statement returns no rows");   // SELECT FROM t
    for (int i = 0; i < n; ++i) {
      const pg::TColumnType type = pg::ColumnTypeOf(PQftype(R, i), PQfmod(R, i));
      FColumns.push_back({PQfname(R, i), type.Declared});
      FKinds.push_back(type.Kind);
      FBinaryKinds.push_back(type.Binary);
      FBinary = FBinary && type.Binary != pg::TBinaryKind::None;
    }
  }

  void ReadRow(const PGresult* R, int Index, std::vector<TSqlValue>& Row) const {
    Row.resize(FColumns.size());
    const bool binary = PQfformat(R, 0) == 1;
    for (int i = 0; i < static_cast<int>(FColumns.size()); ++i) {
      const auto column = static_cast<std::size_t>(i);
      TSqlValue& v = Row[column];
      const int length = PQgetlength(R, Index, i);   // 0 for NULL as for an empty text
      if (length == 0 && PQgetisnull(R, Index, i)) {
        v.Kind = TSqlValue::Null;
        continue;
      }
      const std::string_view bytes(PQgetvalue(R, Index, i), static_cast<std::size_t>(length));
      if (!binary) {
        pg::ReadValue(FKinds[column], bytes, v);
      } else if (!pg::ReadBinaryValue(FBinaryKinds[column], bytes, v)) {
        throw EDatabaseError("reading " + FShown + ": column '" + PrintableText(FColumns[column].Name) +
                             "' came as " + std::to_string(length) + " bytes, not of its type's size");
      }
    }
  }

  // Queues a FETCH of the next batch and sends it on its way.
  void AskForBatch() {
    char fetch[64];
    std::snprintf(fetch, sizeof fetch, "FETCH %d FROM %s", FBatchRows, CursorName);
    // The first batches come as text, which describes the columns; once every
    // column's type has a binary form that is simpler to read, the rest
    // come in it.
    if (!PQsendQueryParams(FConn, fetch, 0, nullptr, nullptr, nullptr, nullptr, FBinary && !FColumns.empty()) ||
        !PQsendFlushRequest(FConn) ||
        PQflush(FConn) != 0)
      throw EDatabaseError("reading " + FShown + ": " + OneLine(PQerrorMessage(FConn)));
    FAsked.push_back(FBatchRows);
  }

  // Takes the next batch, and asks for the one after it unless this one
  // was the last.
  void NextBatch() {
    PGresult* r = PQgetResult(FConn);
    if (!r || PQresultStatus(r) != PGRES_TUPLES_OK) {
      const std::string message = ErrorText(r, "reading");
      PQclear(r);
      EndPipeline();
      FMode = TMode::Done;
      throw EDatabaseError(message);
    }
    PQclear(PQgetResult(FConn));   // the end of the FETCH's results
    const int asked = FAsked.front();
    FAsked.pop_front();
    const int rows = PQntuples(r);
    PQclear(FBatch);
    FBatch = r;
    FBatchRow = 0;
    Describe(r);
    if (rows < asked) {
      FLastBatch = true;
    } else if (!FLastBatch) {
      // About BatchBytes a batch, by the size of the rows so far.
      const std::size_t perRow = std::max<std::size_t>(PQresultMemorySize(r) / static_cast<std::size_t>(rows), 1);
      FBatchRows = static_cast<int>(std::clamp<std::size_t>(BatchBytes / perRow, MinBatchRows, MaxBatchRows));
      AskForBatch();
    }
  }

  // Reads what is left of the batches asked for, ends the pipeline with a
  // sync, and leaves pipeline mode. A connection that is gone ends it too.
  void EndPipeline() {
    if (PQpipelineStatus(FConn) == PQ_PIPELINE_OFF) return;
    if (PQpipelineSync(FConn) == 1) {
      for (;;) {
        PGresult* r = PQgetResult(FConn);
        if (!r) {
          if (PQstatus(FConn) != CONNECTION_OK) break;
          continue;   // the end of one query's results
        }
        const ExecStatusType status = PQresultStatus(r);
        PQclear(r);
        if (status == PGRES_PIPELINE_SYNC) break;
      }
    }
    PQexitPipelineMode(FConn);
    FAsked.clear();
    PQclear(FBatch);
    FBatch = nullptr;
  }

  // Reads what is left of a single-row statement's results.
  void Drain() {
    while (PGresult* r = PQgetResult(FConn)) PQclear(r);
    FMode = TMode::Done;
  }

  // The server's message for a failed result (with where in the SQL it
  // is, when it says), or the client library's when the connection failed.
  std::string ErrorText(const PGresult* R, const std::string& Doing) const {
    const char* primary = R ? PQresultErrorField(R, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string message =
        primary ? PrintableText(primary)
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
  TMode FMode = TMode::Done;
  std::vector<TSqlColumn> FColumns;
  std::vector<pg::TValueKind> FKinds;
  std::vector<pg::TBinaryKind> FBinaryKinds;
  bool FBinary = true;   // every column has a binary form the driver reads
  // Batches: the one being read, the rows asked for by each FETCH on its way.
  PGresult* FBatch = nullptr;
  int FBatchRow = 0;
  int FBatchRows = MinBatchRows;
  bool FLastBatch = false;
  std::deque<int> FAsked;
  // Single rows: the first result, read before the first step.
  PGresult* FPending = nullptr;
};

}  // namespace

std::unique_ptr<TSqlCursor> OpenPostgresCursor(const std::string& Uri, const std::string& Sql) {
  return std::make_unique<TPgCursor>(Uri, Sql);
}

}  // namespace vcl
