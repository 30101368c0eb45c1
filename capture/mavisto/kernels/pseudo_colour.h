#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mavisto {

constexpr std::uint32_t kPaletteMagic = 0x5800FACE;

struct YuvColour {
    std::uint8_t y, u, v;
};

// Colour-table entry of palette record bytes e0, e1, e2 (each sum truncated, low 8 bits kept).
YuvColour PaletteEntryToYuv(std::uint8_t e0, std::uint8_t e1, std::uint8_t e2);

// A loaded pseudo-colour palette, expanded to one entry per brightness index. Indexes past the last
// record use the last record.
class PColorPalette {
public:
    // The palette file's bytes: magic, N >= 1, then exactly N 4-byte records.
    static std::optional<PColorPalette> Parse(const std::vector<std::uint8_t>& file);
    // A regular file of that form.
    static std::optional<PColorPalette> Load(const std::string& path);

    std::size_t RecordCount() const { return recordCount_; }
    // Palette record bytes 0, 1, 2 for an index.
    const std::array<std::uint8_t, 3>& Record(int index) const { return records_[index]; }
    const YuvColour& Colour(int index) const { return colours_[index]; }

private:
    // `count` records from `records`; only the first min(count, 256) are read.
    static PColorPalette FromRecords(const std::uint8_t* records, std::uint64_t count);

    std::size_t recordCount_ = 0;
    std::array<std::array<std::uint8_t, 3>, 256> records_{};
    std::array<YuvColour, 256> colours_{};
};

enum class PColorLayout { Rgb24, Rgb32, Yuy2, Yvyu };

// Maps `height` rows of `width` pixels, `rowStep` bytes apart, in place. Nothing for height <= 0.
void ApplyPColor(std::uint8_t* frame, PColorLayout layout, int width, int height, std::size_t rowStep,
                 const PColorPalette& palette);

} // namespace mavisto
