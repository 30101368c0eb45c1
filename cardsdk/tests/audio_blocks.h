#pragma once

// Audio blocks: the simulated card's tone and the sample data of a RIFF WAVE file.

#include "carddriver/sim_frames.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace cadrivo {

using Block = std::vector<std::uint8_t>;

// The simulated card's tone, block by block from the first.
inline std::vector<Block> ToneBlocks(std::size_t count, std::size_t blockSize) {
    std::vector<Block> blocks(count, Block(blockSize));
    std::uint64_t phase = 0;
    for (auto& block : blocks) {
        carddriver::PaintToneBlock(block.data(), blockSize, phase);
    }
    return blocks;
}

// The blocks of the file's data chunk (a last partial block included); none when the file is not a
// WAVE file.
inline std::vector<Block> WavBlocks(const std::filesystem::path& file, std::size_t blockSize) {
    std::ifstream in(file, std::ios::binary);
    const Block bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    constexpr std::size_t kHeader = 44;
    if (bytes.size() < kHeader || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 36, "data", 4) != 0) {
        return {};
    }
    std::vector<Block> blocks;
    for (std::size_t at = kHeader; at < bytes.size(); at += blockSize) {
        const std::size_t end = std::min(bytes.size(), at + blockSize);
        blocks.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return blocks;
}

} // namespace cadrivo
