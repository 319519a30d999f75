// Colours, brushes, pens, fonts, canvases and bitmaps.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes.h"

namespace vcl {

// 0x00BBGGRR: 0 is black, 0x00FFFFFF white. Negative values are reserved for
// system colours (clBtnFace and friends), which a canvas resolves to RGB.
using TColor = std::int32_t;

constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF;
constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
constexpr TColor clBtnFace = clSystemColor | 15, clWindowText = clSystemColor | 8,
                 clWindow = clSystemColor | 5, clBtnShadow = clSystemColor | 16,
                 clBtnHighlight = clSystemColor | 20, clHighlight = clSystemColor | 13,
                 clHighlightText = clSystemColor | 14;
constexpr TColor clNone = 0x1FFFFFFF;

// The RGB value a colour stands for (system colours resolved to fixed values).
TColor ColorToRGB(TColor Color);
// "clWhite" for a named colour, otherwise "$00BBGGRR"; and back (EConvertError).
std::string ColorToString(TColor Color);
TColor StringToColor(const std::string& S);
bool IdentToColor(const std::string& Ident, TColor& Color);

constexpr std::uint8_t GetRValue(TColor c) { return static_cast<std::uint8_t>(c & 0xFF); }
constexpr std::uint8_t GetGValue(TColor c) { return static_cast<std::uint8_t>((c >> 8) & 0xFF); }
constexpr std::uint8_t GetBValue(TColor c) { return static_cast<std::uint8_t>((c >> 16) & 0xFF); }
constexpr TColor RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<TColor>(r | (g << 8) | (b << 16));
}

struct TPoint { std::int32_t X = 0, Y = 0; };
struct TRect {
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TRect&) const = default;
};
constexpr TRect Rect(std::int32_t L, std::int32_t T, std::int32_t R, std::int32_t B) { return {L, T, R, B}; }

// Base of brush, pen and font: a persistent object that reports changes.
class TGraphicsObject : public TPersistent {
  TVCL_CLASS(TGraphicsObject, TPersistent)
  std::function<void(TObject*)> OnChange;
protected:
  void Changed();
};

enum TBrushStyle : std::uint8_t { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal,
                                  bsBDiagonal, bsCross, bsDiagCross };
extern const TEnumInfo BrushStyleInfo;

class TBrush : public TGraphicsObject {
  TVCL_CLASS(TBrush, TGraphicsObject)
  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value);
  TBrushStyle GetStyle() const { return FStyle; }
  void SetStyle(TBrushStyle Value);
  void Assign(const TPersistent* Source) override;
private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
};

enum TPenStyle : std::uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
extern const TEnumInfo PenStyleInfo;

// Black, one pixel wide, solid by default.
class TPen : public TGraphicsObject {
  TVCL_CLASS(TPen, TGraphicsObject)
  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value);
  std::int32_t GetWidth() const { return FWidth; }
  void SetWidth(std::int32_t Value);
  TPenStyle GetStyle() const { return FStyle; }
  void SetStyle(TPenStyle Value);
  void Assign(const TPersistent* Source) override;
private:
  TColor FColor = clBlack;
  std::int32_t FWidth = 1;
  TPenStyle FStyle = psSolid;
};

enum TFontStyle : std::uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
extern const TEnumInfo FontStyleInfo;
using TFontCharset = std::uint8_t;
// The character sets a font can ask for, by their customary numbers. Text is
// drawn as 8-bit Latin-1 whatever the character set says; stored forms and
// editors show the names.
constexpr TFontCharset ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, MAC_CHARSET = 77,
                       SHIFTJIS_CHARSET = 128, HANGEUL_CHARSET = 129, JOHAB_CHARSET = 130, GB2312_CHARSET = 134,
                       CHINESEBIG5_CHARSET = 136, GREEK_CHARSET = 161, TURKISH_CHARSET = 162,
                       VIETNAMESE_CHARSET = 163, HEBREW_CHARSET = 177, ARABIC_CHARSET = 178,
                       BALTIC_CHARSET = 186, RUSSIAN_CHARSET = 204, THAI_CHARSET = 222,
                       EASTEUROPE_CHARSET = 238, OEM_CHARSET = 255;
