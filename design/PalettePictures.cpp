// Draws the six 24 x 24 palette pictures in the 16 standard colours.
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "TolvaneReg.h"

namespace tolvane {

using namespace vcl;

namespace {

constexpr int Size = 24;

// The pictures are pixel art: every drawing helper sets whole pixels in one
// of the 16 standard colours, so the 4-bit file holds them exactly.
class TPixelArt {
public:
  TPixelArt() {
    FBitmap.SetSize(Size, Size);
    Fill(0, 0, Size - 1, Size - 1, clSilver);  // the palette button's face
  }

  void Px(int X, int Y, TColor C) { FBitmap.GetCanvas()->SetPixel(X, Y, C); }
  TColor Pixel(int X, int Y) const { return FBitmap.GetCanvas()->GetPixel(X, Y); }
  // X0..X1 x Y0..Y1, both ends included.
  void Fill(int X0, int Y0, int X1, int Y1, TColor C) {
    for (int y = Y0; y <= Y1; ++y)
      for (int x = X0; x <= X1; ++x) Px(x, y, C);
  }
  void Frame(int X0, int Y0, int X1, int Y1, TColor C) {
    for (int x = X0; x <= X1; ++x) Px(x, Y0, C), Px(x, Y1, C);
    for (int y = Y0; y <= Y1; ++y) Px(X0, y, C), Px(X1, y, C);
  }
  void Line(int X0, int Y0, int X1, int Y1, TColor C) {
    const int dx = std::abs(X1 - X0), dy = -std::abs(Y1 - Y0);
    const int sx = X0 < X1 ? 1 : -1, sy = Y0 < Y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
      Px(X0, Y0, C);
      if (X0 == X1 && Y0 == Y1) break;
      const int e2 = 2 * err;
      if (e2 >= dy) err += dy, X0 += sx;
      if (e2 <= dx) err += dx, Y0 += sy;
    }
  }
  // Vertical bars from Y0 to Y1: one column per character of Pattern, '1' black.
  void Bars(int X, int Y0, int Y1, const char* Pattern) {
    for (int i = 0; Pattern[i]; ++i)
      if (Pattern[i] == '1') Fill(X + i, Y0, X + i, Y1, clBlack);
  }
  // Rows of characters from (X, Y): each character a pixel, '.' left alone;
  // Colours maps the others.
  void Art(int X, int Y, std::initializer_list<const char*> Rows, const std::function<TColor(char)>& Colours) {
    int y = Y;
    for (const char* row : Rows) {
      for (int i = 0; row[i]; ++i)
        if (row[i] != '.') Px(X + i, y, Colours(row[i]));
      ++y;
    }
  }
  // A line of 3 x 5 digits, one column apart.
  void Digits(int X, int Y, const char* Text, TColor C) {
    static const char* const Font[10][5] = {
        {"###", "#.#", "#.#", "#.#", "###"}, {".#.", "##.", ".#.", ".#.", "###"}, {"###", "..#", "###", "#..", "###"},
        {"###", "..#", ".##", "..#", "###"}, {"#.#", "#.#", "###", "..#", "..#"}, {"###", "#..", "###", "..#", "###"},
        {"###", "#..", "###", "#.#", "###"}, {"###", "..#", ".#.", ".#.", ".#."}, {"###", "#.#", "###", "#.#", "###"},
        {"###", "#.#", "###", "..#", "###"}};
    for (int i = 0; Text[i]; ++i) {
      const auto& g = Font[Text[i] - '0'];
      Art(X + 4 * i, Y, {g[0], g[1], g[2], g[3], g[4]}, [C](char) { return C; });
    }
  }

