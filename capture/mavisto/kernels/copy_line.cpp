#include "kernels/copy_line.h"

#include "cpu/cpu_features.h"

#include <cstring>

namespace mavisto {

void CopyLineMmx(void* destination, const void* source, std::uint32_t n) {
    std::memcpy(destination, source, n);
}

// Ordinary (cached) stores: the tasks and the sinker read the output frame right after the method.
void CopyLineSse(void* destination, const void* source, std::uint32_t n) {
    std::memcpy(destination, source, n);
}

CopyLineFnPtr CopyLineFor(std::uint32_t cpuFlags) {
    return (cpuFlags & cpu::kCpuSse) ? CopyLineSse : CopyLineMmx;
}

void DoubleLine(void* destination1, void* destination2, const void* source, std::uint32_t n) {
    std::memcpy(destination1, source, n);
    std::memcpy(destination2, source, n);
}

} // namespace mavisto
