// The built-in SQL drivers (private to the class library): one folder per
// engine beside this file, each giving one function that runs a statement.
#pragma once

#include <memory>
#include <string>

#include <vcl/SqlDriver.h>

namespace vcl {

// Sql on the SQLite database file Database, opened read-only.
std::unique_ptr<TSqlCursor> OpenSqliteCursor(const std::string& Database, const std::string& Sql);

// Sql on the PostgreSQL server and database of the connection URI Uri, in a
// read-only transaction, its rows streamed.
std::unique_ptr<TSqlCursor> OpenPostgresCursor(const std::string& Uri, const std::string& Sql);

// True for a PostgreSQL connection URI ("postgresql://", "postgres://").
bool IsPostgresUri(const std::string& Name);

}  // namespace vcl
