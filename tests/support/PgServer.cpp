/*
 * Gives tests a PostgreSQL URI that points at a schema of their own process. It uses the server
 * ctest started, whose URI is in the TOLVANE_PG_INFO file, and otherwise starts one through the
 * TOLVANE_PG_SERVER script, which is stopped again at process exit. PgExec and PgRows each open a
 * new connection per call and throw runtime_error on any refusal.
 */
#include "PgServer.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "CliRun.h"
#include "Decoders.h"

namespace tolvane::test {

namespace {

struct TConnection {
  explicit TConnection(const std::string& Uri) : Conn(PQconnectdb(Uri.c_str())) {
    if (PQstatus(Conn) != CONNECTION_OK)
      throw std::runtime_error("cannot connect to the test server: " + std::string(PQerrorMessage(Conn)));
    // Server notices, such as the one DROP SCHEMA IF EXISTS can send, are discarded.
    PQsetNoticeProcessor(Conn, [](void*, const char*) {}, nullptr);
  }
  ~TConnection() { PQfinish(Conn); }
  PGconn* Conn;
};

// PQclear runs even when Check throws.
struct TResult {
  explicit TResult(PGresult* R) : R(R) {}
  ~TResult() { PQclear(R); }
  PGresult* R;
};

// Both kinds of success count: statements without rows and queries with rows.
void Check(PGconn* Conn, const TResult& Result, const std::string& Sql) {
  const ExecStatusType s = PQresultStatus(Result.R);
  if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
    throw std::runtime_error("the test server refused '" + Sql + "': " + PQerrorMessage(Conn));
}

// The server of this process, when ctest did not start one.
struct TOwnServer {
  std::string Info;
  ~TOwnServer() {
    // The server is stopped at static destruction, and only if this process started it.
    if (!Info.empty()) std::system(("'" TOLVANE_PG_SERVER "' stop '" + Info + "'").c_str());
  }
};

std::string StartedUri() {
  std::string uri = Slurp(TOLVANE_PG_INFO);
  while (!uri.empty() && uri.back() == '\n') uri.pop_back();
  // A stale info file is ignored unless the server still answers a ping.
  if (!uri.empty() && PQping(uri.c_str()) == PQPING_OK) return uri;
  // The object is static, so its destructor stops the server when the process exits.
  static TOwnServer own;
  // The process id in the file name keeps parallel test processes apart.
  own.Info = TestTempDir() + "/pg-server-" + std::to_string(getpid()) + ".info";
  const std::string command =
      "'" TOLVANE_PG_SERVER "' start '" + own.Info + "' " + std::to_string(getpid()) + " >&2";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot start a test server: " + command);
  uri = Slurp(own.Info);
  while (!uri.empty() && uri.back() == '\n') uri.pop_back();
  return uri;
}

}  // namespace

const std::string& PgUri() {
  // This initialiser runs once per process, dropping and recreating that process's schema.
  static const std::string uri = [] {
    const std::string schema = "test" + std::to_string(getpid());
    const std::string base = StartedUri();
    {
      TConnection c(base);
      const std::string sql = "DROP SCHEMA IF EXISTS " + schema + " CASCADE; CREATE SCHEMA " + schema;
      Check(c.Conn, TResult(PQexec(c.Conn, sql.c_str())), sql);
    }
    // options=-c search_path=SCHEMA, its '=' and the space percent-encoded.
    return base + "&options=-c%20search_path%3D" + schema;
  }();
  return uri;
}

void PgExec(const std::string& Sql) {
  TConnection c(PgUri());
  Check(c.Conn, TResult(PQexec(c.Conn, Sql.c_str())), Sql);
}

std::vector<std::string> PgRows(const std::string& Sql) {
  TConnection c(PgUri());
  TResult r(PQexec(c.Conn, Sql.c_str()));
  Check(c.Conn, r, Sql);
  std::vector<std::string> rows;
  for (int i = 0; i < PQntuples(r.R); ++i) {
    std::string row;
    for (int j = 0; j < PQnfields(r.R); ++j) {
      if (j) row += '|';
      // Columns are joined with '|' and nulls are written as NULL: the row (1, null) gives
      // "1|NULL".
      row += PQgetisnull(r.R, i, j) ? "NULL" : PQgetvalue(r.R, i, j);
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace tolvane::test