  std::vector<std::uint8_t> Bmp() {
    FBitmap.SetPixelFormat(pf4bit);
    return FBitmap.SaveToBMP();
  }

private:
  TBitmap FBitmap;
};

// A picture in a wooden frame with bars in it, X0..X1 x Y0..Y1.
void FramedBars(TPixelArt& A, int X0, int Y0, int X1, int Y1) {
  A.Fill(X0, Y0, X1, Y1, clOlive);
  A.Frame(X0, Y0, X1, Y1, clBlack);
  A.Fill(X0 + 2, Y0 + 2, X1 - 2, Y1 - 2, clWhite);
  A.Frame(X0 + 2, Y0 + 2, X1 - 2, Y1 - 2, clGray);
  const char* pattern = "11011001011101001101";
  const int width = X1 - X0 - 7;
  std::string bars(pattern, std::min<std::size_t>(static_cast<std::size_t>(width), 20));
  A.Bars(X0 + 4, Y0 + 4, Y1 - 4, bars.c_str());
}

// A chain link: a rounded ring, black edged, X0..X1 x Y0..Y1.
void ChainLink(TPixelArt& A, int X0, int Y0, int X1, int Y1) {
  A.Fill(X0 + 1, Y0, X1 - 1, Y1, clBlack);
  A.Fill(X0, Y0 + 1, X1, Y1 - 1, clBlack);
  A.Fill(X0 + 1, Y0 + 1, X1 - 1, Y1 - 1, clGray);
  A.Fill(X0 + 2, Y0 + 2, X1 - 2, Y1 - 2, clBlack);
  A.Fill(X0 + 3, Y0 + 3, X1 - 3, Y1 - 3, clSilver);
}

// A table: a title row in navy and a grid of white cells.
void Table(TPixelArt& A, int X0, int Y0, int X1, int Y1) {
  A.Fill(X0, Y0, X1, Y1, clWhite);
  A.Fill(X0, Y0, X1, Y0 + 2, clNavy);
  for (int y = Y0 + 5; y < Y1; y += 3) A.Line(X0, y, X1, y, clGray);
  for (int x = X0 + 5; x < X1; x += 5) A.Line(x, Y0 + 3, x, Y1, clGray);
  A.Frame(X0, Y0, X1, Y1, clBlack);
}

// A page with a folded top-right corner and lines of text.
void Document(TPixelArt& A, int X0, int Y0, int X1, int Y1) {
  A.Fill(X0, Y0, X1, Y1, clWhite);
  A.Frame(X0, Y0, X1, Y1, clBlack);
  for (int i = 0; i < 3; ++i) {
    A.Line(X1 - 3 + i, Y0, X1, Y0 + 3 - i, clSilver);
  }
  A.Line(X1 - 3, Y0, X1 - 3, Y0 + 3, clBlack);
  A.Line(X1 - 3, Y0 + 3, X1, Y0 + 3, clBlack);
  A.Line(X1 - 3, Y0, X1, Y0 + 3, clBlack);
  for (int y = Y0 + 5; y < Y1 - 1; y += 2) A.Line(X0 + 2, y, X1 - 2 - (y % 4 == 0 ? 2 : 0), y, clGray);
}

std::vector<std::uint8_t> DrawBarcode() {
  TPixelArt a;
  a.Bars(2, 1, 14, "11011001011101001101");
  // The red stroke across the bars, two pixels thick.
  a.Line(2, 15, 21, 1, clRed);
  a.Line(3, 15, 22, 1, clRed);
  a.Digits(2, 17, "12345", clBlack);
  return a.Bmp();
}

std::vector<std::uint8_t> DrawBarcodeBmp() {
  TPixelArt a;
  FramedBars(a, 1, 2, 22, 21);
  return a.Bmp();
}

std::vector<std::uint8_t> DrawDBBarcodeBmp() {
  TPixelArt a;
  Table(a, 7, 0, 23, 15);
  FramedBars(a, 0, 8, 15, 23);
  return a.Bmp();
}

std::vector<std::uint8_t> DrawDBExportQry() {
  TPixelArt a;
  Table(a, 2, 0, 21, 11);
  Document(a, 1, 13, 10, 23);
  Document(a, 13, 13, 22, 23);
  return a.Bmp();
}

std::vector<std::uint8_t> DrawKeyboardWedge() {
  TPixelArt a;
  // The device: a small box with a red reading window and a green lamp.
  a.Fill(2, 1, 10, 7, clGray);
  a.Frame(2, 1, 10, 7, clBlack);
  a.Fill(4, 3, 8, 4, clRed);
  a.Px(9, 6, clLime);
  // The cable down to the keyboard.
  a.Line(6, 8, 6, 10, clBlack);
  a.Line(6, 10, 9, 12, clBlack);
  a.Line(9, 12, 15, 12, clBlack);
  a.Line(15, 12, 17, 14, clBlack);
  // The keyboard: rows of white keys on a grey body, a space bar below.
  a.Fill(0, 15, 23, 23, clGray);
  a.Frame(0, 15, 23, 23, clBlack);
  for (int row = 0; row < 3; ++row)
    for (int x = 2 + row % 2; x + 1 < 22; x += 3) a.Fill(x, 17 + 2 * row, x + 1, 17 + 2 * row, clWhite);
  a.Fill(6, 22, 17, 22, clWhite);
  return a.Bmp();
}

std::vector<std::uint8_t> DrawLinkLabel() {
  TPixelArt a;
  a.Art(1, 1,
        {"....b....", "...bbb...", "...bbb...", "..bb.bb..", "..bb.bb..", ".bb...bb.", ".bbbbbbb.",
         ".bbbbbbb.", "bb.....bb", "bb.....bb", "bb.....bb"},
        [](char) { return clBlue; });
  // The pointer.
  a.Art(13, 1,
        {"k.......", "kk......", "kwk.....", "kwwk....", "kwwwk...", "kwwwwk..", "kwwwwwk.", "kwwwwwwk",
         "kwwwkkkk", "kwkwk...", "kk.kwk..", "k...kwk.", ".....kk."},
        [](char c) { return c == 'k' ? clBlack : clWhite; });
  // Two chain links, linked: the left one passes over the right one at the
  // top of their overlap and under it at the bottom.
  ChainLink(a, 0, 13, 13, 20);
  ChainLink(a, 9, 16, 22, 23);
  TPixelArt over;
  ChainLink(over, 0, 13, 13, 20);
  for (int y = 16; y <= 17; ++y)
    for (int x = 11; x <= 13; ++x) a.Px(x, y, over.Pixel(x, y));
  return a.Bmp();
}

}  // namespace

const std::vector<std::string>& PalettePictureNames() {
  static const std::vector<std::string> names = {"TBARCODE",     "TBARCODEBMP",    "TDBBARCODEBMP",
                                                 "TDBEXPORTQRY", "TKEYBOARDWEDGE", "TLINKLABEL"};
  return names;
}

std::vector<std::uint8_t> DrawPalettePicture(const std::string& Name) {
  if (Name == "TBARCODE") return DrawBarcode();
  if (Name == "TBARCODEBMP") return DrawBarcodeBmp();
  if (Name == "TDBBARCODEBMP") return DrawDBBarcodeBmp();
  if (Name == "TDBEXPORTQRY") return DrawDBExportQry();
  if (Name == "TKEYBOARDWEDGE") return DrawKeyboardWedge();
  if (Name == "TLINKLABEL") return DrawLinkLabel();
  return {};
}

}  // namespace tolvane
