// Frames in any of the three formats as 24-bit rows of blue, green and red.
#pragma once

#include <cstdint>
#include <vector>

namespace sorvalo {

struct PackedFrame {
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    int format = 0; // 0 RGB24, 1 RGB32, 2 YUY2
    int width = 0;
    int height = 0;
    int stride = 0; // bytes between the data's rows
};

// The rows the data must hold for its format: none for a size of 0, a format above 2 or data
// shorter than height rows a stride apart.
bool HoldsFrame(const PackedFrame& frame);

// Bottom-up rows of width x 3 bytes, rowLength apart (the rest of each row zero): RGB24 as it
// comes, a row's bytes at most; RGB32 and YUY2 by way of YV12, YUY2 turned from top-down.
std::vector<std::uint8_t> BottomUpBgr(const PackedFrame& frame, int rowLength);

} // namespace sorvalo
