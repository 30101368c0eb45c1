// Cutting the weight out of the weighbridge indicator's frames. Frames are single-byte text: every
// position and count here is in bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hestova {

// Where the weight sits in a frame: [称重器n] keychar, strstart and strlen.
struct FrameCut {
    std::string key; // key characters (GBK bytes); empty or absent: counting starts at the frame's start
    int start = 0;   // position of the weight, the key characters being position 1
    int length = 0;  // number of weight characters
};

// The cut: the `length` characters that start `start` - 1 characters after the first occurrence of
// the key, or after the text's start when the key does not occur. Shorter when the text ends early.
std::string extractWeight(std::string_view text, const FrameCut& cut);

// The text reversed byte by byte (indicators that send their reading last digit first).
std::string reversed(std::string_view text);

// A whole-kilogram reading: optional leading blanks, an optional sign, then at least one digit.
bool isWeightText(std::string_view text);

// Bytes received from the indicator, accumulated until a complete frame is there. A frame starts at
// an occurrence of the key characters; when the key is empty or has never been seen on the line,
// what arrives is taken as frames from the first byte on. A frame is complete once the whole weight
// after its start has arrived.
class WeightFrameBuffer {
public:
    static constexpr std::size_t capacity = 4096;

    void append(std::string_view bytes);
    void clear();

    // The cut of the newest complete frame, consuming the bytes up to its end; nullopt while no
    // frame is complete. With `reversedOrder` the bytes are read last to first, as the indicator
    // writes them backwards.
    std::optional<std::string> takeNewest(const FrameCut& cut, bool reversedOrder);

    std::size_t size() const { return bytes_.size(); }

private:
    std::string bytes_;
    bool keySeen_ = false;
};

} // namespace hestova