extern const TIdentMap CharsetIdents;

// How glyphs are rasterised: antialiased (fqDefault, fqAntialiased), or
// crisp, every pixel the text colour or untouched (fqNonAntialiased), which
// keeps a two-colour picture two-coloured for 1-bit output.
enum TFontQuality : std::uint8_t { fqDefault, fqNonAntialiased, fqAntialiased };

// Size is in points at 96 pixels per inch; Height is the same size in pixels,
// negative for the em height (Size 8 is Height -11), positive for the cell
// height (ascent plus descent).
class TFont : public TGraphicsObject {
  TVCL_CLASS(TFont, TGraphicsObject)
  static constexpr int PixelsPerInch = 96;
  TFont();
  const std::string& GetName() const { return FName; }
  void SetName(const std::string& Value);
  std::int32_t GetSize() const;
  void SetSize(std::int32_t Value);
  std::int32_t GetHeight() const { return FHeight; }
  void SetHeight(std::int32_t Value);
  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value);
  TFontStyles GetStyle() const { return FStyle; }
  void SetStyle(TFontStyles Value);
  TFontCharset GetCharset() const { return FCharset; }
  void SetCharset(TFontCharset Value);
  TFontQuality GetQuality() const { return FQuality; }
  void SetQuality(TFontQuality Value);
  void Assign(const TPersistent* Source) override;
private:
  std::string FName;
  std::int32_t FHeight;
  TColor FColor = clWindowText;
  TFontStyles FStyle;
  TFontCharset FCharset = DEFAULT_CHARSET;
  TFontQuality FQuality = fqDefault;
};

// What a canvas draws into: 32-bit pixels, each a TColor (0x00BBGGRR).
struct TPixelSurface {
  std::uint32_t* Pixels = nullptr;
  std::int32_t Width = 0, Height = 0;
  std::int32_t Stride = 0;  // pixels per row
};

// Drawing operations on a pixel surface. Every operation clips to the
// surface (and to ClipRect): no coordinate, size or font can make it write
// outside the pixels. The operations are virtual so that a test can record
// what the barcode engine asks of its surface.
class TCanvas : public TPersistent {
  TVCL_CLASS(TCanvas, TPersistent)
  TCanvas();
  ~TCanvas() override;

  TBrush* GetBrush() const { return FBrush.get(); }
  TPen* GetPen() const { return FPen.get(); }
  TFont* GetFont() const { return FFont.get(); }

  // Columns X1..X2-1 and rows Y1..Y2-1 (corners in either order): the
  // interior in the brush colour when the brush is solid, the outline in the
  // pen colour unless the pen is psClear.
  virtual void Rectangle(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2);
  // Fills Left..Right-1 x Top..Bottom-1 with the brush, no outline.
  virtual void FillRect(const TRect& R);
  // Draws Text with the top-left corner of its cell at (X, Y); the cell is
  // TextWidth x TextHeight and is first painted in the brush colour when the
  // brush is solid. Text is 8-bit: byte c is the character U+00c.
  virtual void TextOut(std::int32_t X, std::int32_t Y, const std::string& Text);
  // Sum of the advances of the characters.
  virtual std::int32_t TextWidth(const std::string& Text);
  // The face's ascent plus descent at the font's size.
  virtual std::int32_t TextHeight(const std::string& Text);

  TColor GetPixel(std::int32_t X, std::int32_t Y) const;  // clNone outside
  void SetPixel(std::int32_t X, std::int32_t Y, TColor Color);

  // Drawing offset and clip in surface coordinates (controls draw on their
  // form's surface this way). The clip is intersected with the surface.
  void SetOrigin(TPoint Origin) { FOrigin = Origin; }
  TPoint GetOrigin() const { return FOrigin; }
  void SetClipRect(const TRect& R) { FClip = R; FHasClip = true; }
  void ClearClipRect() { FHasClip = false; }

