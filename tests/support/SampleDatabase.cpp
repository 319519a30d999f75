/*
 * Builds SQLite files from SQL for data-access tests, hands out queries aimed at them that are not
 * yet opened, and runs a shell command to capture its standard output. The helpers share no state
 * and can be called in any order.
 */
#include "SampleDatabase.h"

#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace tolvane::test {

std::string MakeDatabase(const std::string& Path, const std::string& Sql) {
  // Removing first means the file holds only what Sql creates; a Path that does not exist yet is
  // simply not removed.
  std::filesystem::remove(Path);
  sqlite3* db = nullptr;
  if (sqlite3_open(Path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot create " + Path);
  char* err = nullptr;
  const int rc = sqlite3_exec(db, Sql.c_str(), nullptr, nullptr, &err);
  // The message is copied before sqlite3_free releases it, and the handle is closed on both
  // outcomes before anything is thrown.
  const std::string msg = err ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("sample SQL failed: " + msg);
  return Path;
}

std::unique_ptr<vcl::TQuery> NewQuery(const std::string& Database, const std::string& Sql) {
  auto q = std::make_unique<vcl::TQuery>(nullptr);
  q->SetDatabaseName(Database);
  q->SetSQL(Sql);
  return q;
}

std::string RunProgram(const std::string& CommandLine, int& Status) {
  std::string out;
  FILE* p = popen(CommandLine.c_str(), "r");
  if (!p) {
    Status = -1;
    return out;
  }
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  // A command ended by a signal, like one popen could not start, gives Status -1.
  Status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

}  // namespace tolvane::test
