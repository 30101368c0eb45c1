/*
 * Decodes BMP and JPEG bytes into a Bitmap24 and draws bitmaps into windows. DecodeBmp reads its
 * header fields at fixed offsets, then builds channel masks or a palette from the bit count and
 * compression. It checks that the pixel rows fit in the bytes, then copies each pixel in the
 * file's row order. DecodeJpeg drives libjpeg with an error handler that jumps back with longjmp.
 * LoadPicture tries BMP, then JPEG, and fills a Picture. StretchBitmap repacks the pixels into a
 * Surface for StretchPicture.
 */
#include "gdi/picture.h"

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <jpeglib.h>
#include <memory>
#include <vector>

namespace zv::gdi {

namespace {

// Upper limit on width times height. Both decoders check it before allocating; 2^28 pixels at 3
// bytes each is about 805 MB.
constexpr std::int64_t kLargestPixelCount = 1 << 28;

// Little-endian reads, as the BMP header fields are stored.
std::uint32_t read16(const std::uint8_t* at) {
    return at[0] | (at[1] << 8);
}
std::uint32_t read32(const std::uint8_t* at) {
    return read16(at) | (read16(at + 2) << 16);
}

// A colour channel given by a bit mask, scaled to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    // shift becomes the position of the lowest set bit and bits the length of the run of ones
    // above it. Example: 0xF800 gives shift 11 and bits 5.
    explicit Channel(std::uint32_t m) : mask(m) {
        if (!mask)
            return;
        while (!((mask >> shift) & 1))
            ++shift;
        // The check on bits + shift keeps the shift below 32 when the mask reaches bit 31.
        while (bits + shift < 32 && ((mask >> (shift + bits)) & 1))
            ++bits;
    }
    // A channel wider than 8 bits keeps its top 8 bits. A narrower one is scaled with rounding:
    // 5-bit 31 gives (31*255+15)/31 = 255, and 5-bit 16 gives 4095/31 = 132. A zero mask always
    // reads 0.
    std::uint8_t of(std::uint32_t value) const {
        if (!mask)
            return 0;
        const std::uint32_t raw = (value & mask) >> shift;
        if (bits >= 8)
            return static_cast<std::uint8_t>(raw >> (bits - 8));
        const std::uint32_t top = (1u << bits) - 1;
        return static_cast<std::uint8_t>((raw * 255 + top / 2) / top);
    }
};

} // namespace

// 26 bytes cover the 14-byte file header and a 12-byte core header. The longer headers must fit in
// full, 54 bytes or more, which the check below enforces.
std::optional<Bitmap24> DecodeBmp(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 26 || bytes[0] != 'B' || bytes[1] != 'M')
        return std::nullopt;
    const std::uint32_t pixelOffset = read32(bytes.data() + 10);
    const std::uint32_t headerSize = read32(bytes.data() + 14);
    // A core header has 16-bit unsigned width and height, with the bit count at byte 24.
    const bool core = headerSize == 12;
    if (!core && (headerSize < 40 || 14 + std::size_t{headerSize} > bytes.size()))
        return std::nullopt;
    // In longer headers the width and height are signed 32-bit values, and a negative height means
    // the rows are stored top-down.
    const std::int64_t width =
        core ? std::int64_t{read16(bytes.data() + 18)} : std::int32_t(read32(bytes.data() + 18));
    const std::int64_t rawHeight =
        core ? std::int64_t{read16(bytes.data() + 20)} : std::int32_t(read32(bytes.data() + 22));
    const int bitCount = static_cast<int>(read16(bytes.data() + (core ? 24 : 28)));
    const std::uint32_t compression = core ? 0 : read32(bytes.data() + 30);
    const bool topDown = rawHeight < 0;
    const std::int64_t height = topDown ? -rawHeight : rawHeight;
    // The product is taken in 64 bits, so 2^20 × 2^20 = 2^40 is refused instead of wrapping round.
    if (width <= 0 || height <= 0 || width * height > kLargestPixelCount)
        return std::nullopt;

    std::uint32_t masks[3] = {0, 0, 0};
    // The file header (14 bytes) plus the 40-byte header put the masks at byte 54.
    if (compression == 3 && (bitCount == 16 || bitCount == 32)) {
        // Right after a 40-byte header, or its own fields in a longer one: at byte 54 either way.
        if (bytes.size() < 66)
            return std::nullopt;
        for (int k = 0; k < 3; ++k)
            masks[k] = read32(bytes.data() + 54 + 4 * k);
    } else if (compression == 0 && bitCount == 16) {
        // Default layouts when no masks are given: 5-5-5 for 16 bits and 8-8-8 for 32.
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else if (compression == 0 && bitCount == 32) {
        masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
    } else if (compression != 0 || (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24)) {
        return std::nullopt;
    }

    std::vector<COLORREF> palette;
    if (bitCount <= 8) {
        const std::size_t entrySize = core ? 3 : 4;
        // The colour count at byte 46 is used only when it lies between 1 and 2^bits. Then it is
        // clamped to the entries that fit between the header and the end of the bytes.
        std::size_t entries = core ? 0 : read32(bytes.data() + 46);
        if (entries == 0 || entries > (1u << bitCount))
            entries = 1u << bitCount;
        const std::size_t at = 14 + headerSize;
        entries = std::min(entries, (bytes.size() - std::min(bytes.size(), at)) / entrySize);
        for (std::size_t k = 0; k < entries; ++k) {
            const std::size_t entry = at + k * entrySize;
            palette.push_back(Rgb(bytes[entry + 2], bytes[entry + 1], bytes[entry]));
        }
        // Missing entries are padded with black up to 2^bits, so any pixel index is in range.
        palette.resize(std::size_t{1} << bitCount, 0);
    }

    // Rows are padded to 32 bits. Example: width 3 at 24 bits gives (72+31)/32*4 = 12 bytes.
    const std::int64_t stride = ((width * bitCount + 31) / 32) * 4;
    // pixelOffset is tested first, so the unsigned subtraction cannot wrap.
    if (pixelOffset > bytes.size() || stride * height > static_cast<std::int64_t>(bytes.size() - pixelOffset))
        return std::nullopt;
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]);
    Bitmap24 bitmap(static_cast<int>(width), static_cast<int>(height));
    for (std::int64_t row = 0; row < height; ++row) {
        const std::uint8_t* source = bytes.data() + pixelOffset + row * stride;
        // In a bottom-up file the first stored row is the picture's last line.
        const int y = static_cast<int>(topDown ? row : height - 1 - row);
        for (int x = 0; x < width; ++x) {
            COLORREF colour = 0;
            switch (bitCount) {
            case 1:
            case 4:
            case 8: {
                const int bit = x * bitCount;
                // The most significant bits hold the leftmost pixel. For 1-bit, x = 0 shifts by 7.
                // For 4-bit, x = 1 shifts by 8-4-4 = 0, the low nibble.
                const int index = (source[bit / 8] >> (8 - bitCount - bit % 8)) & ((1 << bitCount) - 1);
                colour = palette[index];
                break;
            }
            case 24:
                // Stored as blue, green, red.
                colour = Rgb(source[x * 3 + 2], source[x * 3 + 1], source[x * 3]);
                break;
            default: {
                const std::uint32_t value = bitCount == 16 ? read16(source + x * 2) : read32(source + x * 4);
                colour = Rgb(red.of(value), green.of(value), blue.of(value));
            }
            }
            bitmap.setPixel(x, y, colour);
        }
    }
    return bitmap;
}

