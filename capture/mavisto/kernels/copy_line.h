#pragma once

#include <cstdint>

namespace mavisto {

// Line copies handed to the methods in the DeinterlaceInfo block.
void CopyLineMmx(void* destination, const void* source, std::uint32_t n);
void CopyLineSse(void* destination, const void* source, std::uint32_t n);

// The copy routine for a CPU flag word: SSE when it has the SSE bit.
using CopyLineFnPtr = void (*)(void*, const void*, std::uint32_t);
CopyLineFnPtr CopyLineFor(std::uint32_t cpuFlags);

// Writes source to both destinations.
void DoubleLine(void* destination1, void* destination2, const void* source, std::uint32_t n);

} // namespace mavisto
