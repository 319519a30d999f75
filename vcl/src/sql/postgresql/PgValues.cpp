/*
 * Turns the server's column descriptions and values into the driver's column types and TSqlValue
 * cells. ColumnTypeOf maps a type identifier and modifier to a TColumnType. Its Kind picks the
 * text reader (ReadValue) and its Binary picks the binary reader (ReadBinaryValue);
 * ReadBinaryValue hands text kinds back to ReadValue. Timestamps with a zone are rewritten as UTC
 * text through the pair of day-count conversions in the anonymous namespace. Each reader sets
 * Value.Kind together with the member that Kind names (Int, Real or Bytes).
 */
#include "PgValues.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>

namespace vcl::pg {

namespace {

// Type identifiers of the built-in types; they are fixed in every server.
enum : std::uint32_t {
  BoolOid = 16, ByteaOid = 17, CharOid = 18, NameOid = 19, Int8Oid = 20, Int2Oid = 21, Int4Oid = 23,
  TextOid = 25, OidOid = 26, Float4Oid = 700, Float8Oid = 701, InetOid = 869, CidrOid = 650,
  BpcharOid = 1042, VarcharOid = 1043, DateOid = 1082, TimeOid = 1083, TimestampOid = 1114,
  TimestampTzOid = 1184, NumericOid = 1700, UuidOid = 2950,
};

constexpr int VarHeaderSize = 4;   // what a character type's modifier adds to its length

// Returns -1 for any character that is not a hex digit, and callers test for a negative result.
int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// Reads Count digits at P; false when any is missing.
bool ReadDigits(std::string_view S, std::size_t& P, int Count, int& Out) {
  Out = 0;
  // On failure P is left at the offending character and Out holds only the digits read so far;
  // callers then return false and ignore both.
  for (int i = 0; i < Count; ++i, ++P) {
    if (P >= S.size() || S[P] < '0' || S[P] > '9') return false;
    Out = Out * 10 + (S[P] - '0');
  }
  return true;
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t DaysFromCivil(int Y, int M, int D) {
  // Counting years from March puts the leap day at the end of each year. For example, 1970-01-01
  // gives 0 and 2000-01-01 gives 10957.
  Y -= M <= 2;
  const std::int64_t era = (Y >= 0 ? Y : Y - 399) / 400;
  const int yoe = static_cast<int>(Y - era * 400);
  const int doy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t Z, int& Y, int& M, int& D) {
  Z += 719468;
  // Subtracting 146096 makes the division round toward minus infinity, so days before 0000-03-01
  // fall into the earlier 400-year era.
  const std::int64_t era = (Z >= 0 ? Z : Z - 146096) / 146097;
  const int doe = static_cast<int>(Z - era * 146097);
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  D = doy - (153 * mp + 2) / 5 + 1;
  M = mp < 10 ? mp + 3 : mp - 9;
  Y = static_cast<int>(yoe + era * 400) + (M <= 2);
}

// "2024-03-01 12:00:00.25+05:30" (ISO style; the offset in hours, and
// minutes and seconds when it has them) as the same instant in UTC,
// "2024-03-01 06:30:00.25". False for any other form (infinity, years
// before 1 or after 9999, BC dates), which is then read as text.
bool TimestampInUtc(std::string_view S, std::string& Out) {
  // Worked case: "2024-03-01 12:00:00.25+05:30" has an offset of +19800 seconds. utc is local
  // minus 19800, which gives 06:30:00, and ".25" is appended unchanged.
  std::size_t p = 0;
  int year, month, day, hour, minute, second;
  if (!ReadDigits(S, p, 4, year) || p >= S.size() || S[p++] != '-' || !ReadDigits(S, p, 2, month) ||
      p >= S.size() || S[p++] != '-' || !ReadDigits(S, p, 2, day) || p >= S.size() || S[p++] != ' ' ||
      !ReadDigits(S, p, 2, hour) || p >= S.size() || S[p++] != ':' || !ReadDigits(S, p, 2, minute) ||
      p >= S.size() || S[p++] != ':' || !ReadDigits(S, p, 2, second))
    return false;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) return false;
  const std::size_t fractionStart = p;
  if (p < S.size() && S[p] == '.') {
    ++p;
    while (p < S.size() && S[p] >= '0' && S[p] <= '9') ++p;
  }
  // The fraction is kept as text, dot included, so no digits are lost to integer arithmetic. It is
  // empty when there is no dot.
  const std::string_view fraction = S.substr(fractionStart, p - fractionStart);
  // The offset is required, so a value that ends after its seconds is rejected and read as text.
  if (p >= S.size() || (S[p] != '+' && S[p] != '-')) return false;
  const int sign = S[p++] == '-' ? -1 : 1;
  int offsetHours, offsetMinutes = 0, offsetSeconds = 0;
  if (!ReadDigits(S, p, 2, offsetHours)) return false;
  if (p < S.size() && S[p] == ':') {
    ++p;
    if (!ReadDigits(S, p, 2, offsetMinutes)) return false;
    if (p < S.size() && S[p] == ':') {
      ++p;
      if (!ReadDigits(S, p, 2, offsetSeconds)) return false;
    }
  }
  // Any trailing text, such as " BC", rejects the whole form.
  if (p != S.size()) return false;
  const std::int64_t local =
      DaysFromCivil(year, month, day) * 86400 + (hour * 60 + minute) * 60 + second;
  const std::int64_t utc = local - sign * ((offsetHours * 60 + offsetMinutes) * 60 + offsetSeconds);
  // Floor division keeps seconds in 0..86399 for instants before 1970. For utc = -1: days = -1,
  // seconds = 86399, which is 1969-12-31 23:59:59.
  const std::int64_t days = utc >= 0 ? utc / 86400 : (utc - 86399) / 86400;
  const std::int64_t seconds = utc - days * 86400;
  int y, m, d;
  CivilFromDays(days, y, m, d);
  // The shift to UTC can cross a bound. For example, 0001-01-01 00:30:00+01 lands in year 0 and is
  // rejected.
  if (y < 1 || y > 9999) return false;
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d,
                              static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                              static_cast<int>(seconds % 60));
  Out.assign(buf, static_cast<std::size_t>(n));
  Out.append(fraction);
  return true;
}

}  // namespace

