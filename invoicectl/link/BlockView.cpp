/*
 * Encodes and decodes the places of the block for BlockView. Integers and doubles are stored as
 * unaligned little-endian bytes, and texts as zero-ended byte runs cut at GBK character
 * boundaries. The command state byte goes through atomic_ref, so its release store publishes the
 * places written before it. Every accessor indexes from data_ without a bounds check, so callers
 * pass places from the layout.
 */
#include "link/BlockView.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

namespace invoice {
namespace {

bool isLeadByte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

bool isTrailByte(unsigned char c) {
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE);
}

std::uint64_t readLittleEndian(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    // Starts from the last byte so that byte ends up in the top bits.
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

void writeLittleEndian(unsigned char* bytes, std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace

// Walks whole characters: a lead byte followed by a valid trail byte counts as two bytes, and any
// other byte counts as one. Example: "A" followed by a two-byte character, with limit 2: after
// "A", at is 1; the pair would end at 3 > 2, so 1 is returned.
std::size_t gbkCutLength(std::string_view text, std::size_t limit) {
    std::size_t at = 0;
    while (at < text.size()) {
        const bool pair = isLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() &&
                          isTrailByte(static_cast<unsigned char>(text[at + 1]));
        const std::size_t step = pair ? 2 : 1;
        if (at + step > limit)
            break;
        at += step;
    }
    return at;
}

std::int32_t BlockView::readInt(Place place) const {
    return static_cast<std::int32_t>(readLittleEndian(data_ + place.offset, 4));
}

void BlockView::writeInt(Place place, std::int32_t value) const {
    writeLittleEndian(data_ + place.offset, static_cast<std::uint32_t>(value), 4);
}

double BlockView::readDouble(Place place) const {
    return std::bit_cast<double>(readLittleEndian(data_ + place.offset, 8));
}

void BlockView::writeDouble(Place place, double value) const {
    writeLittleEndian(data_ + place.offset, std::bit_cast<std::uint64_t>(value), 8);
}

std::string BlockView::readText(Place place) const {
    const auto* start = reinterpret_cast<const char*>(data_ + place.offset);
    return std::string(start, std::find(start, start + place.width, '\0'));
}

std::size_t BlockView::writeText(Place place, std::string_view text, std::uint32_t limit) const {
    // The shorter of the caller's limit and the place width bounds the copy. No zero byte is
    // written after the text.
    const std::size_t length = gbkCutLength(text, std::min(limit, place.width));
    std::memcpy(data_ + place.offset, text.data(), length);
    return length;
}

void BlockView::clear(Place place) const {
    std::memset(data_ + place.offset, 0, place.width);
}

std::uint8_t BlockView::commandState() const {
    // The acquire load pairs with the peer's release of its answer, so the places it wrote before
    // setting Done are visible here.
    return std::atomic_ref<std::uint8_t>(data_[place::kCommandState.offset]).load(std::memory_order_acquire);
}

void BlockView::setCommandState(std::uint8_t state) const {
    std::atomic_ref<std::uint8_t>(data_[place::kCommandState.offset]).store(state, std::memory_order_release);
}

} // namespace invoice
