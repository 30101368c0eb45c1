/*
 * Reads kB figures from /proc/self/status: the constructor resets the peak through clear_refs and
 * keeps VmRSS, then grownMiB takes VmHWM less that start.
 */
#include "peak_memory.h"

#include <fstream>
#include <stdexcept>
#include <string>

namespace zv::excel::testing {
namespace {

// A "Name:  1234 kB" line of /proc/self/status.
long statusKiB(const std::string& name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(name + ":", 0) == 0)
            return std::stol(line.substr(name.size() + 1));
    throw std::runtime_error("no " + name + " in /proc/self/status");
}

} // namespace

PeakMemory::PeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
    startKiB_ = statusKiB("VmRSS");
}

double PeakMemory::grownMiB() const {
    // For example, a VmHWM of 51200 kB over a 40960 kB start gives 10.0 MiB.
    return (statusKiB("VmHWM") - startKiB_) / 1024.0;
}

} // namespace zv::excel::testing