// Binary stays None for types that are read only from text, such as oid, float4, time and
// timestamptz.
TColumnType ColumnTypeOf(std::uint32_t Oid, int TypeMod) {
  // Character modifiers carry the length plus the header: varchar(20) arrives as 24 and gives
  // "VARCHAR(20)". A modifier of -1 (no limit) gives "TEXT".
  auto sized = [TypeMod](const char* Name) {
    return TypeMod > VarHeaderSize ? std::string(Name) + "(" + std::to_string(TypeMod - VarHeaderSize) + ")"
                                   : std::string("TEXT");   // unbounded: a memo, never a cut string
  };
  switch (Oid) {
    case Int2Oid: return {TValueKind::Integer, "SMALLINT", TBinaryKind::Int2};
    case Int4Oid: return {TValueKind::Integer, "INTEGER", TBinaryKind::Int4};
    case Int8Oid: return {TValueKind::Integer, "BIGINT", TBinaryKind::Int8};
    case OidOid: return {TValueKind::Integer, "BIGINT"};
    case Float4Oid: return {TValueKind::Float, "REAL"};
    case Float8Oid: return {TValueKind::Float, "DOUBLE PRECISION", TBinaryKind::Float8};
    case BoolOid: return {TValueKind::Boolean, "BOOLEAN", TBinaryKind::Boolean};
    case NumericOid: {
      // A modifier below the header size, such as -1, means no precision was given.
      if (TypeMod < VarHeaderSize) return {TValueKind::Numeric, "NUMERIC"};
      // The modifier packs precision into the high 16 bits and scale into the low 11 bits.
      // numeric(10,2) arrives as (10 << 16 | 2) + 4, giving precision 10 and scale 2.
      const int packed = TypeMod - VarHeaderSize;
      const int precision = (packed >> 16) & 0xFFFF;
      int scale = packed & 0x7FF;
      // The scale is an 11-bit two's complement value. For numeric(3,-2) the field is 0x7FE, the
      // sign bit is set, the scale becomes -2, and the declared type is NUMERIC(5,0).
      if (scale & 0x400) scale -= 0x800;   // a negative scale rounds to tens, hundreds, ...
      // A negative scale stores whole numbers of precision - scale digits.
      if (scale < 0) return {TValueKind::Numeric, "NUMERIC(" + std::to_string(precision - scale) + ",0)"};
      return {TValueKind::Numeric, "NUMERIC(" + std::to_string(precision) + "," + std::to_string(scale) + ")"};
    }
    // A date is plain text in the text format, but its binary reader gives a Julian day number
    // instead.
    case DateOid: return {TValueKind::Text, "DATE", TBinaryKind::Date};
    case TimeOid: return {TValueKind::Text, "TIME"};
    case TimestampOid: return {TValueKind::Text, "TIMESTAMP"};
    // Declared as TIMESTAMP because ReadValue drops the zone after converting to UTC.
    case TimestampTzOid: return {TValueKind::TimestampZone, "TIMESTAMP"};
    case VarcharOid: return {TValueKind::Text, sized("VARCHAR"), TBinaryKind::Text};
    case BpcharOid: return {TValueKind::PaddedText, sized("CHAR"), TBinaryKind::PaddedText};
    case CharOid: return {TValueKind::Text, "CHAR(1)"};
    case NameOid: return {TValueKind::Text, "VARCHAR(63)", TBinaryKind::Text};
    case ByteaOid: return {TValueKind::Bytes, "BLOB", TBinaryKind::Bytes};
    case UuidOid: return {TValueKind::Text, "VARCHAR(36)"};
    case InetOid: case CidrOid: return {TValueKind::Text, "VARCHAR(43)"};   // IPv6 and a prefix length
    case TextOid: return {TValueKind::Text, "TEXT", TBinaryKind::Text};
    default: return {TValueKind::Text, "TEXT"};   // json, arrays, intervals, ...
  }
}

