/*
 * Cuts weight readings out of the bytes an indicator sends. A receiver appends each received block
 * to a WeightFrameBuffer and then calls takeNewest, which follows key occurrences or, while the
 * key has never been seen, infers frame starts from the line silences that append records. Taken
 * and older bytes are dropped from the front, and dropFront shifts the stored gap offsets and
 * taken_ with them, so every position indexes the current bytes_. The keyless path locks onto a
 * frame length after one confirmed frame and keeps the frame before it in the buffer as the layout
 * reference for the next one.
 */
#include "WeightFrame.h"

#include <algorithm>
#include <vector>

namespace hestova {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr double minimumPause = 4; // character times
constexpr std::size_t pauseHistory = 8;

// The same bytes, but for digits that may differ.
bool sameLayout(std::string_view a, std::string_view b) {
    // Only equal lengths can match, and any digit matches any digit, so "+012345" and "+012350"
    // share a layout while "+01234 " does not.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return x == y || (isDigit(x) && isDigit(y));
           });
}

} // namespace

std::string extractWeight(std::string_view text, const FrameCut& cut) {
    if (!cut.key.empty()) {
        // Example: "A1,+012345B" with key ",", start 3, length 6 becomes ",+012345B", then
        // "012345B" after dropping 2 bytes, and the cut is "012345".
        const auto p = text.find(cut.key);
        if (p != std::string_view::npos)
            text.remove_prefix(p);
    }
    if (cut.start >= 1) {
        const auto drop = static_cast<std::size_t>(cut.start - 1);
        if (drop > text.size())
            return {};
        text.remove_prefix(drop);
    }
    if (cut.length <= 0)
        return {};
    return std::string(text.substr(0, static_cast<std::size_t>(cut.length)));
}

std::string reversed(std::string_view text) {
    return std::string(text.rbegin(), text.rend());
}

