// Symbols as files: their size before they are drawn, the kind of file a
// name asks for, the writing, and the names a batch or a label run makes.

#include <algorithm>
#include <memory>
#include <thread>

#include <sched.h>
#include <string>
#include <vector>

#include <vcl/OutputFiles.h>
#include <vcl/SvgCanvas.h>
#include <vcl/VectorCanvas.h>

#include "Cli.h"

namespace tolvane::cli {

std::string SymbolProblem(TBarCodeType Type, std::int32_t Scale, std::int32_t Height, const std::string& Filtered,
                          bool AsPng) {
  constexpr std::int64_t maxPixels = vcl::TBitmap::MaxPixels;
  constexpr std::int64_t maxPngSide = vcl::TBitmap::MaxPngSide;
  // Every character takes at least one module, so a text longer than the
  // widest bitmap never fits; for any shorter one the engine's 32-bit module
  // count cannot wrap (at most 22 modules a character).
  if (Filtered.size() > static_cast<std::size_t>(maxPixels))
    return "a text of " + std::to_string(Filtered.size()) + " characters is too long for any symbol";
  const std::int64_t width = std::int64_t{CalcWidth(1, Type, Filtered)} * Scale;
  const std::string size = std::to_string(width) + " x " + std::to_string(Height) + " pixels";
  const std::string symbol = Filtered.empty() ? "--scale " + std::to_string(Scale) + " and --height " +
                                                    std::to_string(Height) + " make even the quiet zones " + size
                                              : "the symbol would be " + size;
  // Each side is checked alone first, so that the product cannot overflow.
  if (width > maxPixels || Height > maxPixels || width * Height > maxPixels)
    return symbol + ", more than the " + std::to_string(maxPixels) + " pixels a bitmap can hold";
  if (AsPng && (width > maxPngSide || Height > maxPngSide))
    return symbol + ", more than the " + std::to_string(maxPngSide) + " pixels a side a PNG file can have";
  return "";
}

void CheckText(const BarcodeOptions& Options, const std::string& Text, OutputKind Kind) {
  const std::string filtered = FilterBCText(Options.Type, Text);
  if (filtered.empty()) throw UsageError{NothingToEncode(Text, Options.Type)};
  const std::string problem = SymbolProblem(Options.Type, Options.Scale, Options.Height, filtered, IsPng(Kind));
  if (!problem.empty()) throw UsageError{problem};
}

OutputKind OutputKindOf(const std::string& Output) {
  if (Output == "-") return OutputKind::StdoutPng;
  const std::string ext = vcl::LowerCase(vcl::ExtractFileExt(Output));
  if (ext == ".png") return OutputKind::Png;
  if (ext == ".bmp") return OutputKind::Bmp;
  if (ext == ".svg") return OutputKind::Svg;
  if (ext == ".pdf") return OutputKind::Pdf;
  if (ext == ".eps") return OutputKind::Eps;
  // A pipe, a device or standard output by name has no extension to go by.
  if (vcl::IsStreamOutput(Output)) return OutputKind::Png;
  throw UsageError{"output file '" + vcl::PrintableText(Output) + "' must end in .png, .bmp, .svg, .pdf or .eps"};
}

void PrepareSymbol(TPreparedSymbol& Out, const vcl::TBitmap& Bitmap, const std::string& Text, OutputKind Kind,
                   const std::string& Output) {
  Out.Width = Bitmap.GetWidth();
  Out.Height = Bitmap.GetHeight();
  Out.Text = Text;
  switch (Kind) {
    case OutputKind::StdoutPng: Out.Bytes = Bitmap.SaveToPNG(); return;
    case OutputKind::Svg: case OutputKind::Pdf: case OutputKind::Eps: return;
    case OutputKind::Png: case OutputKind::Bmp: {
      // Written by kind, not through SaveToFile's extension, so that a pipe
      // or device named without one gets PNG too.
      std::vector<std::uint8_t> bytes = Kind == OutputKind::Png ? Bitmap.SaveToPNG() : Bitmap.SaveToBMP();
      Out.File = std::make_unique<vcl::TOutputFile>(Output, vcl::TOutputFile::nStreamLater);
      if (Out.File->InPlace()) {
        Out.Bytes = std::move(bytes);
        return;
      }
      Out.File->Write(bytes.data(), bytes.size());
      Out.File->CloseFile();
      return;
    }
  }
}

void CommitSymbol(TPreparedSymbol& Symbol, const BarcodeOptions& Options, const std::string& Output, OutputKind Kind) {
  switch (Kind) {
    case OutputKind::StdoutPng:
      WriteStdout({reinterpret_cast<const char*>(Symbol.Bytes.data()), Symbol.Bytes.size()});
      return;
    case OutputKind::Svg: {
      vcl::TSvgCanvas svg(Symbol.Width, Symbol.Height);
      PaintBarcode(svg, Symbol.Width, Symbol.Height, Symbol.Text, Options.Type, Options.Scale, Options.Interpret,
                   Options.Color);
      svg.SaveToFile(Output);
      return;
    }
    case OutputKind::Pdf: case OutputKind::Eps: {
      // One pixel of the bitmap is Module / Scale points: a module is
      // exactly Module wide, and heights and text scale with it.
      const double unit = Options.ModulePoints / Options.Scale;
      vcl::TVectorCanvas doc(Output, Kind == OutputKind::Pdf ? vcl::TVectorFormat::Pdf : vcl::TVectorFormat::Eps,
                             Symbol.Width * unit, Symbol.Height * unit);
      doc.SetPlacement(0, 0, unit, Symbol.Width, Symbol.Height);
      PaintBarcode(doc, Symbol.Width, Symbol.Height, Symbol.Text, Options.Type, Options.Scale, Options.Interpret,
                   Options.Color);
      doc.Finish();
      return;
    }
    case OutputKind::Png: case OutputKind::Bmp:
      if (Symbol.File->InPlace()) Symbol.File->Write(Symbol.Bytes.data(), Symbol.Bytes.size());
      Symbol.File->Commit();
      return;
  }
}

void WriteSymbol(const vcl::TBitmap& Bitmap, const std::string& Text, const BarcodeOptions& Options,
                 const std::string& Output, OutputKind Kind) {
  TPreparedSymbol symbol;
  PrepareSymbol(symbol, Bitmap, Text, Kind, Output);
  CommitSymbol(symbol, Options, Output, Kind);
}

unsigned AvailableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
  const unsigned n = std::thread::hardware_concurrency();
  return n ? n : 1;
}

