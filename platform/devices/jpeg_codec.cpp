/*
 * Decodes JPEG data into RGB888 QImages and writes QImages as JPEG files through libjpeg, turning
 * every failure into a DeviceError. libjpeg errors longjmp back into decompress or compress, which
 * copy the formatted message into a caller buffer. The public functions then throw with that
 * message. writeJpegFile encodes into memory first, then writes a temporary file beside the target
 * and renames it over the target, so the target holds either its old content or the whole new
 * picture.
 */
#include "devices/jpeg_codec.h"

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <jpeglib.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace zv {
namespace {

// base must stay the first member: libjpeg hands back only the jpeg_error_mgr pointer, and onError
// casts it to the whole struct.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->message);
    // Jumps back to the setjmp in decompress or compress, since libjpeg must not continue after an
    // error_exit.
    std::longjmp(errors->jump, 1);
}

void silence(j_common_ptr, int) {}

// The error handler of one (de)compression: failures jump back with their message, warnings are dropped.
jpeg_error_mgr* install(ErrorManager& errors) {
    jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.emit_message = silence;
    return &errors.base;
}

// Runs libjpeg decompression on memory; returns false with `message` set on failure. No object with
// a destructor lives in this frame, as libjpeg leaves it by longjmp.
bool decompress(const std::uint8_t* data, std::size_t size, QImage* out, char* message) {
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = install(errors);
    // setjmp is armed before jpeg_create_decompress, so an error at any later step, header
    // included, returns here and jpeg_destroy_decompress frees what libjpeg allocated.
    if (setjmp(errors.jump)) {
        std::strcpy(message, errors.message);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // Asking for RGB makes each output row three bytes per pixel, the layout of Format_RGB888, so
    // rows are read straight into the image.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    *out = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                  QImage::Format_RGB888);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out->scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool compress(const QImage& rgb, int quality, unsigned char** buffer, unsigned long* size, char* message) {
    jpeg_compress_struct info;
    ErrorManager errors;
    info.err = install(errors);
    if (setjmp(errors.jump)) {
        std::strcpy(message, errors.message);
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = static_cast<JDIMENSION>(rgb.width());
    info.image_height = static_cast<JDIMENSION>(rgb.height());
    info.input_components = 3;
    // The input colour space is set before jpeg_set_defaults, which chooses its defaults from it.
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& what) {
    throw DeviceError("JPEG file " + path.string() + ": " + what);
}

bool writeWhole(int fd, const unsigned char* data, std::size_t size) {
    // write may take fewer bytes than asked, so the rest goes out in further calls. An interrupted
    // call is retried, and any other error returns false with errno left set for the caller's
    // message.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

QImage decodeJpeg(const std::uint8_t* data, std::size_t size) {
    QImage image;
    char message[JMSG_LENGTH_MAX] = {};
    if (size == 0)
        throw DeviceError("not a JPEG picture: no data");
    if (!decompress(data, size, &image, message))
        throw DeviceError(std::string("not a JPEG picture: ") + message);
    return image;
}

QImage readJpegFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail(path, std::string("cannot open: ") + std::strerror(errno));
    // Reads the whole file into memory; bad() catches a read error, while reaching the end only
    // sets eof.
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    if (in.bad())
        fail(path, "cannot read");
    try {
        return decodeJpeg(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    } catch (const DeviceError& error) {
        fail(path, error.what());
    }
}

void writeJpegFile(const QImage& image, const std::filesystem::path& path, int quality) {
    if (image.isNull())
        fail(path, "no picture to write");
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = {};
    const bool encoded = compress(rgb, quality, &data, &size, message);
    // Owns the buffer libjpeg filled and frees it with free on every path, including the throw
    // that follows.
    const std::unique_ptr<unsigned char, decltype(&std::free)> buffer(data, &std::free);
    if (!encoded)
        fail(path, message);

    static std::atomic<unsigned> counter{0};
    // The process id and the counter keep names apart across processes and threads, e.g.
    // "snap.jpg.tmp4242-7", and O_EXCL refuses a file that already exists.
    const std::string temp =
        path.string() + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        fail(path, std::string("cannot create: ") + std::strerror(errno));
    std::string failure;
    // fsync runs before rename so the content is on disk before the name points to it; errno is
    // read right after the failing call.
    if (!writeWhole(fd, buffer.get(), size) || ::fsync(fd) != 0)
        failure = std::string("cannot write: ") + std::strerror(errno);
    // A close error counts only if writing had not already failed, which keeps the first cause.
    if (::close(fd) != 0 && failure.empty())
        failure = std::string("cannot write: ") + std::strerror(errno);
    if (failure.empty() && ::rename(temp.c_str(), path.c_str()) != 0)
        failure = std::string("cannot replace: ") + std::strerror(errno);
    if (!failure.empty()) {
        ::unlink(temp.c_str());
        fail(path, failure);
    }
}

} // namespace zv
