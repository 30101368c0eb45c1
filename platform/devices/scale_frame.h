#pragma once

#include <cstddef>
#include <string>

namespace zv {

// The frame layout of a weighbridge indicator's format name (comma, stx, plain); any other text is
// taken as a layout itself.
std::string scaleFrameLayout(const std::string& format);

// The frame an indicator sends for `weight`: the layout with {sign} as "+" or "-", {weight} as the
// weight's digits zero-padded to `digits`, and the escapes \xHH \r \n \\. `weightAt`, when given,
// receives the offset of the first weight digit.
std::string scaleFrame(const std::string& layout, long long weight, int digits = 6,
                       std::size_t* weightAt = nullptr);

} // namespace zv
