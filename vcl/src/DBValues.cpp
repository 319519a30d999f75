/*
 * Maps declared column types to field types, and converts stored values into typed cells and cells
 * back into text. FieldTypeOf chooses the type by substring tests on the upper-cased declaration,
 * and falls back to the storage class of the first value. ToCell then turns each stored value into
 * a TCell for that type and throws EConvertError through NotOfType when the value does not fit.
 * Dates and times are read as ISO text or as Julian day numbers; ToDateTime and AppendCellText map
 * the parsed pieces to a day count or back to text. Text made from a number goes into the caller's
 * Scratch, and C.Text is assigned from it.
 */
#include "DBValues.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace vcl::detail {

namespace {

// Case-sensitive, so callers pass an upper-cased declaration.
bool Contains(const std::string& S, const char* Part) { return S.find(Part) != std::string::npos; }

// The first number in parentheses of a declared type ("VARCHAR(20)" -> 20,
// "DECIMAL(10,2)" -> 10), and the second one when Second is set, read
// whole; -1 when there is none. Past what a field's size holds (a 32-bit
// int) it is an EDatabaseError naming the column, never a smaller number.
int TypeParameter(const TSqlColumn& Column, bool Second) {
  const std::string& decl = Column.DeclaredType;
  std::size_t at = decl.find('(');
  if (at == std::string::npos) return -1;
  // With Second set, the scan starts at the first comma after '(', so "DECIMAL(10,2)" gives 2.
  if (Second) {
    at = decl.find(',', at);
    if (at == std::string::npos) return -1;
  }
  std::int64_t n = 0;
  bool any = false;
  for (std::size_t i = at + 1; i < decl.size(); ++i) {
    const char c = decl[i];
    // Spaces are skipped anywhere, so "( 1 0 )" reads as 10.
    if (c == ' ') continue;
    if (c < '0' || c > '9') break;
    any = true;
    n = n * 10 + (c - '0');
    // The test runs after every digit, so the 64-bit n is at most the 32-bit maximum times ten
    // plus nine and cannot overflow.
    if (n > std::numeric_limits<std::int32_t>::max())
      throw EDatabaseError("column '" + PrintableText(Column.Name) + "' is declared " + PrintableText(decl) +
                           ", a size past the " + std::to_string(std::numeric_limits<std::int32_t>::max()) +
                           " a field can hold");
  }
  // "VARCHAR()" or a non-digit right after the parenthesis gives -1.
  return any ? static_cast<int>(n) : -1;
}

// Month must be 1..12; ParseDateText checks that before calling. The Gregorian rule makes 1900 a
// common year and 2000 a leap year.
int DaysInMonth(int Year, int Month) {
  static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
  return Month == 2 && leap ? 29 : Days[Month - 1];
}

// Reads exactly Count digits at P.
bool Digits(const char*& P, const char* End, int Count, int& Out) {
  Out = 0;
  for (int i = 0; i < Count; ++i, ++P) {
    if (P >= End || *P < '0' || *P > '9') return false;
    Out = Out * 10 + (*P - '0');
  }
  return true;
}

// Needs exactly 4-2-2 digits with '-' between them. P stops after the day, and callers check what
// follows. A 29th of February passes only in a leap year.
bool ParseDateText(const char*& P, const char* End, TDateValue& D) {
  if (!Digits(P, End, 4, D.Year) || P >= End || *P++ != '-' || !Digits(P, End, 2, D.Month) || P >= End ||
      *P++ != '-' || !Digits(P, End, 2, D.Day))
    return false;
  return D.Year >= 1 && D.Month >= 1 && D.Month <= 12 && D.Day >= 1 && D.Day <= DaysInMonth(D.Year, D.Month);
}

// HH:MM, HH:MM:SS or HH:MM:SS.f to .fff (more digits only when they are zeros).
bool ParseTimeText(const char*& P, const char* End, std::int32_t& Ms) {
  int h, m, s = 0, frac = 0;
  if (!Digits(P, End, 2, h) || P >= End || *P++ != ':' || !Digits(P, End, 2, m)) return false;
  if (P < End && *P == ':') {
    ++P;
    if (!Digits(P, End, 2, s)) return false;
    if (P < End && *P == '.') {
      ++P;
      int n = 0;
      for (; P < End && *P >= '0' && *P <= '9'; ++P, ++n) {
        // Only the first three fraction digits count; later ones must be zeros.
        if (n < 3) frac = frac * 10 + (*P - '0');
        else if (*P != '0') return false;   // below a millisecond: would be lost
      }
      if (n == 0) return false;
      // Pads to milliseconds: ".5" becomes 500 and ".05" becomes 50.
      for (; n < 3; ++n) frac *= 10;
    }
  }
  // There is no 24:00 or leap second; hour 23 and second 59 are the limits.
  if (h > 23 || m > 59 || s > 59) return false;
  // "12:30:15.25" gives ((12*60+30)*60+15)*1000+250 = 45015250.
  Ms = ((h * 60 + m) * 60 + s) * 1000 + frac;
  return true;
}

// A Julian day number as SQLite's date functions read it, to a date and time.
bool FromJulian(double JD, TDateValue& D, std::int32_t& Ms) {
  // Written as a negated range test so that NaN also fails.
  if (!(JD >= 1721425.5 && JD < 5373484.5)) return false;   // 0001-01-01 .. 9999-12-31
  // Rounds to whole milliseconds before any calendar arithmetic.
  const auto iJD = static_cast<std::int64_t>(JD * 86400000.0 + 0.5);
  // Julian days begin at noon. Adding half a day moves the count to days that begin at midnight.
  const std::int64_t Z = (iJD + 43200000) / 86400000;
  // Integer steps of the Julian-to-Gregorian calendar conversion. The double casts truncate, and
  // that truncation is part of the arithmetic.
  std::int64_t A = static_cast<std::int64_t>((static_cast<double>(Z) - 1867216.25) / 36524.25);
  A = Z + 1 + A - (A / 4);
  const std::int64_t B = A + 1524;
  const auto C = static_cast<std::int64_t>((static_cast<double>(B) - 122.1) / 365.25);
  const std::int64_t Dd = (36525 * (C & 32767)) / 100;
  const auto E = static_cast<std::int64_t>(static_cast<double>(B - Dd) / 30.6001);
  const auto X1 = static_cast<std::int64_t>(30.6001 * static_cast<double>(E));
  D.Day = static_cast<int>(B - Dd - X1);
  D.Month = static_cast<int>(E < 14 ? E - 1 : E - 13);
  D.Year = static_cast<int>(D.Month > 2 ? C - 4716 : C - 4715);
  // Milliseconds since midnight. For a JD of k+0.5, iJD plus half a day is an exact multiple of
  // 86400000, so Ms is 0.
  Ms = static_cast<std::int32_t>((iJD + 43200000) % 86400000);
  return true;
}

// Only numeric storage classes can be Julian days. Text and blobs give false here.
bool JulianOf(const TSqlValue& V, TDateValue& D, std::int32_t& Ms) {
  if (V.Kind == TSqlValue::Float) return FromJulian(V.Real, D, Ms);
  if (V.Kind == TSqlValue::Integer) return FromJulian(static_cast<double>(V.Int), D, Ms);
  return false;
}

// The '+' is skipped by hand because from_chars rejects it. The whole string must be consumed, so
// " 12", "" and "+" fail, and out-of-range values fail through ec.
bool ParseInt64(const std::string& S, std::int64_t& Out) {
  const char* b = S.data();
  const char* e = b + S.size();
  if (b < e && *b == '+') ++b;
  auto r = std::from_chars(b, e, Out);
  return r.ec == std::errc() && r.ptr == e && b != e;
}

// Follows the same rules as ParseInt64 for a leading '+', the full match and empty input.
bool ParseDouble(const std::string& S, double& Out) {
  const char* b = S.data();
  const char* e = b + S.size();
  if (b < e && *b == '+') ++b;
  auto r = std::from_chars(b, e, Out);
  return r.ec == std::errc() && r.ptr == e && b != e;
}

// Text is cut to 40 bytes and marked with "..." so that the message stays short.
[[noreturn]] void NotOfType(const TSqlValue& V, TFieldType Type, const std::string& FieldName) {
  std::string shown;
  switch (V.Kind) {
    case TSqlValue::Integer: shown = std::to_string(V.Int); break;
    case TSqlValue::Float: shown = ShortestDouble(V.Real); break;
    case TSqlValue::Blob: shown = "a blob of " + std::to_string(V.Bytes.size()) + " bytes"; break;
    default: shown = "'" + V.Bytes.substr(0, 40) + (V.Bytes.size() > 40 ? "...'" : "'"); break;
  }
  // Skips the first two characters of the name NameOf gives; when NameOf gives null, "value" is
  // used instead.
  throw EConvertError(shown + " in field " + FieldName + " is not a valid " +
                      (FieldTypeInfo.NameOf(Type) ? FieldTypeInfo.NameOf(Type) + 2 : "value") + " value");
}

}  // namespace

