// The command line's building blocks: help pages, options whose values are
// converted as they are read, and the options of a barcode symbol.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <vcl/VectorCanvas.h>

#include "Cli.h"

namespace tolvane::cli {

namespace {

// A help page: the usage lines, the one-line description, the commands (on
// the top level), the options, and the notes.
class THelpFormatter : public CLI::Formatter {
public:
  // column_width is CLI11's width for the name column, so each option's help text starts at column
  // NameWidth.
  THelpFormatter(std::string Usage, std::size_t NameWidth) : FUsage(std::move(Usage)) { column_width(NameWidth); }

  // The name and mode arguments are ignored and every part is rendered in Normal mode. The page is
  // the same however CLI11 asks for it, and the fixed usage text stands in for CLI11's own usage
  // line.
  std::string make_help(const CLI::App* App, std::string, CLI::AppFormatMode) const override {
    // A full stop is added here, so descriptions are given without one, such as "Show a barcode in
    // the barcode preview window".
    std::string out = FUsage + "\n\n" + App->get_description() + ".\n";
    out += make_subcommands(App, CLI::AppFormatMode::Normal);
    out += make_groups(App, CLI::AppFormatMode::Normal);
    // The notes get a blank line before them, and they appear only when a command set some.
    if (!App->get_footer().empty()) out += "\n" + App->get_footer() + "\n";
    return out;
  }

private:
  std::string FUsage;
};

// Command-line names of the symbologies, in ordinal order.
constexpr const char* TypeNames[] = {"code128", "code39", "upca",    "i2of5", "code93", "ean13",
                                     "ean8",    "postnet", "upce", "upc2",  "upc5"};
// This holds the table to one name for each ordinal from 0 to bcUPC5ext. A missing or extra name
// stops the build, and NothingToEncode relies on this when it indexes TypeNames by type.
static_assert(std::size(TypeNames) == bcUPC5ext + 1);

// Name is matched without regard to case, against both the short name and the entry in
// BarCodeTypeInfo.Names. For example, "CODE39" matches TypeNames[1] and gives ordinal 1. The list
// is only used in the error message.
TBarCodeType ParseType(const std::string& Option, const std::string& Name) {
  std::string list;
  for (int i = 0; i <= bcUPC5ext; ++i) {
    if (vcl::SameText(Name, TypeNames[i]) || vcl::SameText(Name, BarCodeTypeInfo.Names[i]))
      return static_cast<TBarCodeType>(i);
    list += std::string(i ? ", " : "") + TypeNames[i];
  }
  throw UsageError{"unknown barcode type '" + vcl::PrintableText(Name) + "': " + Option + " takes " + list +
                   " or an enumeration name such as bcCode39"};
}

// The value is exactly six hex digits with no '#'. For "FF8000", rgb is 0xFF8000: shifting by 16
// gives 0xFF for red, shifting by 8 gives 0xFF80, which the cast cuts to 0x80 for green, and the
// low byte 0x00 is blue.
vcl::TColor ParseColor(const std::string& Option, const std::string& Text) {
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  // The digit check comes before stoul because stoul in base 16 would also take leading spaces, a
  // sign or a "0x" prefix. After the check, stoul cannot fail and the value fits in 24 bits.
  if (Text.size() != 6 || !std::all_of(Text.begin(), Text.end(), hex))
    throw UsageError{Option + " needs six hex digits RRGGBB, not '" + vcl::PrintableText(Text) + "'"};
  const unsigned long rgb = std::stoul(Text, nullptr, 16);
  return vcl::RGB(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                  static_cast<std::uint8_t>(rgb));
}

}  // namespace

// The help flag is moved into the group "options", so it is listed under that heading together
// with the options this command adds to that group.
void SetHelp(CLI::App& Cmd, std::string Usage, std::string Notes, std::size_t NameWidth) {
  Cmd.formatter(std::make_shared<THelpFormatter>(std::move(Usage), NameWidth));
  Cmd.footer(std::move(Notes));
  // get_help_ptr gives null when the command has no help flag, and then there is nothing to move.
  if (CLI::Option* help = Cmd.get_help_ptr()) help->group("options");
}

// The option is given an empty callback, and each() passes every value to Take as it is parsed,
// together with the option's name, so Take can both convert the value and name the option in its
// error.
CLI::Option* AddValue(CLI::App& Cmd, const std::string& Names, const std::string& Meta, const std::string& Help,
                      std::function<void(const std::string& Option, const std::string& Value)> Take) {
  CLI::Option* option = Cmd.add_option(Names, CLI::callback_t{}, Help)->option_text(Meta);
  // The lambda keeps the raw option pointer. The option belongs to Cmd, so the pointer is good as
  // long as Cmd is.
  option->each([option, Take = std::move(Take)](const std::string& Value) { Take(option->get_name(), Value); });
  return option;
}

CLI::Option* AddText(CLI::App& Cmd, const std::string& Names, const std::string& Meta, std::string& Target,
                     const std::string& Help) {
  return Cmd.add_option(Names, Target, Help)->option_text(Meta);
}

// For example, "+7" passes the digit check, '+' is skipped because from_chars does not accept it,
// and v is 7. With Low 1, "-5" gives v = -5, which is below Low with an open top, so the message
// is "must be 1 or more".
std::int32_t ParseNumber(const std::string& Option, const std::string& Value, std::int32_t Low, std::int32_t High) {
  // Decimal digits with an optional sign: no hex, no octal, no exponent.
  const std::string shown = vcl::PrintableText(Value);
  // An empty value, or a sign with nothing after it, fails the size test below.
  const bool hasSign = !Value.empty() && (Value[0] == '+' || Value[0] == '-');
  const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  if (Value.size() == (hasSign ? 1u : 0u) || !std::all_of(Value.begin() + (hasSign ? 1 : 0), Value.end(), digit))
    throw UsageError{Option + " needs a whole number, not '" + shown + "'"};
  std::int64_t v = 0;
  // Value is not empty at this point, so reading Value[0] is fine. A '-' is left in place for
  // from_chars to read.
  const bool fits = std::from_chars(Value.data() + (Value[0] == '+' ? 1 : 0), Value.data() + Value.size(), v).ec ==
                    std::errc();  // else past 64 bits, and far out of range either way
  if (fits && v >= Low && v <= High) return static_cast<std::int32_t>(v);
  // When the digits overflow 64 bits, only the sign can tell which end of the range was missed.
  const bool belowLow = fits ? v < Low : Value[0] == '-';
  // A range with no top (High of INT32_MAX) gets the "N or more" message when the value is too
  // low. Every other miss gets the full range.
  if (belowLow && High == INT32_MAX)
    throw UsageError{Option + " must be " + std::to_string(Low) + " or more, not " + shown};
  throw UsageError{Option + " must be " + std::to_string(Low) + " to " + std::to_string(High) + ", not " + shown};
}

// Words is a ready-made, comma-separated text. The function always throws.
void RefuseWord(const std::string& Option, const std::string& Value, const std::string& Words) {
  throw UsageError{Option + " takes one of " + Words + ", not '" + vcl::PrintableText(Value) + "'"};
}

// The word from the list is returned, not the user's spelling. With Words {"left", "right"},
// "RIGHT" returns "right". A miss is refused with "left, right".
std::string ParseWord(const std::string& Option, const std::string& Value, std::initializer_list<const char*> Words) {
  std::string list;
  for (const char* word : Words) {
    if (vcl::SameText(Value, word)) return word;
    list += list.empty() ? word : std::string(", ") + word;
  }
  RefuseWord(Option, Value, list);
}

// Every callback writes into Options through a reference, so Options must outlive the parsing of
// Cmd.
void AddBarcodeOptions(CLI::App& Cmd, BarcodeOptions& Options) {
  AddValue(Cmd, "-t,--type", "TYPE",
           "code128 (default), code39, upca, i2of5, code93, ean13, ean8,\n"
           "postnet, upce, upc2, upc5, or the enumeration name (bcCode39)",
           [&Options](const std::string& Option, const std::string& Value) { Options.Type = ParseType(Option, Value); });
  AddValue(Cmd, "--scale", "N", "module width in pixels, 1 or more (default 1)",
           [&Options](const std::string& Option, const std::string& Value) {
             Options.Scale = ParseNumber(Option, Value, 1, INT32_MAX);
           });
  AddValue(Cmd, "--height", "N", "symbol height in pixels, 1 or more (default 50)",
           [&Options](const std::string& Option, const std::string& Value) {
             Options.Height = ParseNumber(Option, Value, 1, INT32_MAX);
           });
  AddValue(Cmd, "--module", "LENGTH", "PDF and EPS: the width of one module, in mm, cm, in, pt or mil\n(default 0.33mm)",
           [&Options](const std::string& Option, const std::string& Value) {
             if (!vcl::ParseLength(Value, Options.ModulePoints))
               throw UsageError{Option + " takes a length such as 0.33mm, 13mil, 0.013in or 1pt, not '" +
                                vcl::PrintableText(Value) + "'"};
           });
  // This flag only clears Interpret. The default value of Interpret is not set here.
  Cmd.add_flag_callback("--no-text", [&Options] { Options.Interpret = false; }, "leave out the human-readable line");
  AddValue(Cmd, "--color", "RRGGBB", "background colour (default FFFFFF)",
           [&Options](const std::string& Option, const std::string& Value) { Options.Color = ParseColor(Option, Value); });
}

// All positional words are collected, so that TheText can name a second word instead of CLI11
// rejecting it.
void AddTextArgument(CLI::App& Cmd, std::vector<std::string>& Texts) {
  // Kept out of the option list: the usage lines and notes say what TEXT is.
  Cmd.add_option("TEXT", Texts)->group("");
}

// For example, `tolvane preview hello world` gives {"hello", "world"} and is refused with the hint
// about quotes.
const std::string& TheText(const std::vector<std::string>& Texts) {
  if (Texts.empty()) throw UsageError{"missing the TEXT to encode"};
  if (Texts.size() > 1)
    throw UsageError{"more than one TEXT given: '" + vcl::PrintableText(Texts[0]) + "' and '" +
                     vcl::PrintableText(Texts[1]) + "' (a TEXT with spaces goes in quotes)"};
  return Texts[0];
}

std::string NothingToEncode(const std::string& Text, TBarCodeType Type) {
  return "'" + vcl::PrintableText(Text) + "' has no characters that " + TypeNames[Type] + " can encode";
}

}  // namespace tolvane::cli
