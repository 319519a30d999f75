// Sheets and rolls of labels: the layouts, their geometry strings, the
// placing of symbols on the pages of one PDF, and `tolvane sheets`.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <vcl/VectorCanvas.h>

#include "Barcode.h"
#include "Cli.h"

namespace tolvane::cli {

namespace {

// There are 72 points to the inch and 25.4 mm to the inch, so about 2.8346 points to the
// millimetre.
constexpr double PointsPerMm = 72 / 25.4;
constexpr double PointsPerInch = 72;

double Mm(double V) { return V * PointsPerMm; }
double In(double V) { return V * PointsPerInch; }

// The common office sheets, with their published margins and gaps.
const std::vector<SheetLayout>& BuiltInSheets() {
  // The table is built on the first call. Each entry reads like the geometry string: a4-3x7 is
  // a4/3x7/63.5x38.1mm/7.21x15.15mm/2.54x0mm, and its unit says how it is shown.
  static const std::vector<SheetLayout> sheets = {
      {"a4-3x7", Mm(210), Mm(297), 3, 7, Mm(63.5), Mm(38.1), Mm(7.21), Mm(15.15), Mm(2.54), 0, "mm"},
      {"a4-3x8", Mm(210), Mm(297), 3, 8, Mm(70), Mm(37), 0, Mm(0.5), 0, 0, "mm"},
      {"a4-2x7", Mm(210), Mm(297), 2, 7, Mm(99.1), Mm(38.1), Mm(4.65), Mm(15.15), Mm(2.5), 0, "mm"},
      {"letter-3x10", In(8.5), In(11), 3, 10, In(2.625), In(1), In(0.1875), In(0.5), In(0.125), 0, "in"},
      {"letter-2x10", In(8.5), In(11), 2, 10, In(4), In(1), In(0.15625), In(0.5), In(0.1875), 0, "in"},
  };
  return sheets;
}

struct TNamedPage {
  const char* Name;
  double Width, Height;
};
// Page sizes are in points, and they are matched by name, ignoring case, in ParseSheet.
const TNamedPage Pages[] = {
    {"a4", Mm(210), Mm(297)}, {"a5", Mm(148), Mm(210)}, {"letter", In(8.5), In(11)}, {"legal", In(8.5), In(14)}};

// A return of 0 means the unit is unknown. The match is case-sensitive and allows no spaces, and
// ParsePair takes 0 as a refusal.
double UnitPoints(const std::string& Unit) {
  if (Unit == "mm") return PointsPerMm;
  if (Unit == "cm") return 10 * PointsPerMm;
  if (Unit == "in") return PointsPerInch;
  if (Unit == "pt") return 1;
  return 0;
}

// "AxB" followed by a unit ("63.5x38.1mm"), in points; false when Text is
// not one. Zero is allowed when AllowZero says so (margins and gaps).
bool ParsePair(const std::string& Text, double& A, double& B, bool AllowZero) {
  const char* p = Text.data();
  const char* end = p + Text.size();
  double a = 0, b = 0;
  auto r = std::from_chars(p, end, a);
  // When r.ptr reaches end, the text has no 'x' and no second number.
  if (r.ec != std::errc() || r.ptr == p || r.ptr == end || *r.ptr != 'x') return false;
  p = r.ptr + 1;
  r = std::from_chars(p, end, b);
  if (r.ec != std::errc() || r.ptr == p) return false;
  // Everything after the second number must be the unit, so "63.5x38.1" and "63.5x38.1 mm" both
  // fail.
  const double unit = UnitPoints(std::string(r.ptr, end));
  // from_chars also reads "inf" and "nan", which isfinite rejects. The limit of 1e4 is in the
  // given unit.
  if (unit == 0 || !std::isfinite(a) || !std::isfinite(b) || a < 0 || b < 0 || a > 1e4 || b > 1e4) return false;
  if (!AllowZero && (a == 0 || b == 0)) return false;
  A = a * unit;
  B = b * unit;
  return true;
}

// Both counts are whole numbers from 1 to 100 with nothing after them. For example, "3x7" gives 3
// columns and 7 rows.
bool ParseCount(const std::string& Text, int& Columns, int& Rows) {
  const char* p = Text.data();
  const char* end = p + Text.size();
  auto r = std::from_chars(p, end, Columns);
  if (r.ec != std::errc() || r.ptr == end || *r.ptr != 'x') return false;
  r = std::from_chars(r.ptr + 1, end, Rows);
  return r.ec == std::errc() && r.ptr == end && Columns >= 1 && Rows >= 1 && Columns <= 100 && Rows <= 100;
}

// The result always has at least one part. "a//b" keeps an empty middle part, and an empty Text
// gives {""}.
std::vector<std::string> Split(const std::string& Text, char By) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = Text.find(By, start)) != std::string::npos; start = at + 1)
    parts.push_back(Text.substr(start, at - start));
  parts.push_back(Text.substr(start));
  return parts;
}

