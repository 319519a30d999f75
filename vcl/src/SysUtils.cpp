/*
 * Provides ASCII-only case conversion and comparison, 32-bit integer parsing that also takes `$`
 * or `0x` hexadecimal, splitting of '/'-separated paths, errno messages, and text re-encoding for
 * messages. Each function works on its arguments alone and keeps no state between calls.
 * PrintableText checks multi-byte characters through the anonymous PrintableUtf8 helper.
 */
#include "vcl/SysUtils.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>

namespace vcl {

// Only ASCII letters change, so bytes of 0x80 and above stay as they are and UTF-8 text is never
// corrupted.
std::string UpperCase(std::string S) {
  for (char& c : S)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return S;
}

std::string LowerCase(std::string S) {
  for (char& c : S)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return S;
}

// Unequal lengths fail at once; otherwise each byte is upper-cased if it is an ASCII letter and
// then compared, so "abc" matches "ABC" but accented letters must match byte for byte.
bool SameText(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i) {
    char x = A[i], y = B[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::int32_t StrToInt(const std::string& S) {
  const char* first = S.data();
  const char* last = first + S.size();
  while (first < last && *first == ' ') ++first;
  while (last > first && last[-1] == ' ') --last;
  bool negative = false;
  // The sign comes before any prefix, so "-$10" is negative hexadecimal; from_chars on an unsigned
  // value takes no sign itself, so a second sign such as "+-5" fails.
  if (first < last && (*first == '-' || *first == '+')) negative = *first++ == '-';
  int base = 10;
  if (first < last && *first == '$') {
    base = 16;
    ++first;
  } else if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
    base = 16;
    first += 2;
  }
  std::uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(first, last, magnitude, base);
  // Hexadecimal spells the 32-bit pattern ($FFFFFFFF is -1); decimal must fit.
  const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  // first == last covers an empty or blank string and a sign or prefix with no digits after it.
  if (first == last || end != last || ec != std::errc() || magnitude > limit)
    throw EConvertError("'" + S + "' is not a valid integer value");
  // Hexadecimal goes through uint32 to int32, so magnitude 4294967295 from "$FFFFFFFF" becomes -1
  // before any sign is applied.
  std::int64_t value = base == 16 ? static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude))
                                  : static_cast<std::int64_t>(magnitude);
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::string IntToStr(std::int64_t Value) { return std::to_string(Value); }

namespace {
// Returns the index just after the last '/', or 0 when there is none, so the whole string is the
// name.
std::size_t NameStart(const std::string& FileName) {
  std::size_t slash = FileName.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}
std::size_t ExtStart(const std::string& FileName) {
  std::size_t dot = FileName.rfind('.');
  // A dot inside a directory ("a.b/c") is ignored and gives an empty extension; a leading dot
  // counts, so ".bashrc" is all extension.
  return dot == std::string::npos || dot < NameStart(FileName) ? FileName.size() : dot;
}
}  // namespace

std::string ExtractFileExt(const std::string& FileName) { return FileName.substr(ExtStart(FileName)); }
std::string ExtractFileName(const std::string& FileName) { return FileName.substr(NameStart(FileName)); }
// The path keeps its trailing '/', so ExtractFilePath and ExtractFileName joined give the input
// back.
std::string ExtractFilePath(const std::string& FileName) { return FileName.substr(0, NameStart(FileName)); }

// "d/b.txt" with ".csv" gives "d/b.csv"; a name without an extension simply gets Ext appended.
std::string ChangeFileExt(const std::string& FileName, const std::string& Ext) {
  return FileName.substr(0, ExtStart(FileName)) + Ext;
}

std::string SysErrorMessage(int Code) {
  char buf[256];
  // The GNU strerror_r returns the message, which may or may not be buf.
  return strerror_r(Code, buf, sizeof buf);
}

namespace {

// The length of the valid UTF-8 sequence at P (at most N bytes available)
// that encodes a printable character, or 0: overlong forms, surrogates,
// values past U+10FFFF and the C1 controls count as not printable.
std::size_t PrintableUtf8(const unsigned char* P, std::size_t N) {
  const unsigned char b = P[0];
  std::size_t len;
  std::uint32_t cp, min;
  // Lead bytes C0 and C1 (always overlong) and F5 and above (past U+10FFFF) fall through to return
  // 0.
  if (b >= 0xC2 && b <= 0xDF) len = 2, cp = b & 0x1F, min = 0x80;
  else if (b >= 0xE0 && b <= 0xEF) len = 3, cp = b & 0x0F, min = 0x800;
  else if (b >= 0xF0 && b <= 0xF4) len = 4, cp = b & 0x07, min = 0x10000;
  else return 0;
  if (len > N) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    if ((P[i] & 0xC0) != 0x80) return 0;
    // Example: E2 82 AC gives cp 0x2, then 0x82, then 0x20AC, the 3-byte minimum being 0x800.
    cp = cp << 6 | (P[i] & 0x3F);
  }
  // The C1 range can only come from a 2-byte form, for example C2 85, which gives 0x85 and is
  // escaped.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0x80 && cp <= 0x9F)) return 0;
  return len;
}

}  // namespace

// A piece (one byte, one UTF-8 character or one \xNN escape) is never split; when the next piece
// would pass MaxBytes the output stops and a "... (N bytes)" suffix with the whole input length is
// added, so the result can exceed MaxBytes by that suffix.
std::string PrintableText(std::string_view Text, std::size_t MaxBytes) {
  static const char hex[] = "0123456789abcdef";
  const auto* p = reinterpret_cast<const unsigned char*>(Text.data());
  const std::size_t n = Text.size();
  std::string out;
  std::size_t i = 0;
  while (i < n) {
    std::string piece;
    const unsigned char b = p[i];
    std::size_t used = 1;
    if (b >= 0x20 && b < 0x7F) {
      piece.assign(1, static_cast<char>(b));
    } else if (const std::size_t len = b >= 0x80 ? PrintableUtf8(p + i, n - i) : 0; len > 0) {
      piece.assign(reinterpret_cast<const char*>(p + i), len);
      used = len;
    } else {
      piece = {'\\', 'x', hex[b >> 4], hex[b & 15]};
    }
    if (out.size() + piece.size() > MaxBytes) {
      out += "... (" + std::to_string(n) + " bytes)";
      return out;
    }
    out += piece;
    i += used;
  }
  return out;
}

// Each byte of 0x80 or more becomes two bytes, for example 0xE9 becomes C3 A9, so the reserve is a
// lower bound.
std::string Latin1ToUtf8(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (const char ch : Text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace vcl
