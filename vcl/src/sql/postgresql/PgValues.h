// How the PostgreSQL driver reads the server's text forms (private to the
// class library). Results come in the text format with DateStyle ISO and
// bytea_output hex; each column's type decides how its values are read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <vcl/SqlDriver.h>

namespace vcl::pg {

// How the values of a column are read.
enum class TValueKind : std::uint8_t {
  Integer,       // int2, int4, int8, oid: a 64-bit integer
  Float,         // float4, float8: a double ("Infinity", "NaN" included)
  Boolean,       // bool: 't' and 'f' as 1 and 0
  Numeric,       // numeric: its exact decimal text, without zeros after the last digit of the fraction
  Bytes,         // bytea: the bytes of its hex form
  TimestampZone, // timestamptz: the instant in UTC, without a zone
  PaddedText,    // char(n): the text without the spaces that pad it to its length
  Text,          // everything else: the text as the server sends it
};

// How the values of a column are read in the binary format, for the types
// whose binary form is simpler to read than their text (None: only text).
enum class TBinaryKind : std::uint8_t { None, Int2, Int4, Int8, Float8, Boolean, Bytes, Text, PaddedText, Date };

struct TColumnType {
  TValueKind Kind = TValueKind::Text;
  std::string Declared;   // in SQL's spelling, as the data-access layer reads it
  TBinaryKind Binary = TBinaryKind::None;
};

// The kind and declared type of a column of type Oid with type modifier
// TypeMod (-1 when it has none), as the server describes a result's columns.
TColumnType ColumnTypeOf(std::uint32_t Oid, int TypeMod);

// Reads one value of the column's kind into Value. False when the text is
// not of the kind's form; Value then holds the text.
bool ReadValue(TValueKind Kind, std::string_view Text, TSqlValue& Value);

// Reads one value in the binary format into Value, as ReadValue gives the
// same value from its text (a date as its Julian day number at midnight,
// which the fields read as they read SQLite's). False when Bytes is not of
// the kind's size.
bool ReadBinaryValue(TBinaryKind Kind, std::string_view Bytes, TSqlValue& Value);

}  // namespace vcl::pg
