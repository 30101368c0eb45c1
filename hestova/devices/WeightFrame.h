// Cutting the weight out of the weighbridge indicator's frames. Frames are single-byte text: every
// position and count here is in bytes.
#pragma once

#include "serial/line_gap.h"

#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// Bytes received from the indicator, accumulated until a complete frame is there, with the silences
// of the line before some of them.
//
// Keyed: a frame starts at an occurrence of the key characters and is complete once the whole weight
// after its start has arrived.
//
// Keyless (the key empty or never seen on the line): indicators send fixed-length frames over and
// over with a pause between them, so a frame starts where the line was silent for clearly longer than
// within a frame: at least four character times and half the usual pause (the recent silences but
// the two longest). A first frame is taken only when the two frames before it had its length between
// such starts, it arrived whole with nothing after it but the next start, and it has the layout of the
// frame before it (the same bytes but for digits). From then on every further block of that length is
// a frame as long as it keeps the layout of the one before and the line is not silent inside it for
// three quarters of the usual pause: timing that a busy machine blurs (pauses seen short, split or
// lost in a burst) does not lose the frames. Anything else shows nothing: a cut from a doubtful start
// could be a weight the indicator never sent.
class WeightFrameBuffer {
public:
    static constexpr std::size_t capacity = 4096;

    // `gaps` are offsets in `bytes`.
    void append(std::string_view bytes, std::span<const zv::LineGap> gaps = {});
    void clear();

    // The cut of the newest complete frame not taken before; nullopt while there is none. With
    // `reversedOrder` the bytes are read last to first, as the indicator writes them backwards.
    std::optional<std::string> takeNewest(const FrameCut& cut, bool reversedOrder);

    std::size_t size() const { return bytes_.size(); }

private:
    std::optional<std::string> takeKeyed(const std::string& text, const FrameCut& cut, bool reversedOrder,
                                         const std::vector<std::size_t>& keys);
    std::optional<std::string> takeKeyless(const FrameCut& cut, bool reversedOrder);
    // The next frames of the length locked on; drops the lock when they do not fit.
    std::optional<std::string> takeLocked(const FrameCut& cut, bool reversedOrder);
    std::string cutOf(std::size_t start, std::size_t length, const FrameCut& cut, bool reversedOrder) const;
    // The usual pause between frames, in character times (0 before any).
    double usualPause() const;
    std::vector<std::size_t> frameStarts() const;
    void dropFront(std::size_t n);

    std::string bytes_;
    std::vector<zv::LineGap> gaps_;    // offsets in bytes_
    std::deque<double> silences_;      // the latest silences that may part frames, in character times
    std::optional<std::size_t> taken_; // keyless: start of the frame taken last, in bytes_
    std::size_t lockedLength_ = 0;     // keyless: the frame length locked on, 0 while none
    bool keySeen_ = false;
};

} // namespace hestova
