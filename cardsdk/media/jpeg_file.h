#pragma once

#include <cstdint>
#include <filesystem>

namespace cadrivo {

// A baseline JPEG of R, G, B rows (top first); colour 0 writes it as greyscale. Failures are logged
// and answer false.
bool WriteJpegFile(const std::filesystem::path& path, const std::uint8_t* pixels, int width, int height,
                   int colour, int quality);

} // namespace cadrivo