void FieldTypeOf(const TSqlColumn& Column, const TSqlValue* FirstValue, TFieldType& Type, int& Size,
                 int& Precision) {
  const std::string d = UpperCase(Column.DeclaredType);
  Size = 0;
  Precision = 0;
  // An empty declaration, or one naming none of these words, goes to the first value. A null or
  // absent first value gives a 255-wide string.
  if (d.empty() || !(Contains(d, "BOOL") || Contains(d, "DATE") || Contains(d, "TIME") || Contains(d, "INT") ||
                     Contains(d, "MONEY") || Contains(d, "CURRENCY") || Contains(d, "NUMERIC") ||
                     Contains(d, "DECIMAL") || Contains(d, "REAL") || Contains(d, "FLOA") || Contains(d, "DOUB") ||
                     Contains(d, "CHAR") || Contains(d, "TEXT") || Contains(d, "CLOB") || Contains(d, "BLOB"))) {
    // An expression, or a type name of no known kind: the first value decides.
    switch (FirstValue ? FirstValue->Kind : TSqlValue::Null) {
      case TSqlValue::Integer: Type = ftInteger; return;
      case TSqlValue::Float: Type = ftFloat; return;
      case TSqlValue::Blob: Type = ftBlob; return;
      default: Type = ftString; Size = 255; return;
    }
  }
  // Order matters here. BOOL wins first, DATETIME is tested before the DATE prefix, and SMALLINT
  // and BIGINT come before plain INT. DATE and TIME count only as prefixes, so "UPDATED" ends as a
  // 255-wide string.
  if (Contains(d, "BOOL")) Type = ftBoolean;
  else if (Contains(d, "DATETIME") || Contains(d, "TIMESTAMP")) Type = ftDateTime;
  else if (d.rfind("DATE", 0) == 0) Type = ftDate;
  else if (d.rfind("TIME", 0) == 0) Type = ftTime;
  else if (Contains(d, "SMALLINT") || Contains(d, "TINYINT") || Contains(d, "INT2")) Type = ftSmallint;
  else if (Contains(d, "BIGINT") || Contains(d, "INT8")) Type = ftLargeint;
  else if (Contains(d, "INT")) Type = ftInteger;
  else if (Contains(d, "MONEY") || Contains(d, "CURRENCY")) Type = ftCurrency;
  else if (Contains(d, "NUMERIC") || Contains(d, "DECIMAL")) {
    Type = ftBCD;
    // Size takes the second parameter and Precision the first: "DECIMAL(10,2)" gives Size 2 and
    // Precision 10. A parameter that is absent gives 0.
    Size = std::max(0, TypeParameter(Column, true));
    Precision = std::max(0, TypeParameter(Column, false));
  } else if (Contains(d, "REAL") || Contains(d, "FLOA") || Contains(d, "DOUB")) Type = ftFloat;
  else if (Contains(d, "CLOB") || Contains(d, "TEXT")) Type = ftMemo;
  else if (Contains(d, "CHAR")) {
    Type = ftString;
    // A CHAR type with no length, or with a length of 0, gets 255.
    const int n = TypeParameter(Column, false);
    Size = n > 0 ? n : 255;
  } else if (Contains(d, "BLOB")) Type = ftBlob;
  else {
    Type = ftString;
    Size = 255;
  }
}

