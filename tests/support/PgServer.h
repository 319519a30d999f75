// The PostgreSQL server the tests run against, and plain access to it for
// setting up their data.
#pragma once

#include <string>
#include <vector>

namespace tolvane::test {

// The connection URI of the tests' server: the one ctest started (its URI is
// in the file TOLVANE_PG_INFO), or else one started for this process
// (tests/pg/pg-server.sh) and stopped when it ends. Connections through it
// work in a schema of this process's own, emptied when it first connects, so
// that test programs running side by side never see each other's tables.
const std::string& PgUri();

// Runs Sql (one or more statements) through its own connection; a failure
// throws std::runtime_error with the server's message.
void PgExec(const std::string& Sql);

// Sql's rows, each as its values joined by '|', NULL as "NULL".
std::vector<std::string> PgRows(const std::string& Sql);

}  // namespace tolvane::test