// The value is converted from points back to Unit, rounded to five decimals, and %.10g drops
// trailing zeros. For example, 180 points in "mm" prints as 63.5.
std::string Number(double Points, const std::string& Unit) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", std::round(Points / UnitPoints(Unit) * 1e5) / 1e5);
  return buf;
}

}  // namespace

// The built-in names are tried first, ignoring case, so a layout name is never read as a geometry
// string.
SheetLayout ParseSheet(const std::string& Text) {
  for (const SheetLayout& s : BuiltInSheets())
    if (vcl::SameText(s.Name, Text)) return s;
  const std::string shown = "'" + vcl::PrintableText(Text) + "'";
  const std::string grammar =
      "; give a layout that tolvane sheets lists, a label size for one label a page (50x25mm, 4x6in), or "
      "PAGE/COLUMNSxROWS/LABEL[/LEFTxTOP[/ACROSSxDOWN]] (a4/3x7/63.5x38.1mm/7.21x15.15mm/2.54x0mm)";
  SheetLayout s;
  s.Name = Text;
  // This unit is only for messages and for DescribeSheet. It is inches whenever "in" appears
  // anywhere in Text, and millimetres otherwise.
  s.Unit = Text.find("in") != std::string::npos ? "in" : "mm";
  const std::vector<std::string> parts = Split(Text, '/');
  // A single part must be a label size, which also becomes the page size.
  if (parts.size() == 1) {
    // One label a page, the page the label's size: what a thermal printer takes.
    if (!ParsePair(Text, s.LabelWidth, s.LabelHeight, false)) throw UsageError{"--sheet " + shown + " is not a layout" + grammar};
    s.PageWidth = s.LabelWidth;
    s.PageHeight = s.LabelHeight;
    return s;
  }
  // Two parts, or more than five, fit no form of the grammar.
  if (parts.size() < 3 || parts.size() > 5) throw UsageError{"--sheet " + shown + " is not a layout" + grammar};
  bool page = false;
  for (const TNamedPage& p : Pages)
    if (vcl::SameText(parts[0], p.Name)) {
      s.PageWidth = p.Width;
      s.PageHeight = p.Height;
      page = true;
    }
  // When no page name matches, the first part must be a size.
  if (!page && !ParsePair(parts[0], s.PageWidth, s.PageHeight, false))
    throw UsageError{"--sheet " + shown + ": '" + vcl::PrintableText(parts[0]) +
                     "' is not a page (a4, a5, letter, legal, or a size such as 210x297mm)"};
  if (!ParseCount(parts[1], s.Columns, s.Rows))
    throw UsageError{"--sheet " + shown + ": '" + vcl::PrintableText(parts[1]) +
                     "' is not COLUMNSxROWS (1 to 100 each, such as 3x7)"};
  if (!ParsePair(parts[2], s.LabelWidth, s.LabelHeight, false))
    throw UsageError{"--sheet " + shown + ": '" + vcl::PrintableText(parts[2]) +
                     "' is not a label size (such as 63.5x38.1mm)"};
  // The gaps are read before the margins because centring needs the grid size, and the grid size
  // includes the gaps.
  if (parts.size() >= 5 && !ParsePair(parts[4], s.GapAcross, s.GapDown, true))
    throw UsageError{"--sheet " + shown + ": '" + vcl::PrintableText(parts[4]) + "' is not the gaps (such as 2.54x0mm)"};
  // For a4/3x7/63.5x38.1mm/7.21x15.15mm/2.54x0mm, the grid is 3 × 63.5 + 2 × 2.54 = 195.58 mm wide
  // and 7 × 38.1 = 266.7 mm tall. That ends at 202.79 mm and 281.85 mm, inside 210 × 297.
  const double gridWidth = s.Columns * s.LabelWidth + (s.Columns - 1) * s.GapAcross;
  const double gridHeight = s.Rows * s.LabelHeight + (s.Rows - 1) * s.GapDown;
  if (parts.size() >= 4) {
    if (!ParsePair(parts[3], s.Left, s.Top, true))
      throw UsageError{"--sheet " + shown + ": '" + vcl::PrintableText(parts[3]) +
                       "' is not the margins (such as 7.21x15.15mm)"};
  } else {
    // No margins given: the labels centred on the page.
    s.Left = (s.PageWidth - gridWidth) / 2;
    // For a4/3x8/70x37mm, the grid is 210 × 296 mm, so Left is 0 and Top is 0.5 mm.
    s.Top = (s.PageHeight - gridHeight) / 2;
  }
  // A hundredth of a millimetre is slack for layouts measured in another unit.
  const double slack = Mm(0.01);
  // Centring a grid larger than the page makes a margin negative, so the first two tests also
  // catch that case.
  if (s.Left < 0 || s.Top < 0 || s.Left + gridWidth > s.PageWidth + slack || s.Top + gridHeight > s.PageHeight + slack)
    throw UsageError{"--sheet " + shown + ": the labels (" + Number(gridWidth, s.Unit) + " x " +
                     Number(gridHeight, s.Unit) + " " + s.Unit + " with the margins) do not fit the page"};
  return s;
}

