// Font face lookup, the process-wide FreeType face cache, text measurement
// and rasterisation for TCanvas: antialiased for outline faces, crisp for
// the bitmap strikes of the form font.
#include "Fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

#include "vcl/SysUtils.h"

namespace vcl::fonts {
namespace {

// ---- Which file a typeface name stands for -------------------------------------

// The typeface names programs commonly ask for, mapped to the metric-compatible
// Liberation families that fonts-liberation2 installs here. Keeping this table
// ourselves makes text metrics the same on every machine, whatever its
// fontconfig configuration prefers.
constexpr const char* LiberationDir = "/usr/share/fonts/truetype/liberation2/";

// The form font, "MS Sans Serif", is a bitmap face: fonts-wine ships it as a
// file of strikes drawn for 96 pixels per inch (8, 10 and 12 points, one face
// each), outside fontconfig's directories, so it is named here by path.
// Sizes no strike is close to, and machines without the file, get the sans
// family of the table instead.
constexpr const char* FormFontFile = "/usr/share/wine/fonts/sserife.fon";

struct TFamilyAlias {
  const char* Name;        // lower case, as compared
  const char* Family;      // file name stem
  const char* StrikeFile;  // a file of bitmap strikes tried first, or null
};
constexpr TFamilyAlias FamilyAliases[] = {
    {"courier new", "LiberationMono", nullptr},  {"courier", "LiberationMono", nullptr},
    {"arial", "LiberationSans", nullptr},        {"ms sans serif", "LiberationSans", FormFontFile},
    {"helvetica", "LiberationSans", nullptr},    {"times new roman", "LiberationSerif", nullptr},
};

const TFamilyAlias* FindAlias(const std::string& Name) {
  const std::string key = LowerCase(Name);
  for (const TFamilyAlias& a : FamilyAliases)
    if (key == a.Name) return &a;
  return nullptr;
}

const char* VariantName(bool Bold, bool Italic) {
  if (Bold) return Italic ? "BoldItalic" : "Bold";
  return Italic ? "Italic" : "Regular";
}

// Styles a bitmap strike lacks and that are drawn by altering its glyphs.
constexpr std::uint8_t SynthBold = 1, SynthItalic = 2;

struct TFaceFile {
  std::string Path;
  int Index = 0;               // face within a collection file; for strikes, chosen per size
  bool Strikes = false;        // a file of bitmap faces, one per pixel size
  std::uint8_t Synthetic = 0;  // SynthBold | SynthItalic, for strikes only
};

// The outline file of our own table for Name, or an empty path when Name is
// not in it.
TFaceFile AliasFile(const std::string& Name, bool Bold, bool Italic) {
  if (const TFamilyAlias* a = FindAlias(Name))
    return {std::string(LiberationDir) + a->Family + "-" + VariantName(Bold, Italic) + ".ttf", 0, false, 0};
  return {};
}

// fontconfig's best match for the name and style in Config; it nearly always
// finds something, unless the machine has no scalable fonts at all.
TFaceFile FontconfigFile(FcConfig* Config, const std::string& Name, bool Bold, bool Italic) {
  TFaceFile result;
  if (!Config) return result;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return result;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Name.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(Config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult status = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(Config, pattern, &status)) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
      result.Path = reinterpret_cast<const char*>(file);
      if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) result.Index = index;
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return result;
}

// ---- Sizes and metrics -------------------------------------------------------------

std::int32_t CeilPixels(FT_Pos V) { return static_cast<std::int32_t>((V + 63) >> 6); }
std::int32_t RoundPixels(FT_Pos V) { return static_cast<std::int32_t>((V + 32) >> 6); }

// Ascent plus descent of Face at its current size, as FreeType scales them.
std::int32_t CellHeight(FT_Face Face) {
  return CeilPixels(Face->size->metrics.ascender) + CeilPixels(-Face->size->metrics.descender);
}

// The vertical metrics of a face already set to Em pixels. The underline sits
// where the face puts it, the strike-out line at the face's OS/2 position (or
// a third of the ascent above the baseline when it has none); both are kept
// inside the cell.
TTextMetrics ComputeMetrics(FT_Face Face, std::int32_t Em) {
  TTextMetrics m;
  m.Em = Em;
  m.Ascent = CeilPixels(Face->size->metrics.ascender);
  m.Descent = CeilPixels(-Face->size->metrics.descender);
  const FT_Fixed yScale = Face->size->metrics.y_scale;
  m.LineThickness = std::max(1, RoundPixels(FT_MulFix(Face->underline_thickness, yScale)));
  const double underlineCentre = -static_cast<double>(FT_MulFix(Face->underline_position, yScale)) / 64.0;
  const auto underlineTop = static_cast<std::int32_t>(std::lround(underlineCentre - m.LineThickness / 2.0));
  m.UnderlineTop = std::clamp(underlineTop, 0, std::max(0, m.Descent - m.LineThickness));
  std::int32_t strikeTop = -(m.Ascent / 3) - m.LineThickness;
  if (auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(Face, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF)
    strikeTop = -RoundPixels(FT_MulFix(os2->yStrikeoutPosition, yScale));
  m.StrikeOutTop = std::clamp(strikeTop, -m.Ascent, std::max(-m.Ascent, m.Descent - m.LineThickness));
  return m;
}

// A bitmap strike carries no underline position: the line goes one row below
// the glyphs' bodies when the descent leaves room, so that it does not touch
// them.
TTextMetrics StrikeMetrics(FT_Face Face, std::int32_t Em) {
  TTextMetrics m = ComputeMetrics(Face, Em);
  m.UnderlineTop = std::clamp(1, 0, std::max(0, m.Descent - m.LineThickness));
  return m;
}

// One bitmap face of a strike file: its face index, pixels per em and cell
// height (ascent plus descent).
struct TStrike {
  int Index = 0;
  std::int32_t Em = 0;
  std::int32_t Cell = 0;
};

// The strike that serves a TFont Height, or null when none is close enough
// and an outline face should draw the size instead. A negative Height asks
// for an em: the nearest strike's (the smaller on a tie). A positive one asks
// for a cell: the largest strike whose cell fits, else the smallest. Close
// enough is within an eighth of the size asked for, so that 8 points (11
// pixels) and its neighbours use the 8-point strike, but 24 points is not
// drawn 12 points high.
const TStrike* PickStrike(const std::vector<TStrike>& Strikes, std::int32_t Height) {
  if (Strikes.empty() || Height == 0) return nullptr;
  const TStrike* best = nullptr;
  std::int64_t asked = 0, got = 0;
  if (Height < 0) {
    asked = -std::int64_t{Height};
    for (const TStrike& s : Strikes) {
      const std::int64_t d = std::abs(s.Em - asked), bestD = best ? std::abs(best->Em - asked) : 0;
      if (!best || d < bestD || (d == bestD && s.Em < best->Em)) best = &s;
    }
    got = best->Em;
  } else {
    asked = Height;
    for (const TStrike& s : Strikes) {
      const bool fits = s.Cell <= Height, bestFits = best && best->Cell <= Height;
      if (!best || (fits && (!bestFits || s.Cell > best->Cell)) || (!fits && !bestFits && s.Cell < best->Cell))
        best = &s;
    }
    got = best->Cell;
  }
  return std::abs(got - asked) * 8 <= asked ? best : nullptr;
}

// One run of a rasterised glyph, relative to the pen on the baseline (raster
// coordinates: Y counts up from the baseline).
struct TGlyphSpan {
  std::int32_t X, Y, Length;
  std::uint8_t Coverage;
};
using TGlyphSpans = std::vector<TGlyphSpan>;

// A rasterised glyph as a block of coverage bytes: row 0 is the row Top
// (negative: above the baseline) and column 0 the column Left, both relative
// to the pen on the baseline.
struct TGlyphMask {
  std::int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  std::vector<std::uint8_t> Coverage;  // Width x Height
};

// Glyphs of faces up to this em are rasterised once and drawn from their
// cached masks; larger ones are rasterised each time, clipped to what shows.
constexpr std::int32_t MaxCachedGlyphEm = 128;

// A face opened for one file at one pixel size, with the advances of the 256
// characters filled in as they are first asked for.
struct TSizedFace {
  FT_Face Face = nullptr;
  std::string Path;                        // the file and face index it was loaded from
  int Index = 0;
  bool Strike = false;                     // a bitmap face: glyphs are bitmaps, not outlines
  std::uint8_t Synthetic = 0;              // styles drawn by altering a strike's glyphs
  TTextMetrics Metrics;
  std::array<std::int32_t, 256> Advances;  // -1 until measured
  std::array<std::unique_ptr<TGlyphMask>, 256> Glyphs;  // rasterised on first use
  std::array<std::unique_ptr<TGlyphMask>, 256> MonoGlyphs;  // the same, crisp
  std::uint64_t LastUse = 0;               // for evicting the least recently used
};

// What the threads share: fontconfig, asked only for names our own table
// lacks, and the form font's file as tests may point it elsewhere. A
// configuration of our own rather than fontconfig's process-wide default:
// the host program may change or finalise that one, and ours is freed at
// exit instead of lingering.
class TSharedFonts {
public:
  ~TSharedFonts() {
    if (FConfig) FcConfigDestroy(FConfig);
  }
  TFaceFile Match(const std::string& Name, bool Bold, bool Italic) {
    std::lock_guard lock(FLock);
    if (!FConfig) FConfig = FcInitLoadConfigAndFonts();
    return FontconfigFile(FConfig, Name, Bold, Italic);
  }
  // The strike file override and its generation, which tells each thread's
  // cache to forget what it resolved under an earlier one.
  void Override(const char* Path) {
    std::lock_guard lock(FLock);
    FOverride = Path ? std::optional<std::string>(Path) : std::nullopt;
    ++FGeneration;
  }
  std::optional<std::string> StrikeOverride() {
    std::lock_guard lock(FLock);
    return FOverride;
  }
  unsigned Generation() const { return FGeneration.load(std::memory_order_acquire); }

private:
  std::mutex FLock;
  FcConfig* FConfig = nullptr;
  std::optional<std::string> FOverride;
  std::atomic<unsigned> FGeneration{0};
};

TSharedFonts& Shared() {
  static TSharedFonts shared;
  return shared;
}

// Everything FreeType-related. FreeType faces must not be used by two
// threads at once, so every thread has a cache of its own (its own library,
// faces and glyphs): threads drawing text never wait for each other.
class TFontCache {
public:
  TFontCache() = default;
  TFontCache(const TFontCache&) = delete;
  TFontCache& operator=(const TFontCache&) = delete;
  ~TFontCache() {
    for (auto& entry : FFaces) FT_Done_Face(entry.second->Face);
    if (FLibrary) FT_Done_FreeType(FLibrary);
  }

  // The face for Request at its size. EOutOfResources when no candidate
  // file loads.
  TSizedFace& Face(const TFontSpec& Request) {
    if (const unsigned generation = Shared().Generation(); generation != FGeneration) {
      FGeneration = generation;
      FStrikeFileOverride = Shared().StrikeOverride();
      FFiles.clear();
      FLast = nullptr;
    }
    // Drawing asks for the same font many times in a row (a symbol's text
    // measures and draws several strings): the last answer is kept, so the
    // common case costs one comparison and allocates nothing.
    if (FLast && Request.Height == FLastSpec.Height && Request.Bold == FLastSpec.Bold &&
        Request.Italic == FLastSpec.Italic && Request.Name == FLastSpec.Name) {
      FLast->LastUse = ++FClock;
      return *FLast;
    }
    TSizedFace& face = Lookup(Request);
    FLast = &face;
    FLastSpec = Request;
    return face;
  }

  FT_Library Library() {
    if (!FLibrary && FT_Init_FreeType(&FLibrary) != 0) FLibrary = nullptr;
    return FLibrary;
  }

private:
  TSizedFace& Lookup(const TFontSpec& Request) {
    TFaceFile file = Resolve(Request, true);
    std::int32_t em = 0;
    if (file.Strikes) {
      if (const TStrike* strike = PickStrike(Strikes(file.Path), Request.Height)) {
        file.Index = strike->Index;
        em = strike->Em;
      } else {
        file = Resolve(Request, false);
      }
    }
    if (!file.Strikes) em = EmFor(file, Request.Height);
    if (em <= 0) throw Failure(Request);
    const auto key = std::make_tuple(file.Path, file.Index, em, file.Synthetic);
    auto it = FFaces.find(key);
    if (it == FFaces.end()) {
      FT_Face face = file.Strikes ? OpenStrike(file.Path, file.Index) : Open(file, em);
      if (!face) throw Failure(Request);
      auto entry = std::make_unique<TSizedFace>();
      entry->Face = face;
      entry->Path = file.Path;
      entry->Index = file.Index;
      entry->Strike = file.Strikes;
      entry->Synthetic = file.Synthetic;
      entry->Metrics = file.Strikes ? StrikeMetrics(face, em) : ComputeMetrics(face, em);
      entry->Advances.fill(-1);
      EvictIfFull();
      it = FFaces.emplace(key, std::move(entry)).first;
    }
    it->second->LastUse = ++FClock;
    return *it->second;
  }

  static constexpr std::size_t MaxFaces = 16;

  static EOutOfResources Failure(const TFontSpec& Request) {
    return EOutOfResources("Cannot load the font '" + Request.Name + "'");
  }

  // A scalable face of File at Em pixels, or null.
  FT_Face Open(const TFaceFile& File, std::int32_t Em) {
    FT_Library library = Library();
    FT_Face face = nullptr;
    if (!library || File.Path.empty() || FT_New_Face(library, File.Path.c_str(), File.Index, &face) != 0)
      return nullptr;
    if (!FT_IS_SCALABLE(face) || FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(Em)) != 0) {
      FT_Done_Face(face);
      return nullptr;
    }
    return face;
  }

  // Face Index of a strike file at its one size, or null. Strike files of
  // the Western code page have a charmap without an encoding whose codes are
  // the bytes themselves, which is how our 8-bit text indexes it.
  FT_Face OpenStrike(const std::string& Path, int Index) {
    FT_Library library = Library();
    FT_Face face = nullptr;
    if (!library || Path.empty() || FT_New_Face(library, Path.c_str(), Index, &face) != 0) return nullptr;
    const bool charmap = FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0 ||
                         (face->num_charmaps > 0 && FT_Set_Charmap(face, face->charmaps[0]) == 0);
    if (FT_IS_SCALABLE(face) || face->num_fixed_sizes < 1 || !charmap || FT_Select_Size(face, 0) != 0) {
      FT_Done_Face(face);
      return nullptr;
    }
    return face;
  }

  // The strikes of a file, read once; empty when it has none (or is missing).
  const std::vector<TStrike>& Strikes(const std::string& Path) {
    if (auto it = FStrikes.find(Path); it != FStrikes.end()) return it->second;
    std::vector<TStrike> strikes;
    FT_Face all = nullptr;
    FT_Library library = Library();
    if (library && FT_New_Face(library, Path.c_str(), -1, &all) == 0) {
      const FT_Long count = all->num_faces;
      FT_Done_Face(all);
      for (FT_Long i = 0; i < count && i < 64; ++i)
        if (FT_Face face = OpenStrike(Path, static_cast<int>(i))) {
          strikes.push_back({static_cast<int>(i), RoundPixels(face->available_sizes[0].y_ppem), CellHeight(face)});
          FT_Done_Face(face);
        }
    }
    return FStrikes.emplace(Path, std::move(strikes)).first->second;
  }

  // The file of the strike table entry for Name when it has strikes, with
  // the styles the strikes lack to be drawn by altering them; an empty path
  // otherwise.
  TFaceFile StrikeFile(const TFontSpec& Request) {
    const TFamilyAlias* alias = FindAlias(Request.Name);
    if (!alias || !alias->StrikeFile) return {};
    const std::string path = FStrikeFileOverride ? *FStrikeFileOverride : alias->StrikeFile;
    const std::vector<TStrike>& strikes = Strikes(path);
    if (strikes.empty()) return {};
    FT_Face face = OpenStrike(path, strikes[0].Index);
    if (!face) return {};
    std::uint8_t synthetic = 0;
    if (Request.Bold && !(face->style_flags & FT_STYLE_FLAG_BOLD)) synthetic |= SynthBold;
    if (Request.Italic && !(face->style_flags & FT_STYLE_FLAG_ITALIC)) synthetic |= SynthItalic;
    FT_Done_Face(face);
    return {path, strikes[0].Index, true, synthetic};
  }

  // The first loadable file among our own table's strike file (unless
  // AllowStrikes is false), its outline file and fontconfig's match,
  // remembered per name and style.
  const TFaceFile& Resolve(const TFontSpec& Request, bool AllowStrikes) {
    const auto key = std::make_tuple(LowerCase(Request.Name), Request.Bold, Request.Italic, AllowStrikes);
    if (auto it = FFiles.find(key); it != FFiles.end()) return it->second;
    if (AllowStrikes)
      if (TFaceFile strikes = StrikeFile(Request); !strikes.Path.empty())
        return FFiles.emplace(key, std::move(strikes)).first->second;
    // fontconfig is asked only when our own table has no loadable file.
    for (int source = 0; source < 2; ++source) {
      const TFaceFile candidate = source == 0 ? AliasFile(Request.Name, Request.Bold, Request.Italic)
                                              : Shared().Match(Request.Name, Request.Bold, Request.Italic);
      if (FT_Face probe = Open(candidate, 16)) {
        FT_Done_Face(probe);
        return FFiles.emplace(key, candidate).first->second;
      }
    }
    throw Failure(Request);
  }

  // Pixels per em for a TFont Height: -Height for a negative one; for a
  // positive one the largest em whose ascent plus descent is at most Height
  // (at least 1). Height 0 asks for no particular size and gets the smallest,
  // 1 pixel, like a Size of 0. 0 when the file cannot be opened.
  std::int32_t EmFor(const TFaceFile& File, std::int32_t Height) {
    if (Height < 0) return static_cast<std::int32_t>(std::min<std::int64_t>(-std::int64_t{Height}, MaxEmPixels));
    if (Height == 0) return 1;
    const auto key = std::make_tuple(File.Path, File.Index, Height);
    if (auto it = FCellEms.find(key); it != FCellEms.end()) return it->second;
    FT_Face face = Open(File, 16);
    if (!face) return 0;
    auto cellAt = [face](std::int32_t em) {
      return FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em)) == 0 ? CellHeight(face) : 0;
    };
    // Start from the unrounded design proportion, then step to the exact em.
    const std::int64_t designCell = std::int64_t{face->ascender} - face->descender;
    std::int64_t guess = designCell > 0 ? std::int64_t{Height} * face->units_per_EM / designCell : Height;
    auto em = static_cast<std::int32_t>(std::clamp<std::int64_t>(guess, 1, MaxEmPixels));
    while (em > 1 && cellAt(em) > Height) --em;
    while (em < MaxEmPixels && cellAt(em + 1) <= Height) ++em;
    FT_Done_Face(face);
    FCellEms.emplace(key, em);
    return em;
  }

  void EvictIfFull() {
    if (FFaces.size() < MaxFaces) return;
    auto oldest = std::min_element(FFaces.begin(), FFaces.end(), [](const auto& a, const auto& b) {
      return a.second->LastUse < b.second->LastUse;
    });
    if (oldest->second.get() == FLast) FLast = nullptr;
    FT_Done_Face(oldest->second->Face);
    FFaces.erase(oldest);
  }