bool ReadValue(TValueKind Kind, std::string_view Text, TSqlValue& Value) {
  const char* first = Text.data();
  const char* last = first + Text.size();
  switch (Kind) {
    case TValueKind::Integer: {
      const auto r = std::from_chars(first, last, Value.Int);
      // The whole text must be consumed and must not be empty, so "12abc", " 12" or "" falls
      // through to the text fallback.
      if (r.ec == std::errc() && r.ptr == last && first != last) {
        Value.Kind = TSqlValue::Integer;
        return true;
      }
      break;
    }
    case TValueKind::Float: {
      // std::from_chars accepts "inf", "infinity" and "nan" in any case, so the server's
      // "Infinity" and "NaN" are read as numbers.
      const auto r = std::from_chars(first, last, Value.Real);
      if (r.ec == std::errc() && r.ptr == last && first != last) {
        Value.Kind = TSqlValue::Float;
        return true;
      }
      break;
    }
    case TValueKind::Boolean:
      if (Text == "t" || Text == "f") {
        Value.Kind = TSqlValue::Integer;
        Value.Int = Text == "t";
        return true;
      }
      break;
    case TValueKind::Numeric: {
      Value.Kind = TSqlValue::Text;
      // Zeros are trimmed only after a decimal point: "12.500" becomes "12.5" and "3.000" becomes
      // "3", while "100" and "NaN" stay as they are. This case always succeeds.
      std::size_t end = Text.size();
      if (Text.find('.') != std::string_view::npos) {
        while (end > 0 && Text[end - 1] == '0') --end;
        if (end > 0 && Text[end - 1] == '.') --end;
      }
      Value.Bytes.assign(Text.substr(0, end));
      return true;
    }
    case TValueKind::Bytes:
      // Needs the "\x" prefix and an even length. "\x" alone gives an empty blob.
      if (Text.size() >= 2 && Text[0] == '\\' && Text[1] == 'x' && Text.size() % 2 == 0) {
        Value.Bytes.resize((Text.size() - 2) / 2);
        bool valid = true;
        for (std::size_t i = 2, o = 0; i < Text.size(); i += 2, ++o) {
          const int hi = HexValue(Text[i]), lo = HexValue(Text[i + 1]);
          valid = valid && hi >= 0 && lo >= 0;
          // The mask keeps a -1 from HexValue out of the high nibble. When valid is false the
          // fallback reassigns Bytes with the text anyway.
          Value.Bytes[o] = static_cast<char>((hi << 4) | (lo & 0xF));
        }
        if (valid) {
          Value.Kind = TSqlValue::Blob;
          return true;
        }
      }
      break;
    case TValueKind::TimestampZone:
      // TimestampInUtc writes Bytes only once every check has passed. On failure, the fallback
      // below stores the original text.
      if (TimestampInUtc(Text, Value.Bytes)) {
        Value.Kind = TSqlValue::Text;
        return true;
      }
      break;
    case TValueKind::PaddedText:
      // The server pads a char(n) value with spaces, which it holds to be
      // no part of the value (they fall away in comparisons and casts).
      Value.Kind = TSqlValue::Text;
      // find_last_not_of returns npos for an empty or all-space value, and npos + 1 wraps to 0, so
      // such a value becomes empty.
      Value.Bytes.assign(Text.substr(0, Text.find_last_not_of(' ') + 1));
      return true;
    case TValueKind::Text:
      Value.Kind = TSqlValue::Text;
      Value.Bytes.assign(Text);
      return true;
  }
  // Reached only when a typed parse failed. The value is kept as the server's text so that nothing
  // is lost.
  Value.Kind = TSqlValue::Text;
  Value.Bytes.assign(Text);
  return false;
}

