// JPEG pictures through libjpeg.
#pragma once

#include "devices/device_error.h"

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace zv {

constexpr int defaultJpegQuality = 90;

// Decodes a JPEG picture (also the abbreviated frames of MJPEG cameras) to RGB888. Throws
// DeviceError for data that is not a JPEG picture.
QImage decodeJpeg(const std::uint8_t* data, std::size_t size);

// Reads a JPEG file. Throws DeviceError when it cannot be read or decoded.
QImage readJpegFile(const std::filesystem::path& path);

// Encodes the picture as a baseline JPEG file. The file is written beside the target and renamed
// over it once complete, so the path holds either the old file or the whole new one. Throws
// DeviceError on failure.
void writeJpegFile(const QImage& image, const std::filesystem::path& path, int quality = defaultJpegQuality);

} // namespace zv