private:
  FT_Library FLibrary = nullptr;
  unsigned FGeneration = 0;
  std::optional<std::string> FStrikeFileOverride;
  TSizedFace* FLast = nullptr;  // the face of FLastSpec, while it is cached
  TFontSpec FLastSpec;
  std::uint64_t FClock = 0;
  std::map<std::tuple<std::string, bool, bool, bool>, TFaceFile> FFiles;  // name, bold, italic, strikes allowed
  std::map<std::string, std::vector<TStrike>> FStrikes;                   // strike file -> its strikes
  std::map<std::tuple<std::string, int, std::int32_t, std::uint8_t>, std::unique_ptr<TSizedFace>>
      FFaces;  // file, index, em, synthetic styles
  std::map<std::tuple<std::string, int, std::int32_t>, std::int32_t> FCellEms;  // file, index, cell height
};

TFontCache& Cache() {
  thread_local TFontCache cache;
  return cache;
}

// The advance of character C in whole pixels (the hinted advance, rounded).
// A strike's emboldened glyphs are a pixel wider, and so is their advance.
std::int32_t Advance(TSizedFace& F, unsigned char C) {
  std::int32_t& advance = F.Advances[C];
  if (advance < 0) {
    advance = 0;
    const FT_UInt glyph = FT_Get_Char_Index(F.Face, C);
    if (FT_Load_Glyph(F.Face, glyph, F.Strike ? FT_LOAD_DEFAULT : FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0)
      advance = std::max(0, RoundPixels(F.Face->glyph->advance.x) + ((F.Synthetic & SynthBold) ? 1 : 0));
  }
  return advance;
}

// ---- Rasterising -----------------------------------------------------------------

// Passed through FreeType to SpanCallback: maps raster coordinates (origin at
// the pen on the baseline, y up) to surface coordinates (y down).
struct TSpanTarget {
  std::int64_t PenX, Baseline;
  TBox Clip;
  TSpanSink Sink;
  void* Context;
  bool Mono;
};

void SpanCallback(int Y, int Count, const FT_Span* Spans, void* User) {
  const auto& t = *static_cast<const TSpanTarget*>(User);
  // Raster row Y covers the pixel row just above height Y over the baseline.
  const std::int64_t row = t.Baseline - 1 - Y;
  if (row < t.Clip.Top || row >= t.Clip.Bottom) return;
  for (int i = 0; i < Count; ++i) {
    const std::int64_t x0 = std::max(t.PenX + Spans[i].x, t.Clip.Left);
    const std::int64_t x1 = std::min(t.PenX + Spans[i].x + Spans[i].len, t.Clip.Right);
    std::uint8_t coverage = Spans[i].coverage;
    if (t.Mono) coverage = coverage >= 128 ? 255 : 0;
    if (x0 < x1 && coverage) t.Sink(t.Context, x0, row, static_cast<std::int32_t>(x1 - x0), coverage);
  }
}

std::int64_t FloorPixels(FT_Pos V) { return V >> 6; }

// Rasterises the glyph loaded in Face's slot with the pen at PenX. Only the
// part inside Clip is rasterised (FreeType's clip box, in raster coordinates
// relative to the pen, which also keeps them within FreeType's 16-bit span
// range), so a huge glyph far off the surface costs nothing.
void RenderGlyph(FT_Library Library, FT_Face Face, std::int64_t PenX, std::int64_t Baseline, const TBox& Clip,
                 bool Mono, TSpanSink Sink, void* Context) {
  FT_Outline& outline = Face->glyph->outline;
  FT_BBox box;
  FT_Outline_Get_CBox(&outline, &box);
  const std::int64_t left = std::max({FloorPixels(box.xMin), Clip.Left - PenX, std::int64_t{-32768}});
  const std::int64_t right = std::min({FloorPixels(box.xMax + 63), Clip.Right - PenX, std::int64_t{32767}});
  const std::int64_t bottom = std::max({FloorPixels(box.yMin), Baseline - Clip.Bottom, std::int64_t{-32768}});
  const std::int64_t top = std::min({FloorPixels(box.yMax + 63), Baseline - Clip.Top, std::int64_t{32767}});
  if (left >= right || bottom >= top) return;

  TSpanTarget target{PenX, Baseline, Clip, Sink, Context, Mono};
  FT_Raster_Params params{};
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
  params.gray_spans = &SpanCallback;
  params.user = &target;
  params.clip_box = {static_cast<FT_Pos>(left), static_cast<FT_Pos>(bottom), static_cast<FT_Pos>(right),
                     static_cast<FT_Pos>(top)};
  FT_Outline_Render(Library, &outline, &params);
}

void CollectSpans(int Y, int Count, const FT_Span* Spans, void* User) {
  auto& out = *static_cast<TGlyphSpans*>(User);
  for (int i = 0; i < Count; ++i)
    if (Spans[i].coverage) out.push_back({Spans[i].x, Y, Spans[i].len, Spans[i].coverage});
}

// How far right the row Row (pixel rows from the baseline row, negative
// above it) of a synthetic italic leans: a pixel per four rows, counted from
// the bottom of the cell.
std::int32_t ItalicShift(std::int32_t Row, std::int32_t Descent) {
  return std::max(0, Descent - 1 - Row) / 4;
}

// The glyph of a bitmap strike as a coverage mask trimmed to its ink: set
// bits become 255, clear ones 0 (grey bitmaps keep their levels). Synthetic
// bold draws every row again a pixel to the right; synthetic italic shifts
// the upper rows right.
void StrikeGlyph(TSizedFace& F, unsigned char C, TGlyphMask& M) {
  if (FT_Load_Glyph(F.Face, FT_Get_Char_Index(F.Face, C), FT_LOAD_DEFAULT) != 0) return;
  FT_GlyphSlot slot = F.Face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_BITMAP) return;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_MONO && bm.pixel_mode != FT_PIXEL_MODE_GRAY) return;
  const auto rows = static_cast<std::int32_t>(bm.rows), cols = static_cast<std::int32_t>(bm.width);
  if (rows <= 0 || cols <= 0) return;
  auto at = [&](std::int32_t r, std::int32_t c) -> std::uint8_t {
    const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch;
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) return row[c];
    return (row[c >> 3] >> (7 - (c & 7))) & 1 ? 255 : 0;
  };
  const bool bold = F.Synthetic & SynthBold, italic = F.Synthetic & SynthItalic;
  const std::int32_t top = -slot->bitmap_top;  // first row, from the baseline row
  const std::int32_t maxShift = italic ? ItalicShift(top, F.Metrics.Descent) : 0;
  const std::int32_t width = cols + (bold ? 1 : 0) + maxShift;
  std::vector<std::uint8_t> full(static_cast<std::size_t>(rows) * static_cast<std::size_t>(width), 0);
  for (std::int32_t r = 0; r < rows; ++r) {
    const std::int32_t shift = italic ? ItalicShift(top + r, F.Metrics.Descent) : 0;
    std::uint8_t* out = full.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
    for (std::int32_t c = 0; c < cols; ++c) {
      const std::uint8_t v = at(r, c);
      out[c + shift] = std::max(out[c + shift], v);
      if (bold) out[c + shift + 1] = std::max(out[c + shift + 1], v);
    }
  }
  // Trim to the rows and columns that have ink.
  std::int32_t r0 = rows, r1 = -1, c0 = width, c1 = -1;
  for (std::int32_t r = 0; r < rows; ++r)
    for (std::int32_t c = 0; c < width; ++c)
      if (full[static_cast<std::size_t>(r) * static_cast<std::size_t>(width) + static_cast<std::size_t>(c)]) {
        r0 = std::min(r0, r), r1 = std::max(r1, r), c0 = std::min(c0, c), c1 = std::max(c1, c);
      }
  if (r1 < 0) return;
  M.Left = slot->bitmap_left + c0;
  M.Top = top + r0;
  M.Width = c1 - c0 + 1;
  M.Height = r1 - r0 + 1;
  M.Coverage.resize(static_cast<std::size_t>(M.Width) * static_cast<std::size_t>(M.Height));
  for (std::int32_t r = 0; r < M.Height; ++r)
    std::copy_n(full.data() + static_cast<std::size_t>(r0 + r) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(c0),
                M.Width, M.Coverage.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(M.Width));
}