bool isWeightText(std::string_view text) {
    // Empty or all-blank text is rejected here, which keeps the front() call below valid.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return false;
    text.remove_prefix(first);
    if (text.front() == '+' || text.front() == '-')
        text.remove_prefix(1);
    return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

void WeightFrameBuffer::append(std::string_view bytes, std::span<const zv::LineGap> gaps) {
    for (const auto& gap : gaps) {
        // Offsets come relative to this block, so they are rebased by the bytes already held.
        gaps_.push_back({bytes_.size() + gap.offset, gap.characters});
        // Only silences of at least four character times feed usualPause, the eight newest at
        // most, but every gap is still stored as a possible frame start.
        if (gap.characters >= minimumPause) {
            silences_.push_back(gap.characters);
            if (silences_.size() > pauseHistory)
                silences_.pop_front();
        }
    }
    bytes_.append(bytes);
    if (bytes_.size() > capacity)
        dropFront(bytes_.size() - capacity);
}

void WeightFrameBuffer::clear() {
    bytes_.clear();
    gaps_.clear();
    silences_.clear();
    taken_.reset();
    lockedLength_ = 0;
    keySeen_ = false;
}

void WeightFrameBuffer::dropFront(std::size_t n) {
    bytes_.erase(0, n);
    // A gap at exactly offset n stays, at offset 0, as the silence before the new first byte.
    std::erase_if(gaps_, [&](const zv::LineGap& gap) { return gap.offset < n; });
    for (auto& gap : gaps_)
        gap.offset -= n;
    // When the taken frame's start is dropped the lock goes too, so lockedLength_ is non-zero only
    // while taken_ is set.
    if (taken_)
        taken_ = *taken_ >= n ? std::optional(*taken_ - n) : std::nullopt;
    if (!taken_)
        lockedLength_ = 0;
}

std::optional<std::string> WeightFrameBuffer::takeNewest(const FrameCut& cut, bool reversedOrder) {
    if (cut.length <= 0)
        return std::nullopt;
    const std::string text = reversedOrder ? reversed(bytes_) : bytes_;
    std::vector<std::size_t> keys;
    if (!cut.key.empty())
        for (auto p = text.find(cut.key); p != std::string::npos; p = text.find(cut.key, p + cut.key.size()))
            keys.push_back(p);
    // The flag latches: after one sighting the keyed path is used until clear, even when the
    // buffer holds no key.
    keySeen_ = keySeen_ || !keys.empty();
    return keySeen_ ? takeKeyed(text, cut, reversedOrder, keys) : takeKeyless(cut, reversedOrder);
}

std::optional<std::string> WeightFrameBuffer::takeKeyed(const std::string& text, const FrameCut& cut,
                                                        bool reversedOrder,
                                                        const std::vector<std::size_t>& keys) {
    const std::size_t skip = cut.start >= 1 ? static_cast<std::size_t>(cut.start - 1) : 0;
    const std::size_t length = static_cast<std::size_t>(cut.length);
    const std::size_t frameSpan = std::max(skip + length, cut.key.size());

    // Reading order is oldest first, except that reversed text has the newest frame first. Raw
    // bytes before a frame are older than it; a reversed frame's key is its last raw byte.
    const std::size_t size = text.size();
    std::optional<std::size_t> chosen;
    // Example: "A1,+012345BA1,+0123" has keys at 2 and 13; 13 + 2 + 6 exceeds 19, so 2 is chosen,
    // "012345" is cut and 10 bytes go, leaving "BA1,+0123".
    for (auto p : keys) {
        if (p + skip + length > size)
            continue;
        chosen = p;
        if (reversedOrder)
            break;
    }
    if (!chosen) {
        // Forward, the bytes before the first key go so an unfinished frame waits at the front;
        // reversed, the raw bytes through the newest key's last byte go.
        if (!keys.empty())
            dropFront(reversedOrder ? size - keys.front() : keys.front());
        return std::nullopt;
    }
    std::string weight = text.substr(*chosen + skip, length);
    dropFront(reversedOrder ? size - *chosen : *chosen + frameSpan);
    return weight;
}

double WeightFrameBuffer::usualPause() const {
    if (silences_.empty())
        return 0;
    std::vector<double> sorted(silences_.begin(), silences_.end());
    std::sort(sorted.begin(), sorted.end());
    // Up to two silences, the longest is used; otherwise the two longest are passed over, so 30,
    // 31, 32, 90, 200 gives 32.
    return sorted[sorted.size() <= 2 ? sorted.size() - 1 : sorted.size() - 3];
}

std::vector<std::size_t> WeightFrameBuffer::frameStarts() const {
    // A usual pause of 32 makes every gap of 16 character times or more a frame start.
    const double pause = std::max(minimumPause, usualPause() / 2);
    std::vector<std::size_t> starts;
    for (const auto& gap : gaps_)
        if (gap.characters >= pause)
            starts.push_back(gap.offset);
    return starts;
}

std::string WeightFrameBuffer::cutOf(std::size_t start, std::size_t length, const FrameCut& cut,
                                     bool reversedOrder) const {
    const std::string_view frame = std::string_view(bytes_).substr(start, length);
    const std::size_t skip = cut.start >= 1 ? static_cast<std::size_t>(cut.start - 1) : 0;
    return (reversedOrder ? reversed(frame) : std::string(frame))
        .substr(skip, static_cast<std::size_t>(cut.length));
}

std::optional<std::string> WeightFrameBuffer::takeLocked(const FrameCut& cut, bool reversedOrder) {
    const std::size_t length = lockedLength_;
    // This bar is looser than the half used for frame starts, so a shorter stall inside a locked
    // frame does not break the lock.
    const double insidePause = std::max(minimumPause, usualPause() * 3 / 4);
    std::optional<std::size_t> newest;
    // Blocks follow back to back from the taken frame, each checked against the block before it;
    // only the newest whole block is cut.
    for (std::size_t start = *taken_ + length; start + length <= bytes_.size(); start += length) {
        const std::string_view view(bytes_);
        const bool silentInside = std::any_of(gaps_.begin(), gaps_.end(), [&](const zv::LineGap& gap) {
            // Strict bounds: a silence at a block's first byte is the expected pause between
            // frames.
            return gap.offset > start && gap.offset < start + length && gap.characters >= insidePause;
        });
        if (silentInside || !sameLayout(view.substr(start, length), view.substr(start - length, length))) {
            lockedLength_ = 0;
            return std::nullopt;
        }
        newest = start;
    }
    if (!newest)
        return std::nullopt;
    std::string weight = cutOf(*newest, length, cut, reversedOrder);
    taken_ = newest;
    dropFront(*newest - length); // the frame before stays: the next frame is checked against it
    return weight;
}

std::optional<std::string> WeightFrameBuffer::takeKeyless(const FrameCut& cut, bool reversedOrder) {
    if (lockedLength_ > 0) {
        auto weight = takeLocked(cut, reversedOrder);
        // A nullopt with the lock held means the next block has not fully arrived; only a dropped
        // lock falls through to a new search.
        if (weight || lockedLength_ > 0)
            return weight;
    }
    const std::size_t skip = cut.start >= 1 ? static_cast<std::size_t>(cut.start - 1) : 0;
    const std::size_t length = static_cast<std::size_t>(cut.length);
    const std::vector<std::size_t> starts = frameStarts();
    // Index 2 is the lowest, since a candidate needs two earlier starts to measure two earlier
    // frames.
    for (std::size_t i = starts.size(); i-- > 2;) {
        const std::size_t start = starts[i];
        if (taken_ && start <= *taken_)
            break; // taken already, and so is everything older
        const std::size_t frameLength = start - starts[i - 1];
        const std::size_t end = start + frameLength;
        // Example: with starts 0, 8, 16, 24 in 32 bytes, the frame at 24 is 8 long and ends with
        // the buffer, and 8 to 16 and 16 to 24 match its length.
        const bool whole = i + 1 < starts.size() ? starts[i + 1] == end : bytes_.size() == end;
        if (starts[i - 1] - starts[i - 2] != frameLength || skip + length > frameLength || !whole)
            continue;
        const std::string_view frame = std::string_view(bytes_).substr(start, frameLength);
        if (!sameLayout(frame, std::string_view(bytes_).substr(starts[i - 1], frameLength)))
            continue;
        std::string weight = cutOf(start, frameLength, cut, reversedOrder);
        taken_ = start;
        lockedLength_ = frameLength;
        // Afterwards the reference frame sits at 0 and taken_ equals frameLength, the state
        // takeLocked expects.
        dropFront(starts[i - 1]); // the frame before stays: the next frame is checked against it
        return weight;
    }
    return std::nullopt;
}

} // namespace hestova
