/*
 * Writes R, G, B pixel rows as a JPEG through libjpeg, first reducing them to one grey byte per
 * pixel when colour is 0. A Writer in WriteJpegFile's frame owns the compressor, the file and the
 * grey rows, so its destructor releases them on every return path. Compress drives libjpeg. A
 * libjpeg error runs ErrorExit, which logs the message and longjmps back to the setjmp in
 * Compress, which then answers false.
 */
#include "media/jpeg_file.h"

#include "sdk/debug_log.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <memory>
#include <new>
#include <vector>

namespace cadrivo {

namespace {

// standard is the first member so that the error pointer libjpeg holds can be cast back to the
// whole manager.
struct ErrorManager {
    jpeg_error_mgr standard;
    std::jmp_buf back;
};

[[noreturn]] void ErrorExit(j_common_ptr info) {
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    LogMessage(true, "JPEG error: %s", text);
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->back, 1);
}

// Every resource of one write, released however it ends. The error exit jumps back into Compress,
// whose frame holds nothing that needs destroying.
struct Writer {
    jpeg_compress_struct info{};
    ErrorManager errors{};
    std::FILE* file = nullptr;
    std::vector<std::uint8_t> grey;
    // Set once jpeg_create_compress has run, so the destructor destroys only a compressor that was
    // created.
    bool created = false;

    ~Writer() {
        if (created) {
            jpeg_destroy_compress(&info);
        }
        if (file != nullptr) {
            std::fclose(file);
        }
    }
};

bool Compress(Writer& w, const std::filesystem::path& path, const std::uint8_t* rows, int width, int height,
              bool colour, int quality) {
    w.info.err = jpeg_std_error(&w.errors.standard);
    w.errors.standard.error_exit = ErrorExit;
    // Nonzero only when ErrorExit jumps back here; it is registered before any libjpeg call that
    // can fail.
    if (setjmp(w.errors.back) != 0) {
        return false;
    }
    jpeg_create_compress(&w.info);
    w.created = true;
    w.file = std::fopen(path.c_str(), "wb");
    if (w.file == nullptr) {
        LogMessage(true, "JpegFile : Can't open %s", path.c_str());
        return false;
    }
    jpeg_stdio_dest(&w.info, w.file);
    w.info.image_width = static_cast<JDIMENSION>(width);
    w.info.image_height = static_cast<JDIMENSION>(height);
    w.info.input_components = colour ? 3 : 1;
    w.info.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&w.info);
    jpeg_set_quality(&w.info, quality, TRUE);
    jpeg_start_compress(&w.info, TRUE);
    // Colour rows take 3 bytes a pixel and the grey copy takes 1, so width 640 gives 1920 or 640
    // bytes.
    const std::size_t rowBytes = std::size_t(width) * (colour ? 3 : 1);
    while (w.info.next_scanline < w.info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rows + w.info.next_scanline * rowBytes);
        jpeg_write_scanlines(&w.info, &row, 1);
    }
    jpeg_finish_compress(&w.info);
    return true;
}

} // namespace

bool WriteJpegFile(const std::filesystem::path& path, const std::uint8_t* pixels, int width, int height,
                   int colour, int quality) {
    if (pixels == nullptr || width <= 0 || height <= 0) {
        return false;
    }
    Writer writer;
    const std::uint8_t* rows = pixels;
    if (colour == 0) {
        try {
            writer.grey.resize(std::size_t(width) * std::size_t(height));
        } catch (const std::bad_alloc&) {
            LogMessage(true, "JpegFile : Memory error");
            return false;
        }
        for (std::size_t i = 0; i < writer.grey.size(); ++i) {
            const std::uint8_t* p = pixels + i * 3;
            // Still reads 3-byte RGB pixels: (255, 0, 0) gives 76.245, which is truncated to 76.
            writer.grey[i] = static_cast<std::uint8_t>(0.587 * p[1] + 0.299 * p[0] + 0.114 * p[2]);
        }
        rows = writer.grey.data();
    }
    return Compress(writer, path, rows, width, height, colour != 0, quality);
}

} // namespace cadrivo
