// The choice of a driver by database name, and names as they may be shown.

#include "SqlDrivers.h"

#include <mutex>
#include <string_view>
#include <unordered_map>

#include <vcl/SysUtils.h>

namespace vcl {

namespace {

// Passes the name through unchanged to OpenSqliteCursor.
class TSqliteDriver : public TSqlDriver {
public:
  std::unique_ptr<TSqlCursor> Open(const std::string& Database, const std::string& Sql) override {
    return OpenSqliteCursor(Database, Sql);
  }
};

class TPostgresDriver : public TSqlDriver {
public:
  std::unique_ptr<TSqlCursor> Open(const std::string& Uri, const std::string& Sql) override {
    return OpenPostgresCursor(Uri, Sql);
  }
};

// Prefix registry shared by RegisterSqlDriver, UnregisterSqlDriver and SqlDriverFor, each holding
// Lock while it uses the table. Keys are lowercase prefixes. The drivers are raw pointers that
// erasing never deletes.
struct TDriverTable {
  std::mutex Lock;
  std::unordered_map<std::string, TSqlDriver*> ByPrefix;
};
// The table is built on first call, so it already exists for registrations made during static
// initialisation.
TDriverTable& Drivers() {
  static TDriverTable T;
  return T;
}

bool StartsWithNoCase(std::string_view S, std::string_view Prefix) {
  return S.size() >= Prefix.size() && SameText(S.substr(0, Prefix.size()), Prefix);
}

int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// A URI component with its %XX escapes decoded, as the connection library
// reads parameter names.
std::string PercentDecoded(std::string_view S) {
  std::string out;
  for (std::size_t i = 0; i < S.size(); ++i) {
    // A '%' that is not followed by two hex digits is kept literally. "pass%77ord" decodes to
    // "password".
    if (S[i] == '%' && i + 2 < S.size() && HexValue(S[i + 1]) >= 0 && HexValue(S[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(S[i + 1]) * 16 + HexValue(S[i + 2]));
      i += 2;
    } else {
      out += S[i];
    }
  }
  return out;
}

}  // namespace

bool IsPostgresUri(const std::string& Name) {
  return StartsWithNoCase(Name, "postgresql://") || StartsWithNoCase(Name, "postgres://");
}

void RegisterSqlDriver(const std::string& Prefix, TSqlDriver* Driver) {
  std::lock_guard<std::mutex> g(Drivers().Lock);
  // Lowercasing the key makes lookups case-insensitive. Registering the same prefix again replaces
  // the earlier driver.
  Drivers().ByPrefix[LowerCase(Prefix)] = Driver;
}

void UnregisterSqlDriver(const std::string& Prefix) {
  std::lock_guard<std::mutex> g(Drivers().Lock);
  Drivers().ByPrefix.erase(LowerCase(Prefix));
}

// Checks a PostgreSQL URI first, then the built-in "sqlite" prefix, then registered prefixes;
// anything else goes whole to SQLite. "SQLite:data.db" yields "data.db", and a registered "sqlite"
// prefix can never override the built-in one.
TSqlDriver& SqlDriverFor(const std::string& DatabaseName, std::string& NameForDriver) {
  static TSqliteDriver Sqlite;
  static TPostgresDriver Postgres;
  if (IsPostgresUri(DatabaseName)) {
    NameForDriver = DatabaseName;   // the connection library reads the URI whole
    return Postgres;
  }
  const std::size_t colon = DatabaseName.find(':');
  // A colon at index 0 or 1 is not a prefix, so "C:\x.db" reaches SQLite whole.
  if (colon != std::string::npos && colon > 1) {   // "C:..." is never a prefix
    const std::string prefix = LowerCase(DatabaseName.substr(0, colon));
    if (prefix == "sqlite") {
      NameForDriver = DatabaseName.substr(colon + 1);
      return Sqlite;
    }
    // The lock is released on return, but the driver reference is handed back, so the driver must
    // stay alive as long as it is registered.
    std::lock_guard<std::mutex> g(Drivers().Lock);
    auto it = Drivers().ByPrefix.find(prefix);
    if (it != Drivers().ByPrefix.end()) {
      NameForDriver = DatabaseName.substr(colon + 1);
      return *it->second;
    }
  }
  NameForDriver = DatabaseName;
  return Sqlite;
}

std::string ShownDatabaseName(const std::string& DatabaseName) {
  // Names other than PostgreSQL URIs are shown as they are.
  if (!IsPostgresUri(DatabaseName)) return DatabaseName;
  // postgresql://[user[:password]@]hosts[/dbname][?name=value&...]: the user
  // part ends at the first '@' before any '/', the password at its first ':'.
  const std::size_t authority = DatabaseName.find("://") + 3;
  std::size_t end = authority;
  while (end < DatabaseName.size() && DatabaseName[end] != '@' && DatabaseName[end] != '/') ++end;
  std::string shown = DatabaseName.substr(0, authority);
  std::size_t rest = authority;
  if (end < DatabaseName.size() && DatabaseName[end] == '@') {
    const std::string_view user(DatabaseName.data() + authority, end - authority);
    shown += user.substr(0, user.find(':'));
    shown += '@';
    rest = end + 1;
  }
  const std::size_t query = DatabaseName.find('?', rest);
  // With no query, the hosts and database follow unchanged.
  if (query == std::string::npos) return shown + DatabaseName.substr(rest);
  shown += DatabaseName.substr(rest, query + 1 - rest);
  // Parameters other than the password, in their order.
  bool first = true;
  std::string_view params(DatabaseName.data() + query + 1, DatabaseName.size() - query - 1);
  while (true) {
    const std::size_t amp = params.find('&');
    const std::string_view param = params.substr(0, amp);
    // Names are decoded and compared case-insensitively, so "Password=" and "pass%77ord=" are
    // dropped as well. Kept parameters stay in their raw form.
    if (!SameText(PercentDecoded(param.substr(0, param.find('='))), "password")) {
      if (!first) shown += '&';
      shown += param;
      first = false;
    }
    if (amp == std::string_view::npos) break;
    params.remove_prefix(amp + 1);
  }
  // "db?password=x" leaves "db?", and popping the '?' gives "db".
  if (first) shown.pop_back();   // nothing is left after the '?'
  return shown;
}

}  // namespace vcl