  // Between BeginBars and the matching EndBars, solid rectangles of one
  // colour over the same rows (a symbol's bars, one rectangle a module) are
  // collected and painted together, row by row, when anything else is drawn
  // or read through the canvas or its bitmap, or at EndBars. Every pixel
  // comes out as drawing them one by one would make it. Meanwhile nothing
  // may touch the surface's pixels except through this canvas and its
  // bitmap (another canvas on the same pixels, say). Calls nest; TBarBatch
  // pairs them. Canvases that draw no pixels ignore both.
  void BeginBars();
  void EndBars();

protected:
  // The surface to draw on now; an empty surface makes every operation a no-op.
  virtual TPixelSurface Surface() const = 0;

private:
  friend class TBitmap;   // paints collected bars before it touches its pixels
  struct TDrawState;
  // Paints the collected bars, then gives the surface to draw on.
  TPixelSurface DrawSurface() const;
  void FlushBars() const;
  void CollectBar(std::int64_t Left, std::int64_t Top, std::int64_t Right, std::int64_t Bottom,
                  std::uint32_t Value);

  std::unique_ptr<TBrush> FBrush;
  std::unique_ptr<TPen> FPen;
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TDrawState> FState;
  TPoint FOrigin;
  TRect FClip;
  bool FHasClip = false;
};

// Collects a canvas's bars for its lifetime (TCanvas::BeginBars).
class TBarBatch {
public:
  explicit TBarBatch(TCanvas& Canvas) : FCanvas(Canvas) { FCanvas.BeginBars(); }
  ~TBarBatch() { FCanvas.EndBars(); }
  TBarBatch(const TBarBatch&) = delete;
  TBarBatch& operator=(const TBarBatch&) = delete;

private:
  TCanvas& FCanvas;
};

class TGraphic : public TPersistent {
  TVCL_CLASS(TGraphic, TPersistent)
  virtual std::int32_t GetWidth() const = 0;
  virtual std::int32_t GetHeight() const = 0;
  virtual void SetWidth(std::int32_t Value) = 0;
  virtual void SetHeight(std::int32_t Value) = 0;
  virtual bool Empty() const { return GetWidth() <= 0 || GetHeight() <= 0; }
  // PNG or BMP by the extension; EInOutError when the file cannot be written,
  // EInvalidGraphic for an extension the class cannot write.
  virtual void SaveToFile(const std::string& FileName) const = 0;
  virtual void LoadFromFile(const std::string& FileName) = 0;
};

// How a bitmap is written as a BMP file. In memory every bitmap has 32-bit
// pixels; the format only decides the file: 1, 4 or 8 bits per pixel with a
// colour table, or 24 bits (pfDevice, pf24bit and pf32bit). Reading a BMP
// file sets the format to the file's depth and keeps its colour table, so a
// 16-colour glyph read from a stored form is written back as the same
// 16-colour file.
enum TPixelFormat : std::uint8_t { pfDevice, pf1bit, pf4bit, pf8bit, pf24bit, pf32bit };

// A bitmap of 32-bit pixels. Width and height below zero count as zero.
// Growing keeps the pixels that stay inside and makes the new ones white. A
// size too large to allocate (more than 2^26 pixels, 256 MiB, or when memory runs out)
// raises EOutOfResources and leaves the bitmap as it was.
class TBitmap : public TGraphic {
  TVCL_CLASS(TBitmap, TGraphic)
  // The most pixels a bitmap may have (256 MiB of pixel memory); a larger
  // size raises EOutOfResources.
  static constexpr std::int64_t MaxPixels = std::int64_t{1} << 26;
  // The widest and tallest PNG written: what libpng and the common readers
  // built on it accept. SaveToPNG refuses a larger bitmap by its size.
  static constexpr std::int32_t MaxPngSide = 1000000;

  TBitmap();
  ~TBitmap() override;
  std::int32_t GetWidth() const override { return FWidth; }
  std::int32_t GetHeight() const override { return FHeight; }
  void SetWidth(std::int32_t Value) override;
  void SetHeight(std::int32_t Value) override;
  void SetSize(std::int32_t W, std::int32_t H);
  TCanvas* GetCanvas() const { return FCanvas.get(); }

