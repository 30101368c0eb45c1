#include "WeightFrame.h"

#include <algorithm>
#include <vector>

namespace hestova {

std::string extractWeight(std::string_view text, const FrameCut& cut) {
    if (!cut.key.empty()) {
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
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return false;
    text.remove_prefix(first);
    if (text.front() == '+' || text.front() == '-')
        text.remove_prefix(1);
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void WeightFrameBuffer::append(std::string_view bytes) {
    bytes_.append(bytes);
    if (bytes_.size() > capacity)
        bytes_.erase(0, bytes_.size() - capacity);
}

void WeightFrameBuffer::clear() {
    bytes_.clear();
    keySeen_ = false;
}

std::optional<std::string> WeightFrameBuffer::takeNewest(const FrameCut& cut, bool reversedOrder) {
    if (cut.length <= 0)
        return std::nullopt;
    const std::string text = reversedOrder ? reversed(bytes_) : bytes_;
    const std::size_t skip = cut.start >= 1 ? static_cast<std::size_t>(cut.start - 1) : 0;
    const std::size_t length = static_cast<std::size_t>(cut.length);
    const std::size_t frameSpan = std::max(skip + length, cut.key.size());

    std::vector<std::size_t> keys;
    if (!cut.key.empty())
        for (auto p = text.find(cut.key); p != std::string::npos; p = text.find(cut.key, p + cut.key.size()))
            keys.push_back(p);
    keySeen_ = keySeen_ || !keys.empty();

    if (!keySeen_) {
        // No key on the line: the received text is the frame.
        if (text.size() < skip + length)
            return std::nullopt;
        std::string weight = text.substr(skip, length);
        bytes_.clear();
        return weight;
    }

    // Reading order is oldest first, except that reversed text has the newest frame first. Raw
    // bytes before a frame are older than it; a reversed frame's key is its last raw byte.
    const std::size_t size = text.size();
    std::optional<std::size_t> chosen;
    for (auto p : keys) {
        if (p + skip + length > size)
            continue;
        chosen = p;
        if (reversedOrder)
            break;
    }
    if (!chosen) {
        if (!keys.empty())
            bytes_.erase(0, reversedOrder ? size - keys.front() : keys.front());
        return std::nullopt;
    }
    std::string weight = text.substr(*chosen + skip, length);
    bytes_.erase(0, reversedOrder ? size - *chosen : *chosen + frameSpan);
    return weight;
}

} // namespace hestova