namespace {

// Bytes are taken most significant first. For example, FF FE gives 0xFFFE, which the Int2 case
// casts to -2.
std::uint64_t BigEndian(std::string_view Bytes) {
  std::uint64_t v = 0;
  for (char b : Bytes) v = v << 8 | static_cast<unsigned char>(b);
  return v;
}

}  // namespace

bool ReadBinaryValue(TBinaryKind Kind, std::string_view Bytes, TSqlValue& Value) {
  const std::size_t size = Bytes.size();
  switch (Kind) {
    case TBinaryKind::Int2:
      if (size != 2) return false;
      Value.Kind = TSqlValue::Integer;
      // Casting to the exact signed width restores the sign that BigEndian's unsigned result does
      // not carry.
      Value.Int = static_cast<std::int16_t>(BigEndian(Bytes));
      return true;
    case TBinaryKind::Int4:
      if (size != 4) return false;
      Value.Kind = TSqlValue::Integer;
      Value.Int = static_cast<std::int32_t>(BigEndian(Bytes));
      return true;
    case TBinaryKind::Int8:
      if (size != 8) return false;
      Value.Kind = TSqlValue::Integer;
      Value.Int = static_cast<std::int64_t>(BigEndian(Bytes));
      return true;
    case TBinaryKind::Float8: {
      if (size != 8) return false;
      const std::uint64_t bits = BigEndian(Bytes);
      Value.Kind = TSqlValue::Float;
      // memcpy copies the raw IEEE bits into the double without breaking type-aliasing rules.
      std::memcpy(&Value.Real, &bits, sizeof bits);
      return true;
    }
    case TBinaryKind::Boolean:
      if (size != 1) return false;
      Value.Kind = TSqlValue::Integer;
      // Any nonzero byte reads as true (1).
      Value.Int = Bytes[0] != 0;
      return true;
    case TBinaryKind::Bytes:
      Value.Kind = TSqlValue::Blob;
      Value.Bytes.assign(Bytes);
      return true;
    case TBinaryKind::Text: return ReadValue(TValueKind::Text, Bytes, Value);
    case TBinaryKind::PaddedText: return ReadValue(TValueKind::PaddedText, Bytes, Value);
    case TBinaryKind::Date: {
      if (size != 4) return false;
      // Days from 2000-01-01, whose midnight is Julian day 2451544.5.
      const auto days = static_cast<std::int32_t>(BigEndian(Bytes));
      // The bounds are the day offsets of 0001-01-01 and 9999-12-31 from 2000-01-01. A days value
      // of 0 gives 2451544.5.
      if (days >= -730119 && days <= 2921939) {   // 0001-01-01 .. 9999-12-31
        Value.Kind = TSqlValue::Float;
        Value.Real = 2451544.5 + days;
        return true;
      }
      // Beyond the years a date field holds (or infinity): the text that
      // names it in the field's error.
      Value.Kind = TSqlValue::Text;
      // The server encodes infinity and -infinity as the extreme 32-bit values.
      if (days == INT32_MAX || days == INT32_MIN) {
        Value.Bytes = days > 0 ? "infinity" : "-infinity";
      } else {
        int y, m, d;
        CivilFromDays(days + 10957, y, m, d);   // 1970-01-01 is day -10957
        char buf[32];
        // "%d" is used rather than "%04d", so a year past 9999 prints all its digits and a year
        // before 1 prints as 0 or a negative number.
        Value.Bytes.assign(buf, static_cast<std::size_t>(std::snprintf(buf, sizeof buf, "%d-%02d-%02d", y, m, d)));
      }
      return true;
    }
    // Types without a binary reader return false and leave Value untouched, as do the size checks
    // above.
    case TBinaryKind::None: break;
  }
  return false;
}

}  // namespace vcl::pg
