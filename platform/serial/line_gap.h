// A silence of a serial line, as the reader saw it.
#pragma once

#include <cstddef>

namespace zv {

struct LineGap {
    std::size_t offset = 0; // the byte that ended the silence, in the text it belongs to
    double characters = 0;  // how long the line was silent before it, in character times
};

} // namespace zv
