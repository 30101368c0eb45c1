/*
 * Rearranges a frame's pixels in place for the flip and mirror tasks, stepping from row to row by
 * the layout's row step.
 */
#include "tasks/flip_mirror_tasks.h"

#include <algorithm>
#include <utility>

namespace sorvalo {

void FlipRows(BYTE* pixels, const FrameLayout& layout) {
    for (int i = 0; i < layout.height / 2; ++i) {
        // The size_t product keeps the row offset from overflowing int on large frames.
        BYTE* top = pixels + static_cast<std::size_t>(i) * layout.rowStep;
        BYTE* bottom = pixels + static_cast<std::size_t>(layout.height - 1 - i) * layout.rowStep;
        std::swap_ranges(top, top + layout.rowStep, bottom);
    }
}

void MirrorRows(BYTE* pixels, const FrameLayout& layout) {
    // YUY2 stores two pixels in four bytes with lumas at bytes 0 and 2. For example, width 6 gives
    // 3 units, and the middle unit 1 only has its lumas swapped.
    const bool pairs = layout.format == kFrameYuy2;
    const int unitBytes = pairs ? 4 : BytesPerPixel(layout.format);
    const int units = pairs ? layout.width / 2 : layout.width;
    for (int row = 0; row < layout.height; ++row) {
        BYTE* line = pixels + static_cast<std::size_t>(row) * layout.rowStep;
        // The loop includes left == right so that an odd middle unit still gets its luma swap
        // while its byte swap is skipped.
        for (int left = 0, right = units - 1; left <= right; ++left, --right) {
            BYTE* a = line + left * unitBytes;
            BYTE* b = line + right * unitBytes;
            if (left < right)
                std::swap_ranges(a, a + unitBytes, b);
            if (pairs) {
                std::swap(a[0], a[2]);
                if (left < right)
                    std::swap(b[0], b[2]);
            }
        }
    }
}

} // namespace sorvalo
