#pragma once

#include "media/record_file.h"

#include <array>
#include <cstdint>
#include <vector>

namespace cadrivo {

// Two half-megabyte memories of records ("H264" and "VGSM" with their headers). Records go into the
// current half; when one does not fit, the halves swap and the record is lost, so the memory holds
// the last half and whatever the current half has gathered since.
class PreRecordMemory {
public:
    static constexpr std::size_t kHalfSize = 524288;

    PreRecordMemory();
    // Both halves empty and zeroed; half 0 current with the given start gap.
    void Reset(std::uint32_t startGap);
    // Appends a whole record; false (nothing written) when it does not fit the current half.
    bool Append(const char* tag, const void* header, std::size_t headerSize, const std::uint8_t* payload,
                std::size_t length);
    // The other half becomes current, empty, with the given start gap; the half left is kept.
    void Swap(std::uint32_t startGap);
    // Writes the previous half (when there is one) and then the current half into the file, once the
    // first of them holds a video record, whose milliseconds become that half's start gap; false when
    // there is no video record.
    bool WriteTo(CRecordFile& file);
    std::size_t Filled(int half) const { return used_[half]; }
    int Current() const { return current_; }

private:
    std::array<std::vector<std::uint8_t>, 2> halves_;
    std::array<std::size_t, 2> used_{};
    std::array<std::uint32_t, 2> startGap_{};
    int current_ = 0;
    int previous_ = -1;
};

} // namespace cadrivo
