#pragma once

// Tests measure how much memory the process took at its peak while they ran.

namespace zv::excel::testing {

// The peak resident memory from construction on, over what was resident then (Linux: the peak is
// reset through /proc/self/clear_refs).
class PeakMemory {
public:
    PeakMemory();
    double grownMiB() const;

private:
    long startKiB_;
};

} // namespace zv::excel::testing