std::optional<Bitmap24> LoadBmpFile(const std::string& path) {
    // The whole file is read into memory before decoding.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                          std::istreambuf_iterator<char>()};
    return DecodeBmp(bytes);
}

namespace {

// manager is the first member, so info->err, which points at it, also points at the whole struct.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf exit;
};

// libjpeg's error_exit must not return. This jumps back to the setjmp in DecodeJpeg.
void leaveDecoder(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->exit, 1);
}

} // namespace

std::optional<Bitmap24> DecodeJpeg(std::span<const std::uint8_t> bytes) {
    // A cheap check for the start-of-image marker before libjpeg is set up.
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return std::nullopt;
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = leaveDecoder;
    // Warnings and trace messages are silenced instead of being printed.
    errors.manager.output_message = [](j_common_ptr) {
    };
    // Nothing with a destructor lives between here and a jump back.
    Bitmap24* volatile result = nullptr;
    // setjmp returns nonzero only when it is reached through longjmp. result is still null if the
    // jump came before allocation, and deleting null does nothing.
    if (setjmp(errors.exit)) {
        delete result;
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // The size limit is checked before any allocation. Going over it takes the same cleanup path
    // as a libjpeg error.
    if (static_cast<std::int64_t>(info.image_width) * info.image_height > kLargestPixelCount)
        std::longjmp(errors.exit, 1);
    // Scanlines come out in Bitmap24's blue, green, red byte order. libjpeg-turbo converts grey
    // images to this layout too.
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    result = new Bitmap24(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    while (info.output_scanline < info.output_height) {
        // line() counts from the top, so each scanline lands at its upright position in the
        // bottom-up storage.
        JSAMPROW row = result->line(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // Ownership is taken only after the last call that could jump, and the bitmap is then moved
    // out.
    std::unique_ptr<Bitmap24> decoded(result);
    return std::move(*decoded);
}

std::int32_t LoadPicture(std::span<const std::uint8_t> bytes, Picture* picture) {
    // BMP is tried first. Each decoder rejects foreign bytes early by their magic bytes.
    std::optional<Bitmap24> bitmap = DecodeBmp(bytes);
    if (!bitmap)
        bitmap = DecodeJpeg(bytes);
    // A null picture also gets the error code, even when the bytes decoded.
    if (!bitmap || !picture)
        return CTL_E_INVALIDPICTURE;
    // Pixels at 96 dpi to hundredths of a millimetre, in integers. Example: 16 px gives 40640/96 =
    // 423.
    picture->himetricWidth = bitmap->width() * 2540 / 96;
    picture->himetricHeight = bitmap->height() * 2540 / 96;
    picture->bitmap = std::move(*bitmap);
    return 0;
}

int StretchBitmap(HWND window, const RECT& target, const Bitmap24& bitmap) {
    // The Surface holds 0xRRGGBB values row by row from the top line.
    Surface picture{bitmap.width(), bitmap.height(), {}};
    picture.pixels.reserve(static_cast<std::size_t>(bitmap.width()) * bitmap.height());
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) {
            const COLORREF colour = bitmap.pixel(x, y);
            // Moves red from the low byte of the COLORREF to bits 16 to 23, and blue the other
            // way.
            picture.pixels.push_back((colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF));
        }
    return StretchPicture(window, target, picture) ? bitmap.height() : 0;
}

} // namespace zv::gdi