// Character counts of the longest formatted values: "-32768" is 6, "-2147483648" is 11, "False" is
// 5, YYYY-MM-DD is 10, HH:MM:SS is 8, and a date with 'T' and a time without milliseconds is 19.
int DefaultDisplayWidth(TFieldType Type, int Size) {
  switch (Type) {
    case ftString: return Size;
    case ftSmallint: return 6;
    case ftInteger: case ftAutoInc: return 11;
    case ftLargeint: return 20;
    case ftWord: return 5;
    case ftBoolean: return 5;
    case ftDate: return 10;
    case ftTime: return 8;
    case ftDateTime: return 19;
    default: return 10;   // ftFloat, ftCurrency, ftBCD, ftMemo, ftBlob
  }
}

std::string ShortestDouble(double D) {
  char buf[32];
  // to_chars with no format gives the shortest text that round-trips, and 32 bytes hold any
  // double.
  auto r = std::to_chars(buf, buf + sizeof buf, D);
  return std::string(buf, r.ptr);
}

bool ParseDate(const TSqlValue& Value, TDateValue& Date) {
  if (Value.Kind == TSqlValue::Text) {
    const char* p = Value.Bytes.data();
    const char* e = p + Value.Bytes.size();
    // The text must be the date alone, with nothing after the day.
    return ParseDateText(p, e, Date) && p == e;
  }
  std::int32_t ms = 0;
  // A Julian number counts as a date only at exactly midnight, that is at x.5.
  return JulianOf(Value, Date, ms) && ms == 0;
}

