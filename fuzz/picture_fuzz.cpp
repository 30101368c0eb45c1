// Picture files: BMP and JPEG decoding never reads outside the bytes, and a decoded picture has the
// size its bits take.
#include "gdi/picture.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zv::gdi::Picture picture;
    if (zv::gdi::LoadPicture({data, size}, &picture) == 0) {
        const auto& bitmap = picture.bitmap;
        if (bitmap.empty() ||
            bitmap.bits().size() != static_cast<std::size_t>(bitmap.rowLength()) * bitmap.height())
            std::abort();
    }
    return 0;
}