// The glyph of C rendered by FreeType's monochrome rasteriser (hinted for
// it), as a mask of 0 and 255.
void MonoGlyph(TSizedFace& F, unsigned char C, TGlyphMask& M) {
  if (FT_Load_Glyph(F.Face, FT_Get_Char_Index(F.Face, C), FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0 ||
      F.Face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || FT_Render_Glyph(F.Face->glyph, FT_RENDER_MODE_MONO) != 0)
    return;
  const FT_Bitmap& bm = F.Face->glyph->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_MONO || bm.rows == 0 || bm.width == 0) return;
  M.Left = F.Face->glyph->bitmap_left;
  M.Top = -F.Face->glyph->bitmap_top;
  M.Width = static_cast<std::int32_t>(bm.width);
  M.Height = static_cast<std::int32_t>(bm.rows);
  M.Coverage.assign(static_cast<std::size_t>(M.Width) * static_cast<std::size_t>(M.Height), 0);
  for (std::int32_t r = 0; r < M.Height; ++r) {
    const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch;
    for (std::int32_t c = 0; c < M.Width; ++c)
      if ((row[c >> 3] >> (7 - (c & 7))) & 1)
        M.Coverage[static_cast<std::size_t>(r) * static_cast<std::size_t>(M.Width) + static_cast<std::size_t>(c)] = 255;
  }
}

