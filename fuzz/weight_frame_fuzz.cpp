// The weighbridge frame buffer fed any bytes in any block sizes with any line silences between them:
// cuts are never longer than asked and the buffer stays within its capacity.
#include "WeightFrame.h"
#include "fuzz_input.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zv::fuzz::Input input(data, size);
    hestova::FrameCut cut;
    cut.key = std::string(input.take(input.byte() % 4));
    cut.start = static_cast<int>(input.byte() % 40) - 4;
    cut.length = static_cast<int>(input.byte() % 24) - 2;
    const bool reversedOrder = input.byte() & 1;
    (void)hestova::extractWeight(input.rest(), cut);
    (void)hestova::isWeightText(input.rest());

    hestova::WeightFrameBuffer buffer;
    while (!input.empty()) {
        const std::string_view block = input.take(1 + input.byte() % 32);
        // Up to three silences at offsets in the block, in ascending order, some of them long.
        std::vector<zv::LineGap> gaps;
        for (unsigned count = input.byte() % 4, i = 0; i < count; ++i) {
            const std::size_t offset = input.byte() % (block.size() + 1);
            if (offset >= block.size() || (!gaps.empty() && offset <= gaps.back().offset))
                continue;
            gaps.push_back({offset, input.byte() / 4.0});
        }
        buffer.append(block, gaps);
        if (buffer.size() > hestova::WeightFrameBuffer::capacity)
            std::abort();
        if (const auto weight = buffer.takeNewest(cut, reversedOrder))
            if (cut.length >= 0 && weight->size() > static_cast<std::size_t>(cut.length))
                std::abort();
    }
    return 0;
}
