// SQLite database files for tests of the data-access layer.
#pragma once

#include <memory>
#include <string>

#include <vcl/DB.h>

namespace tolvane::test {

// Creates (or replaces) the database file Path and runs Sql in it.
// Returns Path.
std::string MakeDatabase(const std::string& Path, const std::string& Sql);

// A query of Sql on the database file Database, not yet open.
std::unique_ptr<vcl::TQuery> NewQuery(const std::string& Database, const std::string& Sql);

// Runs a program with its arguments and returns its standard output; Status
// receives its exit status.
std::string RunProgram(const std::string& CommandLine, int& Status);

}  // namespace tolvane::test
