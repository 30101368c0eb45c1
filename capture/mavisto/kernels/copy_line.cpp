#include "kernels/copy_line.h"

#include "kernels/cpu_features.h"

#include <cstring>
#include <emmintrin.h>

namespace mavisto {

void CopyLineMmx(void* destination, const void* source, std::uint32_t n) {
    std::memcpy(destination, source, n);
}

// 128-byte blocks with non-temporal stores when both ends are 16-byte aligned; otherwise a plain copy.
void CopyLineSse(void* destination, const void* source, std::uint32_t n) {
    auto* d = static_cast<std::uint8_t*>(destination);
    const auto* s = static_cast<const std::uint8_t*>(source);
    if (((reinterpret_cast<std::uintptr_t>(d) | reinterpret_cast<std::uintptr_t>(s)) & 15) != 0) {
        std::memcpy(d, s, n);
        return;
    }
    std::uint32_t blocks = n / 128;
    for (; blocks > 0; --blocks, d += 128, s += 128) {
        for (int i = 0; i < 8; ++i) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(d) + i,
                             _mm_load_si128(reinterpret_cast<const __m128i*>(s) + i));
        }
    }
    _mm_sfence();
    std::memcpy(d, s, n % 128);
}

CopyLineFnPtr CopyLineFor(std::uint32_t cpuFlags) {
    return (cpuFlags & kCpuSse) ? CopyLineSse : CopyLineMmx;
}

void DoubleLine(void* destination1, void* destination2, const void* source, std::uint32_t n) {
    std::memcpy(destination1, source, n);
    std::memcpy(destination2, source, n);
}

} // namespace mavisto