unsigned JobsOf(const BarcodeOptions& Options) {
  return Options.Jobs ? Options.Jobs : std::min(AvailableCores(), static_cast<unsigned>(MaxJobs));
}

void UseMonoText(vcl::TBitmap& Bitmap, bool Mono) {
  Bitmap.GetCanvas()->GetFont()->SetQuality(Mono ? vcl::fqNonAntialiased : vcl::fqDefault);
}

TNamePattern::TNamePattern(const std::string& Pattern, bool AllowFields) {
  for (std::size_t i = 0; i < Pattern.size();) {
    if (Pattern[i] == '#') {
      std::size_t run = 0;
      for (; i < Pattern.size() && Pattern[i] == '#'; ++i) ++run;
      FParts.push_back({TPart::Number, {}, run});
      FHasNumber = true;
    } else if (AllowFields && Pattern[i] == '{') {
      const std::size_t close = Pattern.find('}', i + 1);
      const std::string shown = "'" + vcl::PrintableText(Pattern) + "'";
      if (close == std::string::npos) throw UsageError{"the --output pattern has a '{' without its '}': " + shown};
      if (close == i + 1) throw UsageError{"the --output pattern has an empty {}: " + shown};
      FParts.push_back({TPart::Field, {}, FFieldNames.size()});
      FFieldNames.push_back(Pattern.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      if (FParts.empty() || FParts.back().Kind != TPart::Literal) FParts.push_back({TPart::Literal, {}, 0});
      FParts.back().Text += Pattern[i++];
    }
  }
}

std::string TNamePattern::Expand(std::size_t Number, const std::vector<std::string>& Values) const {
  const std::string number = std::to_string(Number);
  std::string out;
  for (const TPart& p : FParts) {
    switch (p.Kind) {
      case TPart::Literal: out += p.Text; break;
      case TPart::Number:
        if (number.size() < p.Width) out.append(p.Width - number.size(), '0');
        out += number;
        break;
      case TPart::Field: out += Values.at(p.Width); break;
    }
  }
  return out;
}

std::string SafeFileName(const std::string& Value) {
  std::string out = Value;
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '/' || c == '\\') c = '_';
  }
  for (char& c : out) {
    if (c != '.' && c != '-') break;
    c = '_';
  }
  if (out.size() > MaxSafeNameBytes) {
    // Back up over UTF-8 continuation bytes (at most three) to the start of
    // the character the cut would split.
    std::size_t cut = MaxSafeNameBytes;
    for (int k = 0; k < 3 && cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80; ++k) --cut;
    if ((static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) cut = MaxSafeNameBytes;  // not UTF-8 after all
    out.resize(cut);
  }
  if (out.empty()) out = "_";
  return out;
}

}  // namespace tolvane::cli