// The mask of character C of a small face, rasterised on first use. A
// strike's glyphs are crisp already and serve both kinds of text.
const TGlyphMask& CachedGlyph(FT_Library Library, TSizedFace& F, unsigned char C, bool Mono) {
  std::unique_ptr<TGlyphMask>& slot = Mono && !F.Strike ? F.MonoGlyphs[C] : F.Glyphs[C];
  if (slot) return *slot;
  slot = std::make_unique<TGlyphMask>();
  if (F.Strike) {
    StrikeGlyph(F, C, *slot);
    return *slot;
  }
  if (Mono) {
    MonoGlyph(F, C, *slot);
    return *slot;
  }
  TGlyphSpans spans;
  if (FT_Load_Glyph(F.Face, FT_Get_Char_Index(F.Face, C), FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0 &&
      F.Face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_Raster_Params params{};
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT;
    params.gray_spans = &CollectSpans;
    params.user = &spans;
    FT_Outline_Render(Library, &F.Face->glyph->outline, &params);
  }
  if (spans.empty()) return *slot;
  std::int32_t left = spans[0].X, right = left, bottom = spans[0].Y, top = bottom;
  for (const TGlyphSpan& sp : spans) {
    left = std::min(left, sp.X);
    right = std::max(right, sp.X + sp.Length);
    bottom = std::min(bottom, sp.Y);
    top = std::max(top, sp.Y);
  }
  TGlyphMask& m = *slot;
  m.Left = left;
  m.Top = -1 - top;  // raster row Y is the pixel row just above height Y over the baseline
  m.Width = right - left;
  m.Height = top - bottom + 1;
  m.Coverage.assign(static_cast<std::size_t>(m.Width) * static_cast<std::size_t>(m.Height), 0);
  for (const TGlyphSpan& sp : spans)
    std::fill_n(m.Coverage.data() + static_cast<std::size_t>(top - sp.Y) * static_cast<std::size_t>(m.Width) +
                    static_cast<std::size_t>(sp.X - left),
                sp.Length, sp.Coverage);
  return m;
}

// Hands the part of a cached mask inside Clip, with the pen at PenX, to Sink.
void DrawMask(const TGlyphMask& M, std::int64_t PenX, std::int64_t Baseline, const TBox& Clip, TMaskSink Sink,
              void* Context) {
  if (M.Coverage.empty()) return;
  const std::int64_t x0 = std::max(PenX + M.Left, Clip.Left), x1 = std::min(PenX + M.Left + M.Width, Clip.Right);
  const std::int64_t y0 = std::max(Baseline + M.Top, Clip.Top), y1 = std::min(Baseline + M.Top + M.Height, Clip.Bottom);
  if (x0 >= x1 || y0 >= y1) return;
  const std::uint8_t* first = M.Coverage.data() + static_cast<std::size_t>(y0 - (Baseline + M.Top)) * static_cast<std::size_t>(M.Width) +
                              static_cast<std::size_t>(x0 - (PenX + M.Left));
  Sink(Context, x0, y0, static_cast<std::int32_t>(x1 - x0), static_cast<std::int32_t>(y1 - y0), first, M.Width);
}

}  // namespace

