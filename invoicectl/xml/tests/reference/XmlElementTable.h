// Fixed-size element records and the block table that holds them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace xmlref {

// Flag bits of an element record.
constexpr std::uint32_t kElementFirstChild = 1;
constexpr std::uint32_t kElementUnended = 2;
constexpr std::uint32_t kElementFreed = 4;
constexpr std::uint32_t kElementParseError = 8;

constexpr std::uint32_t kMaxStartTagLength = (1u << 22) - 1; // 4,194,303
constexpr std::uint32_t kMaxEndTagLength = (1u << 10) - 1;   // 1,023

struct XmlElement {
    std::uint32_t start;
    std::uint32_t length;
    std::uint32_t tagLengths; // low 22 bits start tag, high 10 bits end tag
    std::uint32_t flags;
    std::uint32_t parent;
    std::uint32_t firstChild;
    std::uint32_t nextSibling;
    std::uint32_t prevSibling;

    std::uint32_t StartTagLength() const { return tagLengths & kMaxStartTagLength; }
    std::uint32_t EndTagLength() const { return tagLengths >> 22; }
    void SetTagLengths(std::uint32_t startTag, std::uint32_t endTag) {
        tagLengths = startTag | (endTag << 22);
    }
    void SetStartTagLength(std::uint32_t startTag) { SetTagLengths(startTag, EndTagLength()); }
    void SetEndTagLength(std::uint32_t endTag) { SetTagLengths(StartTagLength(), endTag); }
    std::uint32_t ContentStart() const { return start + StartTagLength(); }
    std::uint32_t ContentLength() const { return length - StartTagLength() - EndTagLength(); }
    std::uint32_t End() const { return start + length; }
    bool Has(std::uint32_t flag) const { return (flags & flag) != 0; }
};
static_assert(sizeof(XmlElement) == 32);

// Records live in blocks of 65,536; growth copies at most one block and full blocks never move.
class CXmlElementTable {
public:
    static constexpr std::uint32_t kBlockShift = 16;
    static constexpr std::uint32_t kBlockSize = 1u << kBlockShift;

    XmlElement& operator[](std::uint32_t i) { return m_blocks[i >> kBlockShift][i & (kBlockSize - 1)]; }
    const XmlElement& operator[](std::uint32_t i) const {
        return m_blocks[i >> kBlockShift][i & (kBlockSize - 1)];
    }
    std::uint32_t Capacity() const { return m_capacity; }

    // Grows to at least n records (n = 0: by half of the used count), at most to the end of the next block.
    void Grow(std::uint32_t n, std::uint32_t used);
    // Replaces the table by a copy of the first used records of another.
    void CopyFrom(const CXmlElementTable& other, std::uint32_t used);

private:
    // Blocks are malloc'ed so that a growing block can be resized in place.
    struct FreeBlock {
        void operator()(XmlElement* block) const { std::free(block); }
    };
    using Block = std::unique_ptr<XmlElement[], FreeBlock>;

    static void ResizeBlock(Block& block, std::uint32_t records);
    std::uint32_t BlockRecords(std::uint32_t block) const;

    std::vector<Block> m_blocks; // the block-pointer array
    std::uint32_t m_capacity = 0;
};

} // namespace xmlref
