/*
 * Writes a PackedFrame as a BMP file with POSIX calls, or as a JPEG file through libjpeg. Both
 * first check the frame with HoldsFrame and turn it into bottom-up BGR rows with BottomUpBgr. The
 * BMP keeps those rows, padded to 4 bytes. The JPEG packs them without padding, swaps them to RGB
 * and flips them top-down, because libjpeg takes the top scanline first. libjpeg's fatal errors
 * turn into a longjmp back into SaveJpegFile.
 */
#include "files/picture_files.h"

#include "com/hresult.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <fcntl.h>
#include <jpeglib.h>
#include <memory>
#include <unistd.h>

namespace sorvalo {

namespace {

constexpr int kPixelsPerMetre = 3780;

// Writes little-endian, the byte order of BMP header fields.
void put16(std::uint8_t* at, std::uint32_t value) {
    at[0] = value & 0xFF;
    at[1] = (value >> 8) & 0xFF;
}
void put32(std::uint8_t* at, std::uint32_t value) {
    put16(at, value & 0xFFFF);
    put16(at + 2, value >> 16);
}

// manager is the first member, so the err pointer that libjpeg passes back can be cast to the
// whole struct.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf exit;
};

// libjpeg's error_exit must not return, so this jumps back to the setjmp in SaveJpegFile.
void JpegErrorExit(j_common_ptr info) {
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    std::fprintf(stderr, "JPEG Fatal Error: %s\n", message);
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->exit, 1);
}

} // namespace

int SaveBmpFile(const char* path, const PackedFrame& frame) {
    if (!path || !HoldsFrame(frame))
        return -1;
    // Rounds up to a multiple of 4 bytes: width 5 gives 15, then 18 & ~3 = 16.
    const int rowLength = (frame.width * 3 + 3) & ~3;
    const std::vector<std::uint8_t> pixels = BottomUpBgr(frame, rowLength);
    // O_TRUNC replaces any existing file.
    const int descriptor = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return -2;
    // 14 bytes of file header plus 40 of info header. Every field not set below stays zero,
    // including compression.
    std::uint8_t header[54] = {'B', 'M'};
    put32(header + 2, static_cast<std::uint32_t>(pixels.size() + 54));
    put32(header + 10, 54);
    put32(header + 14, 40);
    put32(header + 18, static_cast<std::uint32_t>(frame.width));
    // A positive height declares bottom-up rows, which is what BottomUpBgr produced.
    put32(header + 22, static_cast<std::uint32_t>(frame.height));
    put16(header + 26, 1);
    put16(header + 28, 24);
    put32(header + 34, static_cast<std::uint32_t>(pixels.size()));
    put32(header + 38, kPixelsPerMetre);
    put32(header + 42, kPixelsPerMetre);
    // A short write counts as failure, and close is attempted either way.
    const bool written =
        ::write(descriptor, header, sizeof header) == sizeof header &&
        ::write(descriptor, pixels.data(), pixels.size()) == static_cast<ssize_t>(pixels.size());
    const bool closed = ::close(descriptor) == 0;
    return written && closed ? 0 : -2;
}

int SaveJpgFile(const char* path, const PackedFrame& frame, int quality) {
    if (!path || !HoldsFrame(frame))
        return -1;
    // Rows exactly width * 3 apart, so they are contiguous for SwapRedBlue and for the scanline
    // pointers below.
    std::vector<std::uint8_t> pixels = BottomUpBgr(frame, frame.width * 3);
    SwapRedBlue(pixels.data(), frame.width, frame.height);
    FlipImageRows(pixels.data(), frame.width * 3, frame.height);
    return SaveJpegFile(path, pixels.data(), frame.width, frame.height, quality) ? 0 : zv::com::E_FAIL;
}

void SwapRedBlue(std::uint8_t* pixels, int width, int height) {
    const std::size_t count = static_cast<std::size_t>(width) * height;
    for (std::size_t k = 0; k < count; ++k)
        std::swap(pixels[k * 3], pixels[k * 3 + 2]);
}

void FlipImageRows(std::uint8_t* pixels, int rowLength, int height) {
    for (int i = 0; i < height / 2; ++i)
        std::swap_ranges(pixels + static_cast<std::size_t>(i) * rowLength,
                         pixels + static_cast<std::size_t>(i + 1) * rowLength,
                         pixels + static_cast<std::size_t>(height - 1 - i) * rowLength);
}

bool SaveJpegFile(const char* path, const std::uint8_t* rgb, int width, int height, int quality) {
    if (!rgb || width <= 0 || height <= 0)
        return false;
    jpeg_compress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegErrorExit;
    // Nothing with a destructor lives between here and a jump back.
    std::FILE* volatile file = nullptr;
    // Non-zero only on a jump from JpegErrorExit; it frees the compressor and closes any open
    // file.
    if (setjmp(errors.exit)) {
        jpeg_destroy_compress(&info);
        if (file)
            std::fclose(file);
        return false;
    }
    jpeg_create_compress(&info);
    file = std::fopen(path, "wb");
    if (!file) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // TRUE forces baseline-compatible quantisation tables.
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // next_scanline advances with each written row, which ends the loop.
        JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<std::size_t>(info.next_scanline) * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // The return reflects fclose, where buffered write errors show up.
    const bool closed = std::fclose(file) == 0;
    jpeg_destroy_compress(&info);
    return closed;
}

} // namespace sorvalo