TTextMetrics GetMetrics(const TFontSpec& Request) {
  TFontCache& cache = Cache();
  return cache.Face(Request).Metrics;
}

TFaceLocation FaceLocation(const TFontSpec& Request) {
  TFontCache& cache = Cache();
  const TSizedFace& face = cache.Face(Request);
  return {face.Path, face.Index, face.Strike};
}

std::string FamilyName(const TFontSpec& Request) {
  TFontCache& cache = Cache();
  const char* family = cache.Face(Request).Face->family_name;
  return family ? family : Request.Name;
}

std::int64_t MeasureText(const TFontSpec& Request, const std::string& Text) {
  TFontCache& cache = Cache();
  TSizedFace& face = cache.Face(Request);
  std::int64_t width = 0;
  for (char c : Text) width += Advance(face, static_cast<unsigned char>(c));
  return width;
}

void RenderText(const TFontSpec& Request, const std::string& Text, std::int64_t X, std::int64_t Baseline,
                const TBox& Clip, TSpanSink Sink, TMaskSink MaskSink, void* Context) {
  TFontCache& cache = Cache();
  TSizedFace& face = cache.Face(Request);
  FT_Library library = cache.Library();
  const std::int64_t margin = face.Metrics.Em;
  std::int64_t pen = X;
  for (char ch : Text) {
    const auto c = static_cast<unsigned char>(ch);
    const std::int32_t advance = Advance(face, c);
    // A glyph may overhang its advance (italics, accents), but not by an em:
    // glyphs further outside the clip are not even loaded.
    if (pen - margin >= Clip.Right) break;
    const bool visible = pen + advance + margin > Clip.Left;
    // Strikes are small and have no outlines: they always draw from masks.
    if (visible && (face.Strike || face.Metrics.Em <= MaxCachedGlyphEm)) {
      DrawMask(CachedGlyph(library, face, c, Request.Mono), pen, Baseline, Clip, MaskSink, Context);
      pen += advance;
      continue;
    }
    const FT_UInt glyph = FT_Get_Char_Index(face.Face, c);
    if (visible && FT_Load_Glyph(face.Face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0 &&
        face.Face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
      RenderGlyph(library, face.Face, pen, Baseline, Clip, Request.Mono, Sink, Context);
    pen += advance;
  }
}

// Not in Fonts.h: only the tests of the form font's fallback call it.
void OverrideFormFontFileForTesting(const char* Path) { Shared().Override(Path); }

}  // namespace vcl::fonts
