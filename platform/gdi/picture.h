// Pictures from files, as the platform's loaders read them: bitmap files (BMP) and, for the
// picture loader, JPEG files. Decoding checks every size against the bytes it has.
#pragma once

#include "gdi/bitmap.h"
#include "gdi/window.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zv::gdi {

// A BMP file: 1, 4, 8, 16, 24 or 32 bits per pixel, uncompressed or with bit fields, rows either
// way up. Nothing for anything else.
std::optional<Bitmap24> DecodeBmp(std::span<const std::uint8_t> bytes);
std::optional<Bitmap24> LoadBmpFile(const std::string& path);
// A baseline or progressive JPEG in grey or colour.
std::optional<Bitmap24> DecodeJpeg(std::span<const std::uint8_t> bytes);

// The picture loader's answer for bytes that are no picture it reads.
constexpr std::int32_t CTL_E_INVALIDPICTURE = static_cast<std::int32_t>(0x800A01E1);

// A picture with its size in HIMETRIC units (hundredths of a millimetre at 96 dpi).
struct Picture {
    Bitmap24 bitmap;
    std::int32_t himetricWidth = 0;
    std::int32_t himetricHeight = 0;
};
// 0, or CTL_E_INVALIDPICTURE for bytes that are neither BMP nor JPEG.
std::int32_t LoadPicture(std::span<const std::uint8_t> bytes, Picture* picture);

// Stretches the whole bitmap into the rectangle of the window's client area (nearest neighbour,
// clipped to the client area). The number of lines drawn: the bitmap's height, or 0 for an
// unknown window.
int StretchBitmap(HWND window, const RECT& target, const Bitmap24& bitmap);

} // namespace zv::gdi
