/*
 * Checks packed frames and turns them into bottom-up 24-bit BGR rows. rowBytesRead gives the bytes
 * used from each source row; HoldsFrame checks them against the data length and BottomUpBgr copies
 * them. RGB32 and YUY2 go through a Yv12Picture, and YUY2 rows are written reversed because they
 * arrive top-down.
 */
#include "files/packed_bgr.h"

#include "colour/yv12.h"

#include <algorithm>
#include <cstring>

namespace sorvalo {

namespace {

int rowBytesRead(const PackedFrame& frame) {
    switch (frame.format) {
    case 0:
        // RGB24 reads at most one stride, so a stride shorter than width * 3 is accepted for
        // format 0.
        return std::min(frame.width * 3, frame.stride);
    case 1:
        return frame.width * 4;
    default:
        return frame.width * 2;
    }
}

} // namespace

bool HoldsFrame(const PackedFrame& frame) {
    if (!frame.data || frame.length == 0 || frame.width <= 0 || frame.height <= 0 || frame.stride <= 0 ||
        frame.format < 0 || frame.format > 2 || frame.width > (1 << 16) || frame.height > (1 << 16))
        return false;
    const int read = rowBytesRead(frame);
    if (frame.format != 0 && frame.stride < read)
        return false;
    // The last row needs only the bytes read, not a full stride: height 2, stride 16 and 15 bytes
    // read fit in 31 bytes.
    return static_cast<std::uint64_t>(frame.height - 1) * static_cast<std::uint64_t>(frame.stride) + read <=
           frame.length;
}

std::vector<std::uint8_t> BottomUpBgr(const PackedFrame& frame, int rowLength) {
    // Zero-filled, so the padding past width * 3 stays zero.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(rowLength) * frame.height, 0);
    if (frame.format == 0) {
        const int bytes = std::min(rowBytesRead(frame), rowLength);
        for (int row = 0; row < frame.height; ++row)
            std::memcpy(out.data() + static_cast<std::size_t>(row) * rowLength,
                        frame.data + static_cast<std::size_t>(row) * frame.stride, bytes);
        return out;
    }
    Yv12Picture planes(frame.width, frame.height);
    if (frame.format == 1) {
        BgraToYv12(frame.data, frame.stride, false, planes);
        Yv12ToBgr(planes, out.data(), rowLength, false);
    } else {
        YuyvToYv12(frame.data, frame.stride, false, planes);
        Yv12ToBgr(planes, out.data(), rowLength, true);
    }
    return out;
}

} // namespace sorvalo