// The result is always all five parts, with the margins and gaps written out, in the form that
// ParseSheet takes.
std::string DescribeSheet(const SheetLayout& S) {
  const std::string& u = S.Unit;
  return Number(S.PageWidth, u) + "x" + Number(S.PageHeight, u) + u + "/" + std::to_string(S.Columns) + "x" +
         std::to_string(S.Rows) + "/" + Number(S.LabelWidth, u) + "x" + Number(S.LabelHeight, u) + u + "/" +
         Number(S.Left, u) + "x" + Number(S.Top, u) + u + "/" + Number(S.GapAcross, u) + "x" + Number(S.GapDown, u) + u;
}

TSheetWriter::TSheetWriter(const std::string& Output, const SheetLayout& Layout, const BarcodeOptions& Options,
                           const SheetOptions& Sheet)
    : FLayout(Layout), FOptions(Options), FSheet(Sheet),
      FDocument(std::make_unique<vcl::TVectorCanvas>(Output, vcl::TVectorFormat::Pdf, Layout.PageWidth,
                                                     Layout.PageHeight)) {
  // First counts from 1. Starting at First - 1 leaves the labels already used on a partly used
  // first sheet empty.
  FNext = static_cast<std::size_t>(Sheet.First - 1);
}

TSheetWriter::~TSheetWriter() = default;

// An empty result means the copies were placed. Otherwise nothing is drawn and the text says why.
std::string TSheetWriter::Place(const vcl::TBitmap& Bitmap, const std::string& Text, const std::string& Caption) {
  // unit is the size of one bitmap pixel in points. For example, a module of 0.33 mm (about 0.935
  // pt) at scale 2 gives about 0.468 pt per pixel.
  const double unit = FOptions.ModulePoints / FOptions.Scale;
  const double width = Bitmap.GetWidth() * unit, height = Bitmap.GetHeight() * unit;
  // The caption is at most 8 pt, or a quarter of the label height for lower labels. The block adds
  // half a caption's height as the gap, plus 1.2 caption heights as the line.
  const double captionSize = Caption.empty() ? 0 : std::min(8.0, FLayout.LabelHeight / 4);
  const double captionGap = captionSize / 2;
  const double block = height + (Caption.empty() ? 0 : captionGap + captionSize * 1.2);
  if (width > FLayout.LabelWidth || block > FLayout.LabelHeight) {
    const std::string& u = FLayout.Unit;
    return "the symbol" + std::string(Caption.empty() ? "" : " with its caption") + " is " + Number(width, u) + " x " +
           Number(block, u) + " " + u + ", larger than the " + Number(FLayout.LabelWidth, u) + " x " +
           Number(FLayout.LabelHeight, u) + " " + u + " label at --module " +
           Number(FOptions.ModulePoints, "mm") + "mm";
  }
  // Each copy takes the next slot. FNext counts slots across all pages.
  for (int copy = 0; copy < FSheet.Copies; ++copy) {
    const std::size_t perPage = static_cast<std::size_t>(FLayout.Columns) * static_cast<std::size_t>(FLayout.Rows);
    // For example, 3x7 has 21 slots a page, so FNext 22 is page 1, slot 1.
    const std::size_t page = FNext / perPage, slot = FNext % perPage;
    // A page is added on arriving at slot 0 of any page after the first.
    if (page > 0 && FNext % perPage == 0) FDocument->NewPage();
    // Outlines are drawn at the first label placed, from that slot on, and again at the start of
    // each new page.
    if (FNext == static_cast<std::size_t>(FSheet.First - 1) || slot == 0) DrawOutlines(page == 0 ? FNext : 0);
    // The column is slot % Columns and the row is slot / Columns. A step covers one label plus one
    // gap.
    const double x = FLayout.Left + static_cast<double>(slot % static_cast<std::size_t>(FLayout.Columns)) *
                                        (FLayout.LabelWidth + FLayout.GapAcross);
    const double y = FLayout.Top + static_cast<double>(slot / static_cast<std::size_t>(FLayout.Columns)) *
                                       (FLayout.LabelHeight + FLayout.GapDown);
    // The symbol and its caption are centred as one block in the label.
    const double left = x + (FLayout.LabelWidth - width) / 2, top = y + (FLayout.LabelHeight - block) / 2;
    FDocument->SetPlacement(left, top, unit, Bitmap.GetWidth(), Bitmap.GetHeight());
    PaintBarcode(*FDocument, Bitmap.GetWidth(), Bitmap.GetHeight(), Text, FOptions.Type, FOptions.Scale,
                 FOptions.Interpret, FOptions.Color);
    if (!Caption.empty())
      FDocument->CaptionText(Caption, x + FLayout.LabelWidth / 2, top + height + captionGap, captionSize,
                             FLayout.LabelWidth, vcl::clBlack);
    // FPlaced lets Finish tell whether anything was placed.
    ++FNext;
    ++FPlaced;
  }
  return {};
}

