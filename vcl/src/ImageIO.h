// Private to the class library: encoding and decoding picture files for
// TBitmap, and the file reading and writing behind its SaveToFile and
// LoadFromFile. Pixels are TColor values (0x00BBGGRR), row-major, top row first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vcl::imageio {

// The most pixels a bitmap may have (256 MiB of pixel memory).
constexpr std::int64_t MaxPixels = std::int64_t{1} << 26;
// The widest and tallest PNG EncodePNG writes: libpng's own default limit for
// readers, so that every file written can be read back.
constexpr std::int32_t MaxPngSide = 1000000;

struct TImage {
  std::int32_t Width = 0, Height = 0;
  std::vector<std::uint32_t> Pixels;  // Width * Height
  std::uint32_t BitCount = 24;        // bits per pixel of the file it came from
  std::vector<std::uint32_t> Palette; // 1, 4 and 8 bits: the file's colour table, as far as it was read
};

// PNG, no alpha, 96 dpi: a palette image at the smallest bit depth when the
// picture has at most 256 colours (1 bit for a two-colour barcode), else
// 8-bit RGB. Width and Height must be positive; either past MaxPngSide
// raises EInvalidGraphic naming the size.
std::vector<std::uint8_t> EncodePNG(const std::uint32_t* Pixels, std::int32_t Width, std::int32_t Height);
// 24-bit bottom-up BMP with a BITMAPINFOHEADER, 96 dpi. Width and Height must be positive.
std::vector<std::uint8_t> EncodeBMP(const std::uint32_t* Pixels, std::int32_t Width, std::int32_t Height);
// A bottom-up BMP of 1, 4 or 8 bits per pixel (BitCount) with a colour table
// of 2^BitCount entries (ClrUsed 0), 96 dpi. The table is Palette when that
// holds every pixel's colour, otherwise the picture's own colours in the
// order they first appear (top row first); unused entries are black. Empty
// when the picture has more colours than the depth can index: the caller
// then writes 24 bits instead. Width and Height must be positive.
std::vector<std::uint8_t> EncodePaletteBMP(const std::uint32_t* Pixels, std::int32_t Width, std::int32_t Height,
                                           std::uint32_t BitCount, const std::vector<std::uint32_t>& Palette);
// Any uncompressed 1/4/8/24/32-bit BMP (and 32-bit BI_BITFIELDS). Raises
// EInvalidGraphic for anything malformed or unsupported; never reads outside
// Data and checks that the pixel data is there before allocating for it.
TImage DecodeBMP(const std::uint8_t* Data, std::size_t Size);

// The whole file; EInOutError when it cannot be read.
std::vector<std::uint8_t> ReadWholeFile(const std::string& FileName);

}  // namespace vcl::imageio
