// Stored values of every storage class through every field type's
// conversion, and arbitrary declared column types through the type mapping:
// a value is converted or raises EConvertError, and a declared type maps to a
// field or raises EDatabaseError (a size no field holds), never anything else.
// The same bytes go through the PostgreSQL driver's readers of the server's
// text, the table files' code-page conversion and the hiding of passwords in
// database names.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <vcl/DB.h>

#include "DBValues.h"
#include "TableFormats.h"
#include "sql/postgresql/PgValues.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 2) return 0;
  using namespace vcl;
  const auto type = static_cast<TFieldType>(Data[0] % (ftLargeint + 1));
  TSqlValue v;
  v.Kind = static_cast<TSqlValue::TKind>(Data[1] % 5);
  const std::string rest(reinterpret_cast<const char*>(Data + 2), Size - 2);
  if (rest.size() >= 8) {
    std::memcpy(&v.Int, rest.data(), 8);
    std::memcpy(&v.Real, rest.data(), 8);
  }
  v.Bytes = rest;

  detail::TCell cell;
  std::string scratch;
  try {
    detail::ToCell(v, type, "f", cell, scratch);
    const std::string text = detail::CellText(cell, type);
    if (!cell.Null && (type == ftDate || type == ftDateTime)) {
      if (cell.Date.Year < 1 || cell.Date.Year > 9999 || cell.Date.Month < 1 || cell.Date.Month > 12 ||
          cell.Date.Day < 1 || cell.Date.Day > 31)
        __builtin_trap();   // a parsed date is always a real one
      static_cast<void>(detail::ToDateTime(cell.Date, cell.TimeMs));
    }
    if (!cell.Null && (type == ftTime || type == ftDateTime) && (cell.TimeMs < 0 || cell.TimeMs >= 86400000))
      __builtin_trap();
    static_cast<void>(text);
  } catch (const EConvertError&) {
  }

  // A server text read as each kind of column: a timestamptz it takes is a
  // timestamp the fields read.
  TSqlValue read;
  const auto kind = static_cast<pg::TValueKind>(Data[0] % 8);
  if (pg::ReadValue(kind, rest, read) && kind == pg::TValueKind::TimestampZone) {
    detail::TDateValue d;
    std::int32_t ms = 0;
    if (read.Kind != TSqlValue::Text || !detail::ParseDateTime(read, d, ms)) {
      if (read.Bytes.find('.') == std::string::npos) __builtin_trap();   // only a sub-millisecond fraction fails
    }
  }
  static_cast<void>(pg::ColumnTypeOf(static_cast<std::uint32_t>(v.Int), static_cast<int>(v.Int >> 32)));

  std::string encoded;
  const std::string problem = detail::ToCodePage(rest, Data[1] & 1 ? detail::CodePage850 : detail::CodePage1252, encoded);
  if (problem.empty() && encoded.size() > rest.size()) __builtin_trap();

  const std::string uri = "postgresql://" + rest;
  if (ShownDatabaseName(uri).size() > uri.size()) __builtin_trap();

  TFieldType mapped;
  int size = 0, precision = 0;
  try {
    detail::FieldTypeOf(TSqlColumn{"c", rest}, &v, mapped, size, precision);
  } catch (const EDatabaseError&) {
    return 0;
  }
  if (size < 0 || precision < 0) __builtin_trap();
  static_cast<void>(detail::DefaultDisplayWidth(mapped, size));
  return 0;
}
