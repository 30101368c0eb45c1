/*
 * Loads pseudo-colour palettes and repaints frames through them by brightness, in place. Parse and
 * Load both check the 8-byte header (magic, then a little-endian record count N) against a byte
 * size of exactly 8 + 4N. FromRecords expands the records into two 256-entry tables: raw record
 * bytes for the RGB layouts and YUV colours for the packed pair layouts. ApplyPColor picks the row
 * mapper by layout for every row.
 */
#include "kernels/pseudo_colour.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mavisto {
namespace {

// Little-endian: bytes 01 02 03 04 read as 0x04030201.
std::uint32_t ReadLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Truncates toward zero, then keeps the low 8 bits, so a negative sum wraps: -1.5 becomes -1,
// stored as 255.
std::uint8_t LowByte(double sum) {
    return static_cast<std::uint8_t>(static_cast<int>(sum));
}

// N of a file of `size` (> 8) bytes that begins with `header`; 0 when the magic is wrong, N is 0 or
// the size is not 8 + 4 x N.
std::uint64_t DeclaredRecordCount(const std::uint8_t* header, std::uint64_t size) {
    const std::uint64_t count = ReadLe32(header + 4);
    // 4 x count is computed in 64 bits, so a large N cannot wrap around and match a small size.
    return ReadLe32(header) == kPaletteMagic && size == 8 + 4 * count ? count : 0;
}

void MapRgbRow(std::uint8_t* p, int width, int bytesPerPixel, const PColorPalette& palette) {
    for (int j = 0; j < width; ++j, p += bytesPerPixel) {
        // The weights 306, 601 and 117 sum to 1024, so the index stays within 0..255. Byte 0 takes
        // the 0.299 weight, and record bytes come back reversed (record[2] into byte 0).
        const int index = (p[0] * 306 + p[1] * 601 + p[2] * 117) >> 10;
        const auto& record = palette.Record(index);
        p[0] = record[2];
        p[1] = record[1];
        p[2] = record[0];
    }
}

// Pixel pairs; `u` and `v` are the byte positions of the chroma within the 4-byte pair.
void MapPairRow(std::uint8_t* p, int width, int u, int v, const PColorPalette& palette) {
    // An odd last pixel (past width / 2 pairs) is left as it was.
    for (int j = 0; j < width / 2; ++j, p += 4) {
        // The index is the first luma counted twice plus both chroma bytes, over 4 (at most 1020
        // >> 2 = 255). The second luma is never read, and both lumas get the entry's y.
        const YuvColour& c = palette.Colour((p[u] + 2 * p[0] + p[v]) >> 2);
        p[0] = c.y;
        p[2] = c.y;
        p[u] = c.u;
        p[v] = c.v;
    }
}

} // namespace

YuvColour PaletteEntryToYuv(std::uint8_t e0, std::uint8_t e1, std::uint8_t e2) {
    return YuvColour{LowByte(0.299 * e2 + 0.587 * e1 + 0.114 * e0),
                     LowByte(-0.147 * e2 - 0.289 * e1 + 0.436 * e0),
                     LowByte(0.615 * e2 - 0.515 * e1 - 0.1 * e0)};
}

std::optional<PColorPalette> PColorPalette::Parse(const std::vector<std::uint8_t>& file) {
    const std::uint64_t count = file.size() > 8 ? DeclaredRecordCount(file.data(), file.size()) : 0;
    if (count == 0) {
        return std::nullopt;
    }
    return FromRecords(file.data() + 8, count);
}

// Only the header and the records an index reaches (at most 256) are read, after the file's size
// agreed with its header: a huge file is not read whole, and a device or pipe, having no size, is
// not read at all.
std::optional<PColorPalette> PColorPalette::Load(const std::string& path) {
    // O_NONBLOCK keeps open from waiting on a FIFO, and O_NOCTTY keeps a terminal from becoming
    // the controlling one.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    // Reads exactly `bytes` at `offset`, retrying after EINTR. End of file or any other error
    // returns false.
    const auto readAt = [fd](std::uint8_t* into, std::size_t bytes, off_t offset) {
        while (bytes > 0) {
            const ssize_t got = pread(fd, into, bytes, offset);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return false;
            }
            into += got;
            bytes -= static_cast<std::size_t>(got);
            offset += got;
        }
        return true;
    };
    std::optional<PColorPalette> palette;
    struct stat info {};
    std::uint8_t header[8];
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 8 && readAt(header, 8, 0)) {
        const std::uint64_t count = DeclaredRecordCount(header, static_cast<std::uint64_t>(info.st_size));
        // A bad header makes count 0, which means an empty buffer and no palette.
        std::vector<std::uint8_t> records(4 * std::min<std::uint64_t>(count, 256));
        if (count != 0 && readAt(records.data(), records.size(), 8)) {
            palette = FromRecords(records.data(), count);
        }
    }
    // Reached on every path after a successful open, so the descriptor is always closed.
    close(fd);
    return palette;
}

PColorPalette PColorPalette::FromRecords(const std::uint8_t* records, std::uint64_t count) {
    PColorPalette palette;
    palette.recordCount_ = count;
    for (std::size_t k = 0; k < 256; ++k) {
        // Record k comes from min(k, N - 1), so fewer than 256 records repeat the last one. Both
        // callers reject N = 0 first, so N - 1 cannot wrap. Byte 3 of each record is dropped.
        const std::uint8_t* r = records + 4 * std::min<std::uint64_t>(k, count - 1);
        palette.records_[k] = {r[0], r[1], r[2]};
        palette.colours_[k] = PaletteEntryToYuv(r[0], r[1], r[2]);
    }
    return palette;
}

void ApplyPColor(std::uint8_t* frame, PColorLayout layout, int width, int height, std::size_t rowStep,
                 const PColorPalette& palette) {
    for (int i = 0; i < height; ++i) {
        std::uint8_t* row = frame + static_cast<std::size_t>(i) * rowStep;
        switch (layout) {
        case PColorLayout::Rgb24:
            MapRgbRow(row, width, 3, palette);
            break;
        case PColorLayout::Rgb32:
            MapRgbRow(row, width, 4, palette);
            break;
        case PColorLayout::Yuy2:
            // Yuy2 has U at byte 1 and V at byte 3; Yvyu swaps them.
            MapPairRow(row, width, 1, 3, palette);
            break;
        case PColorLayout::Yvyu:
            MapPairRow(row, width, 3, 1, palette);
            break;
        }
    }
}

} // namespace mavisto