// The outlines of every label of the page, from label From on (for a test
// print on a partly used sheet, only the labels still there).
void TSheetWriter::DrawOutlines(std::size_t From) {
  // Without Outline, no label edges are drawn at all.
  if (!FSheet.Outline) return;
  const std::size_t perPage = static_cast<std::size_t>(FLayout.Columns) * static_cast<std::size_t>(FLayout.Rows);
  for (std::size_t slot = From; slot < perPage; ++slot)
    FDocument->Outline(FLayout.Left + static_cast<double>(slot % static_cast<std::size_t>(FLayout.Columns)) *
                                          (FLayout.LabelWidth + FLayout.GapAcross),
                       FLayout.Top + static_cast<double>(slot / static_cast<std::size_t>(FLayout.Columns)) *
                                         (FLayout.LabelHeight + FLayout.GapDown),
                       FLayout.LabelWidth, FLayout.LabelHeight, vcl::clSilver);
}

void TSheetWriter::Finish() {
  // Finish is meant to be called once, after the last Place. When nothing was placed, the page
  // still shows the labels left from First on.
  if (FPlaced == 0) DrawOutlines(static_cast<std::size_t>(FSheet.First - 1));   // an empty page, as asked
  FDocument->Finish();
}

TCommand AddSheetsCommand(CLI::App& Top) {
  CLI::App* cmd = Top.add_subcommand("sheets", "List the built-in label sheets with their geometry");
  SetHelp(*cmd, "usage: tolvane sheets",
            "Each layout is shown as the geometry string that --sheet also takes:\n"
            "PAGE/COLUMNSxROWS/LABEL/LEFTxTOP/ACROSSxDOWN (page size, labels across and\n"
            "down, label size, left and top margins, gaps between labels).");
  return {cmd, [] {
            // The columns have fixed widths, and the last column is the DescribeSheet string for
            // each layout.
            std::printf("%-12s %-7s %-16s %-16s %-16s %-14s %s\n", "NAME", "LABELS", "PAGE", "LABEL", "MARGINS L x T",
                        "GAPS", "GEOMETRY");
            for (const SheetLayout& s : BuiltInSheets()) {
              const std::string& u = s.Unit;
              auto pair = [&u](double A, double B) { return Number(A, u) + " x " + Number(B, u) + " " + u; };
              std::printf("%-12s %-7s %-16s %-16s %-16s %-14s %s\n", s.Name.c_str(),
                          (std::to_string(s.Columns) + " x " + std::to_string(s.Rows)).c_str(),
                          pair(s.PageWidth, s.PageHeight).c_str(), pair(s.LabelWidth, s.LabelHeight).c_str(),
                          pair(s.Left, s.Top).c_str(), pair(s.GapAcross, s.GapDown).c_str(), DescribeSheet(s).c_str());
            }
            return 0;
          }};
}

}  // namespace tolvane::cli
