// Frames written as 24-bit BMP files and as JPEG files.
#pragma once

#include "files/packed_bgr.h"

#include <cstdint>
#include <string>

namespace sorvalo {

// 0; -1 for bad arguments; -2 when the file cannot be created or written. Rows are padded to 4
// bytes.
int SaveBmpFile(const char* path, const PackedFrame& frame);
// 0; -1 for bad arguments (no file is made); E_FAIL when the file was not written.
int SaveJpgFile(const char* path, const PackedFrame& frame, int quality);

// Top-down rows of width x 3 bytes of red, green and blue; false when nothing was written.
// libjpeg's fatal messages go to standard error.
bool SaveJpegFile(const char* path, const std::uint8_t* rgb, int width, int height, int quality);
// Blue, green, red becomes red, green, blue in rows of width x 3 bytes.
void SwapRedBlue(std::uint8_t* pixels, int width, int height);
// The last row becomes the first.
void FlipImageRows(std::uint8_t* pixels, int rowLength, int height);

} // namespace sorvalo
