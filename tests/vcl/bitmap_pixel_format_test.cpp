// The bitmap's pixel format: the BMP depth it is written at, kept from the
// file it was read from.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <vcl/Graphics.h>

namespace {

using namespace vcl;

std::uint32_t Get32(const std::vector<std::uint8_t>& B, std::size_t At) {
  return B[At] | (B[At + 1] << 8) | (B[At + 2] << 16) | (std::uint32_t{B[At + 3]} << 24);
}

std::vector<TColor> Pixels(const TBitmap& B) {
  std::vector<TColor> out;
  for (int y = 0; y < B.GetHeight(); ++y)
    for (int x = 0; x < B.GetWidth(); ++x) out.push_back(static_cast<TColor>(B.ScanLine(y)[x] & 0xFFFFFFu));
  return out;
}

// W x H pixels cycling through Colours, row by row.
void Fill(TBitmap& B, int W, int H, const std::vector<TColor>& Colours) {
  B.SetSize(W, H);
  for (int i = 0; i < W * H; ++i) B.ScanLine(i / W)[i % W] = static_cast<std::uint32_t>(Colours[i % Colours.size()]);
}

std::vector<TColor> Greys(int N) {
  std::vector<TColor> out;
  for (int i = 0; i < N; ++i) out.push_back(RGB(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 9));
  return out;
}

TEST(BitmapPixelFormatTest, PaletteFormatsWriteTheirDepthAndReadBackTheSame) {
  struct TCase {
    TPixelFormat Format;
    int Colours;       // the picture's colours
    int BitCount;      // expected in the file
  } cases[] = {
      {pf1bit, 2, 1}, {pf4bit, 16, 4}, {pf4bit, 3, 4}, {pf8bit, 256, 8},
      // More colours than the depth indexes: 24 bits, never merged colours.
      {pf1bit, 3, 24}, {pf4bit, 17, 24}, {pfDevice, 2, 24}, {pf24bit, 2, 24}, {pf32bit, 2, 24},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Format) + " with " + std::to_string(c.Colours) + " colours");
    TBitmap b;
    Fill(b, 19, 5, Greys(c.Colours));  // 19: rows that need padding at every depth
    b.SetPixelFormat(c.Format);
    const std::vector<std::uint8_t> file = b.SaveToBMP();
    ASSERT_GE(file.size(), 54u);
    EXPECT_EQ(file[28], c.BitCount);
    const std::uint32_t stride = (19 * c.BitCount + 31) / 32 * 4;
    const std::uint32_t table = c.BitCount <= 8 ? 4u << c.BitCount : 0;
    EXPECT_EQ(Get32(file, 10), 54 + table);
    EXPECT_EQ(file.size(), 54 + table + stride * 5);

    TBitmap back;
    back.LoadFromBMP(file.data(), file.size());
    EXPECT_EQ(Pixels(back), Pixels(b));
    EXPECT_EQ(back.GetPixelFormat(), c.BitCount == 1 ? pf1bit : c.BitCount == 4 ? pf4bit : c.BitCount == 8 ? pf8bit
                                                                                                    : pf24bit);
    EXPECT_EQ(back.SaveToBMP(), file) << "written back unchanged";
  }
}

TEST(BitmapPixelFormatTest, ColourTableOfTheFileIsKeptWhileItHoldsThePixels) {
  // A 2 x 1 16-colour file whose table is not in the order the pixels use
  // it: the pixels are entries 15 and 3.
  std::vector<std::uint8_t> file(54 + 64 + 4, 0);
  const std::uint32_t header[] = {0, 0, 54 + 64, 40, 2, 1, (4u << 16) | 1, 0, 4, 3780, 3780, 0, 0};
  file[0] = 'B', file[1] = 'M';
  for (std::size_t i = 0; i < std::size(header); ++i)
    for (int k = 0; k < 4; ++k) file[2 + 4 * i + k] = static_cast<std::uint8_t>(header[i] >> (8 * k));
  file[2] = static_cast<std::uint8_t>(file.size());
  for (int i = 0; i < 16; ++i) file[54 + 4 * i] = file[55 + 4 * i] = file[56 + 4 * i] = static_cast<std::uint8_t>(16 * i);
  file[54 + 64] = 0xF3;

  TBitmap b;
  b.LoadFromBMP(file.data(), file.size());
  ASSERT_EQ(Pixels(b), (std::vector<TColor>{RGB(240, 240, 240), RGB(48, 48, 48)}));
  EXPECT_EQ(b.GetPixelFormat(), pf4bit);
  EXPECT_EQ(b.SaveToBMP(), file);
  TBitmap copy;
  copy.Assign(&b);
  EXPECT_EQ(copy.GetPixelFormat(), pf4bit);
  EXPECT_EQ(copy.SaveToBMP(), file);

  // A colour the table lacks: the table is rebuilt from the pixels, at the
  // same depth.
  b.GetCanvas()->SetPixel(1, 0, clRed);
  const std::vector<std::uint8_t> redrawn = b.SaveToBMP();
  EXPECT_EQ(redrawn[28], 4);
  TBitmap back;
  back.LoadFromBMP(redrawn.data(), redrawn.size());
  EXPECT_EQ(Pixels(back), (std::vector<TColor>{RGB(240, 240, 240), clRed}));

  // Choosing a format forgets the table; pfDevice writes 24 bits.
  copy.SetPixelFormat(pfDevice);
  EXPECT_EQ(copy.SaveToBMP()[28], 24);
}

}  // namespace
