/*
 * Keeps recent records in two fixed halves. Append copies tag, header and payload into the current
 * half. Swap makes the other half current and empty while keeping the old one as previous. WriteTo
 * sends the previous half and then the current one to a record file. Reset zeroes everything and
 * makes half 0 current with no previous half.
 */
#include "media/prerecord.h"

#include <algorithm>
#include <string>

namespace cadrivo {

namespace {

// The offset of the first video record, walking the records by their header lengths; npos when
// there is none.
std::size_t FirstVideoRecord(const std::uint8_t* data, std::size_t filled) {
    // Only audio records have a fixed length, so the walk can step over them alone; any other tag
    // ends it.
    std::size_t at = 0;
    while (at + vico::kTagSize <= filled) {
        if (vico::IsTag(data + at, vico::kVideoTag)) {
            // The whole video record header must lie within the filled bytes, since WriteTo
            // patches it.
            if (at + vico::kVideoRecordOverhead > filled) {
                break;
            }
            return at;
        }
        if (!vico::IsTag(data + at, vico::kAudioTag)) {
            break;
        }
        at += vico::kAudioRecordOverhead + vico::kAudioPayloadSize;
    }
    return std::string::npos;
}

} // namespace

PreRecordMemory::PreRecordMemory() {
    for (auto& half : halves_) {
        half.assign(kHalfSize, 0);
    }
}

void PreRecordMemory::Reset(std::uint32_t startGap) {
    for (auto& half : halves_) {
        std::fill(half.begin(), half.end(), 0);
    }
    used_ = {};
    startGap_ = {startGap, 0};
    current_ = 0;
    previous_ = -1;
}

bool PreRecordMemory::Append(const char* tag, const void* header, std::size_t headerSize,
                             const std::uint8_t* payload, std::size_t length) {
    const std::size_t size = vico::kTagSize + headerSize + length;
    std::size_t& used = used_[current_];
    // Compared as the room left so that used + size cannot overflow; used stays at most kHalfSize.
    if (kHalfSize - used < size) {
        return false;
    }
    std::uint8_t* at = halves_[current_].data() + used;
    std::memcpy(at, tag, vico::kTagSize);
    std::memcpy(at + vico::kTagSize, header, headerSize);
    std::memcpy(at + vico::kTagSize + headerSize, payload, length);
    used += size;
    return true;
}

void PreRecordMemory::Swap(std::uint32_t startGap) {
    previous_ = current_;
    current_ = 1 - current_;
    // Only the count is reset; the old bytes stay until they are overwritten.
    used_[current_] = 0;
    startGap_[current_] = startGap;
}

bool PreRecordMemory::WriteTo(CRecordFile& file) {
    const int first = previous_ >= 0 ? previous_ : current_;
    std::uint8_t* data = halves_[first].data();
    const std::size_t video = FirstVideoRecord(data, used_[first]);
    if (video == std::string::npos) {
        return false;
    }
    // Patched in place in the host's byte order, so the kept half carries this gap from then on.
    std::memcpy(data + video + vico::kTagSize + vico::kSincePreviousOffset, &startGap_[first], 4);
    if (previous_ >= 0) {
        file.WriteRaw(halves_[previous_].data(), used_[previous_]);
    }
    file.WriteRaw(halves_[current_].data(), used_[current_]);
    return true;
}

} // namespace cadrivo
