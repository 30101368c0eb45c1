/*
 * Decodes a whole JPEG file into one row-major buffer of width × height × components bytes,
 * turning libjpeg's fatal errors into a jump back that skips the rest of the decode; a file that
 * cannot be opened gives a Decoded with zero size and no pixels.
 */
#pragma once

// Decodes a JPEG file with libjpeg (for tests).

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <jpeglib.h>
#include <vector>

namespace cadrivo {

struct Decoded {
    int width = 0, height = 0, components = 0;
    std::vector<std::uint8_t> pixels;
};

struct JpegErrors {
    jpeg_error_mgr standard;
    std::jmp_buf back;
};

inline Decoded DecodeJpeg(const std::filesystem::path& path) {
    Decoded d;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return d;
    }
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.standard);
    // libjpeg's default error_exit ends the process; this one jumps back to the setjmp below,
    // which then returns 1.
    errors.standard.error_exit = [](j_common_ptr i) {
        std::longjmp(reinterpret_cast<JpegErrors*>(i->err)->back, 1);
    };
    if (setjmp(errors.back) == 0) {
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file);
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        d.width = int(info.output_width);
        d.height = int(info.output_height);
        d.components = info.output_components;
        d.pixels.resize(std::size_t(d.width) * d.height * d.components);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = d.pixels.data() + std::size_t(info.output_scanline) * d.width * d.components;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
    }
    // Reached on success and after an error jump alike, so both libjpeg's state and the file are
    // released.
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return d;
}

} // namespace cadrivo