bool ParseTime(const TSqlValue& Value, std::int32_t& TimeMs) {
  // Only text is read. Numbers are rejected, since a Julian value would also carry a date.
  if (Value.Kind != TSqlValue::Text) return false;
  const char* p = Value.Bytes.data();
  const char* e = p + Value.Bytes.size();
  return ParseTimeText(p, e, TimeMs) && p == e;
}

bool ParseDateTime(const TSqlValue& Value, TDateValue& Date, std::int32_t& TimeMs) {
  if (Value.Kind != TSqlValue::Text) return JulianOf(Value, Date, TimeMs);
  const char* p = Value.Bytes.data();
  const char* e = p + Value.Bytes.size();
  if (!ParseDateText(p, e, Date)) return false;
  TimeMs = 0;
  // A bare date is accepted, with TimeMs left at 0.
  if (p == e) return true;
  // Either a space or 'T' may separate the date from the time.
  if (*p != ' ' && *p != 'T') return false;
  ++p;
  return ParseTimeText(p, e, TimeMs) && p == e;
}

TDateTime ToDateTime(const TDateValue& D, std::int32_t TimeMs) {
  // Days from the civil date (proleptic Gregorian), counted from 1899-12-30.
  const int y = D.Month <= 2 ? D.Year - 1 : D.Year;
  const int era = y / 400;
  const int yoe = y - era * 400;
  // Day of the year from March 1. For March 1st, (153*0+2)/5+0 = 0.
  const int doy = (153 * (D.Month + (D.Month > 2 ? -3 : 9)) + 2) / 5 + D.Day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + doe - 719468;   // since 1970-01-01
  // The time becomes a day fraction: noon, 43200000 ms, adds 0.5.
  return static_cast<double>(days + 25569) + TimeMs / 86400000.0;
}

void ToCell(const TSqlValue& V, TFieldType Type, const std::string& FieldName, TCell& C, std::string& Scratch) {
  // Reset first, so fields from a previous value never leak into this cell; a NULL value leaves
  // the fresh cell as it is.
  C = TCell{};
  if (V.Kind == TSqlValue::Null) return;
  C.Null = false;
  switch (Type) {
    case ftSmallint: case ftInteger: case ftLargeint: case ftWord: case ftAutoInc:
      // A float is accepted only when it is whole and below 9.2e18. That keeps it under the int64
      // limit, so the cast is defined.
      if (V.Kind == TSqlValue::Integer) C.Int = V.Int;
      else if (V.Kind == TSqlValue::Float && V.Real == std::floor(V.Real) && std::fabs(V.Real) < 9.2e18)
        C.Int = static_cast<std::int64_t>(V.Real);
      else if (!(V.Kind == TSqlValue::Text && ParseInt64(V.Bytes, C.Int))) NotOfType(V, Type, FieldName);
      return;
    case ftFloat: case ftCurrency:
      if (V.Kind == TSqlValue::Float) C.Float = V.Real;
      else if (V.Kind == TSqlValue::Integer) {
        // Converting back and comparing catches any integer that the double rounded.
        C.Float = static_cast<double>(V.Int);
        // Only integers a double holds exactly (beyond 2^53 some are not).
        if (std::fabs(C.Float) >= 9.2e18 || static_cast<std::int64_t>(C.Float) != V.Int) NotOfType(V, Type, FieldName);
      } else if (!(V.Kind == TSqlValue::Text && ParseDouble(V.Bytes, C.Float))) NotOfType(V, Type, FieldName);
      return;
    case ftBCD:
      // Text keeps the exact digits while Float holds an approximation. Stored text is kept
      // verbatim, so "10.50" keeps its trailing zero.
      if (V.Kind == TSqlValue::Integer) {
        Scratch = std::to_string(V.Int);
        C.Float = static_cast<double>(V.Int);
      } else if (V.Kind == TSqlValue::Float) {
        Scratch = ShortestDouble(V.Real);
        C.Float = V.Real;
      } else if (V.Kind == TSqlValue::Text && ParseDouble(V.Bytes, C.Float)) Scratch = V.Bytes;
      else NotOfType(V, Type, FieldName);
      // Every path that does not throw has filled Scratch, so Text always reflects the value.
      C.Text = Scratch;
      return;
    case ftBoolean:
      if (V.Kind == TSqlValue::Integer) C.Bool = V.Int != 0;
      else if (V.Kind == TSqlValue::Float) C.Bool = V.Real != 0;
      else {
        // Blobs also reach this point, and their bytes are compared as lower-cased text.
        const std::string t = LowerCase(V.Bytes);
        if (t == "true" || t == "t" || t == "yes" || t == "y" || t == "1") C.Bool = true;
        else if (t == "false" || t == "f" || t == "no" || t == "n" || t == "0") C.Bool = false;
        else NotOfType(V, Type, FieldName);
      }
      return;
    case ftDate:
      if (!ParseDate(V, C.Date)) NotOfType(V, Type, FieldName);
      return;
    case ftTime:
      if (!ParseTime(V, C.TimeMs)) NotOfType(V, Type, FieldName);
      return;
    case ftDateTime:
      if (!ParseDateTime(V, C.Date, C.TimeMs)) NotOfType(V, Type, FieldName);
      return;
    default:   // ftString, ftMemo, ftBlob and the rest: the bytes
      // Numbers are formatted into Scratch, while text and blob bytes are taken from the value
      // directly.
      if (V.Kind == TSqlValue::Integer) {
        Scratch = std::to_string(V.Int);
        C.Text = Scratch;
      } else if (V.Kind == TSqlValue::Float) {
        Scratch = ShortestDouble(V.Real);
        C.Text = Scratch;
      } else {
        C.Text = V.Bytes;
      }
      return;
  }
}

