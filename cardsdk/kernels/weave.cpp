/*
 * Builds a full frame by interleaving the first picture's lines with gap lines taken from the
 * second picture. Where a luma comb test finds motion, the gap's byte pair becomes the average of
 * the lines above and below instead. Deinterlace rejects null pointers and zero line counts, then
 * runs Weave for the variant the CPU flag word selects. The variant decides how bytes are averaged
 * and whether gap lines use non-temporal stores. The two flag bits add a second-picture line
 * before the first line or after the last.
 */
#include "kernels/frame_job.h"

#include <cstring>
#include <immintrin.h>

namespace cadrivo {
namespace {

constexpr int kEdgeWeight = 625;
constexpr int kCombThreshold = 73;

struct Pixel {
    std::uint8_t luma;
    std::uint8_t chroma;
};

// Halved samples keep (a−b)(c−b) within 16 bits. It is positive when b lies beyond both
// neighbours, and 625 × ((a−c)² >> 12) is taken off for steep edges. E.g. a = c = 100, b = 200
// gives 2500 > 73, so the pair counts as combed; a = 0, b = c = 254 gives 0 − 1875, so it does
// not.
bool Combed(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    const int ah = a >> 1, bh = b >> 1, ch = c >> 1;
    const auto product = static_cast<std::uint16_t>((ah - bh) * (ch - bh));
    const auto square = static_cast<std::uint16_t>((ah - ch) * (ah - ch));
    const auto edge = static_cast<std::uint16_t>(kEdgeWeight * (square >> 12));
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(product - edge)) > kCombThreshold;
}

template <KernelVariant V>
std::uint8_t Average(std::uint8_t x, std::uint8_t y) {
    if constexpr (V == KernelVariant::Mmx) {
        // Halving first drops both low bits: 3 and 3 average to 2 here but to 3 in the rounding
        // form.
        return static_cast<std::uint8_t>((x >> 1) + (y >> 1));
    } else {
        return static_cast<std::uint8_t>((x + y + 1) >> 1);
    }
}

// One gap line from a (line above), b (candidate) and c (line below), 8 bytes per step.
template <KernelVariant V>
void MixLine(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c, std::uint8_t* d,
             std::uint32_t length) {
    for (std::uint32_t group = 0; group + 8 <= length; group += 8) {
        std::uint8_t out[8];
        for (int i = 0; i < 8; i += 2) {
            const std::size_t at = group + i;
            // The even byte's test decides for both bytes of its pair.
            if (Combed(a[at], b[at], c[at])) {
                out[i] = Average<V>(a[at], c[at]);
                out[i + 1] = Average<V>(a[at + 1], c[at + 1]);
            } else {
                out[i] = b[at];
                out[i + 1] = b[at + 1];
            }
        }
        if constexpr (V == KernelVariant::Isse) {
            long long word;
            std::memcpy(&word, out, 8);
            // A non-temporal store; the fence at the end of Weave orders these stores before the
            // return.
            _mm_stream_si64(reinterpret_cast<long long*>(d + group), word);
        } else {
            std::memcpy(d + group, out, 8);
        }
    }
}

template <KernelVariant V>
void Weave(const FrameJob& job) {
    const std::uint8_t* a = job.first;
    const std::uint8_t* b = job.second;
    const std::size_t s = job.sourceStride;
    const std::uint32_t n = job.lineCount;
    std::uint8_t* d = job.destination;
    auto line = [&](const std::uint8_t* picture, std::uint32_t j) {
        return picture + j * s;
    };
    auto put = [&](const std::uint8_t* from) {
        std::memcpy(d, from, job.lineLength);
        d += job.destinationStride;
    };
    // With kStartsWithSecond the second picture sits one line lower, so each gap takes its line j
    // + 1.
    const std::uint32_t shift = (job.flags & kStartsWithSecond) ? 1 : 0;
    if (shift) {
        put(line(b, 0));
    }
    put(line(a, 0));
    for (std::uint32_t j = 0; j + 1 < n; ++j) {
        MixLine<V>(line(a, j), line(b, j + shift), line(a, j + 1), d, job.lineLength);
        d += job.destinationStride;
        put(line(a, j + 1));
    }
    // This happens only when shift is 0; with shift 1 the index would be n, past the last line.
    // E.g. n = 3 gives a0, gap, a1, gap, a2, then b2.
    if ((job.flags & kEndsWithSecond) && n - 1 + shift < n) {
        put(line(b, n - 1 + shift));
    }
    if constexpr (V == KernelVariant::Isse) {
        _mm_sfence();
    }
}

} // namespace

int Deinterlace(const FrameJob& job) {
    if (job.first == nullptr || job.second == nullptr || job.destination == nullptr || job.lineCount == 0) {
        return 1;
    }
    WithVariant(CpuFlagWord(), [&](auto variant) { Weave<decltype(variant)::value>(job); });
    return 1;
}

} // namespace cadrivo