  // Row y of the pixels (Width entries); undefined for y outside 0..Height-1.
  std::uint32_t* ScanLine(std::int32_t Y);
  const std::uint32_t* ScanLine(std::int32_t Y) const;

  // Both drop any alpha. PNG is a palette image when the picture has at most
  // 256 colours (one bit a pixel for a two-colour symbol), else 8-bit RGB. BMP
  // is uncompressed, at the depth PixelFormat gives: a palette format uses the
  // colour table read with the pixels while that still holds every colour,
  // otherwise the colours the bitmap has now; when they are more than the
  // depth can index, 24 bits (colours are never merged). Every other format
  // writes 24 bits.
  void SaveToFile(const std::string& FileName) const override;
  std::vector<std::uint8_t> SaveToPNG() const;
  std::vector<std::uint8_t> SaveToBMP() const;
  // Reads BMP files: 1, 4, 8, 24 and 32 bits per pixel, uncompressed,
  // bottom-up or top-down, and takes the file's depth as PixelFormat.
  // Anything malformed raises EInvalidGraphic and leaves the bitmap as it was.
  void LoadFromFile(const std::string& FileName) override;
  void LoadFromBMP(const std::uint8_t* Data, std::size_t Size);

  // pfDevice for a new bitmap. Setting it forgets a colour table read from
  // a file: the next palette file is built from the bitmap's colours.
  TPixelFormat GetPixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TPixelFormat Value);

  // Copies another bitmap's size, pixels and pixel format.
  void Assign(const TPersistent* Source) override;
  // Stored forms carry the pixels as "Data" (a BMP file) when not empty.
  void DefineProperties(TFiler& Filer) override;

  // The colour treated as see-through when the bitmap is drawn transparently:
  // by default the bottom-left pixel's colour.
  TColor GetTransparentColor() const;

private:
  class TBitmapCanvas;
  std::int32_t FWidth = 0, FHeight = 0;
  std::vector<std::uint32_t> FPixels;
  TPixelFormat FPixelFormat = pfDevice;
  std::vector<std::uint32_t> FPalette;   // the colour table of the file last read
  std::unique_ptr<TCanvas> FCanvas;
};

// The value of a picture property (an image control's Picture): one bitmap
// that the picture owns for its whole life. Assign takes a copy of a TBitmap
// or of another TPicture (null empties the picture); a bitmap Assign-ed from
// a picture copies the picture's bitmap. Every change made through the
// picture is reported through OnChange; after drawing on GetBitmap()'s canvas
// directly, call Changed.
class TPicture : public TPersistent {
  TVCL_CLASS(TPicture, TPersistent)
  TPicture();
  ~TPicture() override;

  // The held bitmap: never null.
  TBitmap* GetBitmap() const { return FBitmap.get(); }
  // Copies Value's pixels (null empties the picture).
  void SetBitmap(const TBitmap* Value);
  // The same bitmap, seen as a graphic.
  TGraphic* GetGraphic() const { return FBitmap.get(); }
  std::int32_t GetWidth() const { return FBitmap->GetWidth(); }
  std::int32_t GetHeight() const { return FBitmap->GetHeight(); }
  bool Empty() const { return FBitmap->Empty(); }

  void Assign(const TPersistent* Source) override;
  // Stored forms carry the pixels as "Data" (a BMP file) when not empty,
  // written as Picture.Data under the owning property.
  void DefineProperties(TFiler& Filer) override;
  // Reads a BMP file into the bitmap (see TBitmap::LoadFromFile).
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName) const { FBitmap->SaveToFile(FileName); }

  // Called with the picture after every change.
  std::function<void(TObject*)> OnChange;
  void Changed();

protected:
  void AssignTo(TPersistent* Dest) const override;

private:
  std::unique_ptr<TBitmap> FBitmap;
};

}  // namespace vcl
