/*
 * Keeps element records in a vector of separately allocated blocks. Every block before the last
 * holds kBlockSize records and the last holds the rest, with m_capacity counting them all, so
 * record i lies in block i >> kBlockShift. Grow and CopyFrom both lay blocks out this way through
 * ResizeBlock, which moves records with realloc.
 */
#include "reference/XmlElementTable.h"

#include <algorithm>
#include <new>
#include <type_traits>

namespace xmlref {

static_assert(std::is_trivially_copyable_v<XmlElement>);

// Allocates an empty block or resizes one keeping its records; the block is untouched when this throws.
void CXmlElementTable::ResizeBlock(Block& block, std::uint32_t records) {
    // realloc of a null pointer allocates, so new and existing blocks share this path; on failure
    // the old block stays valid.
    void* resized = std::realloc(block.get(), std::size_t(records) * sizeof(XmlElement));
    if (!resized) {
        throw std::bad_alloc();
    }
    // realloc already owns or has freed the old memory, so the pointer is released rather than
    // freed a second time.
    static_cast<void>(block.release());
    block.reset(static_cast<XmlElement*>(resized));
}

std::uint32_t CXmlElementTable::BlockRecords(std::uint32_t block) const {
    const std::uint32_t last = (m_capacity - 1) >> kBlockShift;
    return block < last ? kBlockSize : m_capacity - last * kBlockSize;
}

void CXmlElementTable::Grow(std::uint32_t n, std::uint32_t used) {
    if (n == 0) {
        // With no target, the table grows by half of used and at least one, capped at UINT32_MAX:
        // used 10 gives 15.
        const std::uint64_t grown = std::uint64_t(used) + used / 2;
        n = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(std::max<std::uint64_t>(grown, used + 1ull), UINT32_MAX));
    }
    if (m_capacity >= n) {
        return;
    }
    const std::uint32_t last = m_capacity ? (m_capacity - 1) >> kBlockShift : 0;
    const std::uint64_t lastStart = std::uint64_t(last) * kBlockSize;
    std::uint32_t need = (n - 1) >> kBlockShift;
    // At most one block past the last is added per call, so a far target is cut to the end of that
    // block.
    if (need > last + 1) {
        need = last + 1;
        n = static_cast<std::uint32_t>(std::min<std::uint64_t>(lastStart + 2ull * kBlockSize, UINT32_MAX));
    }
    if (need >= m_blocks.size()) {
        m_blocks.resize(2 * std::size_t(need) + 4);
    }
    const std::uint32_t lastRecords = m_capacity ? BlockRecords(last) : 0;
    // A short last block is filled to kBlockSize first, so every record keeps the block its index
    // gives.
    if (last < need && lastRecords < kBlockSize) {
        ResizeBlock(m_blocks[last], kBlockSize);
    }
    // Block need is the last block, grown in place when the allocator can extend it, or a new one.
    ResizeBlock(m_blocks[need], n - need * kBlockSize);
    m_capacity = n;
}

void CXmlElementTable::CopyFrom(const CXmlElementTable& other, std::uint32_t used) {
    m_blocks.clear();
    m_capacity = 0;
    const std::uint32_t capacity = std::max<std::uint32_t>(used, 8);
    const std::uint32_t blocks = (capacity - 1) / kBlockSize + 1;
    m_blocks.resize(2 * std::size_t(blocks) + 4);
    for (std::uint32_t b = 0; b < blocks; ++b) {
        const std::uint32_t size = b + 1 < blocks ? kBlockSize : capacity - b * kBlockSize;
        ResizeBlock(m_blocks[b], size);
        const std::uint32_t first = b * kBlockSize;
        if (used > first) {
            std::copy_n(other.m_blocks[b].get(), std::min(size, used - first), m_blocks[b].get());
        }
    }
    m_capacity = capacity;
}

} // namespace xmlref
