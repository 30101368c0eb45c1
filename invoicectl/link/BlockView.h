// Reading and writing the places of the exchange block. Numbers are unaligned little-endian; the
// command state byte is the one place both sides hand over with release and acquire ordering.
#pragma once

#include "link/BlockLayout.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace invoice {

// The longest start of text of at most limit bytes that does not end inside a GBK character.
std::size_t gbkCutLength(std::string_view text, std::size_t limit);

class BlockView {
public:
    explicit BlockView(unsigned char* data = nullptr) : data_(data) {}
    explicit operator bool() const { return data_ != nullptr; }
    unsigned char* data() const { return data_; }

    std::int32_t readInt(Place place) const;
    void writeInt(Place place, std::int32_t value) const;
    double readDouble(Place place) const;
    void writeDouble(Place place, double value) const;
    std::uint8_t readByte(Place place) const { return data_[place.offset]; }
    void writeByte(Place place, std::uint8_t value) const { data_[place.offset] = value; }

    // Up to the first zero byte or the end of the place.
    std::string readText(Place place) const;
    // Writes the start of text (at most limit bytes, cut at a character boundary) over the start of the
    // place, nothing else; returns the bytes written.
    std::size_t writeText(Place place, std::string_view text, std::uint32_t limit) const;
    std::size_t writeText(Place place, std::string_view text) const {
        return writeText(place, text, place.width);
    }
    void clear(Place place) const;

    std::uint8_t commandState() const;
    void setCommandState(std::uint8_t state) const;

private:
    unsigned char* data_;
};

} // namespace invoice
