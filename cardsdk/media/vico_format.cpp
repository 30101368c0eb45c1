/*
 * Defines the VICO frame checksum, which XORs the payload's 32-bit words and leaves out the first
 * word and any trailing bytes.
 */
#include "media/vico_format.h"

namespace cadrivo::vico {

std::uint32_t FrameChecksum(const std::uint8_t* payload, std::size_t length) {
    std::uint32_t sum = 0;
    if (length < 4) {
        std::memcpy(&sum, payload, 4);
        return sum;
    }
    // The loop starts at word 1. For example, length 10 gives n = 2, so only bytes 4 to 7 count
    // and bytes 8 and 9 are ignored.
    for (std::size_t i = 1; i < length / 4; ++i) {
        std::uint32_t word;
        std::memcpy(&word, payload + i * 4, 4);
        sum ^= word;
    }
    return sum;
}

} // namespace cadrivo::vico