namespace {

// Writes Value as Width decimal digits, zero-padded, at P; returns the end.
char* PutDigits(char* P, int Value, int Width) {
  // Fills from the last digit backwards, so Value must have no more than Width digits.
  for (int i = Width - 1; i >= 0; --i, Value /= 10) P[i] = static_cast<char>('0' + Value % 10);
  return P + Width;
}

// YYYY-MM-DD at P; returns the end.
char* PutDate(char* P, const TDateValue& D) {
  P = PutDigits(P, D.Year, 4);
  *P++ = '-';
  P = PutDigits(P, D.Month, 2);
  *P++ = '-';
  return PutDigits(P, D.Day, 2);
}

// HH:MM:SS, and .mmm when there are milliseconds, at P; returns the end.
char* PutTime(char* P, std::int32_t Ms) {
  // Hours come from the whole seconds, so a value under 86400000 gives 00 to 23.
  const int s = Ms / 1000, frac = Ms % 1000;
  P = PutDigits(P, s / 3600, 2);
  *P++ = ':';
  P = PutDigits(P, s / 60 % 60, 2);
  *P++ = ':';
  P = PutDigits(P, s % 60, 2);
  if (frac) {
    *P++ = '.';
    P = PutDigits(P, frac, 3);
  }
  return P;
}

}  // namespace

void AppendCellText(const TCell& C, TFieldType Type, std::string& Out) {
  if (C.Null) return;
  // 48 bytes exceed the longest output, which is a 23-character timestamp with milliseconds.
  char buf[48];
  switch (Type) {
    case ftSmallint: case ftInteger: case ftLargeint: case ftWord: case ftAutoInc: {
      auto r = std::to_chars(buf, buf + sizeof buf, C.Int);
      Out.append(buf, r.ptr);
      return;
    }
    case ftFloat: case ftCurrency: {
      auto r = std::to_chars(buf, buf + sizeof buf, C.Float);
      Out.append(buf, r.ptr);
      return;
    }
    case ftBoolean: Out += C.Bool ? "True" : "False"; return;
    case ftDate: Out.append(buf, PutDate(buf, C.Date)); return;
    case ftTime: Out.append(buf, PutTime(buf, C.TimeMs)); return;
    case ftDateTime: {
      char* p = PutDate(buf, C.Date);
      *p++ = 'T';
      Out.append(buf, PutTime(p, C.TimeMs));
      return;
    }
    // String, memo, BCD, blob and the other types print their stored text.
    default: Out.append(C.Text); return;
  }
}

std::string CellText(const TCell& C, TFieldType Type) {
  std::string s;
  AppendCellText(C, Type, s);
  return s;
}

}  // namespace vcl::detail
