#pragma once

#include "serial/serial_port.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>

namespace gyrolo {

struct WriteOutcome {
    std::size_t total = 0;  // bytes sent
    bool immediate = false; // done at the first attempt
    bool failed = false;
};

// One open port as the protocols see it. The serial backend drives a real port; tests record the calls.
class PortLine {
public:
    virtual ~PortLine() = default;
    virtual bool configure(const zv::SerialSettings& settings) = 0; // false: refused
    virtual void purge() = 0;
    virtual WriteOutcome write(std::span<const std::uint8_t> bytes) = 0;
    virtual void clearError() = 0;
    virtual void lowerModemLines() = 0;
};

class PortBackend {
public:
    virtual ~PortBackend() = default;
    // Opens "COM<comPort>"; null when it cannot be opened.
    virtual std::unique_ptr<PortLine> open(int comPort, bool exclusive) = 0;
};

PortBackend& portBackend();
// Replaces the serial backend (null restores it). Only while no protocol object exists.
void setPortBackend(PortBackend* backend);

// Held from opening a port to closing it, so that the slots of one port take turns.
std::mutex& portMutex(int comPort);

// Debugger output of the port routines: stderr when GYROLO_TRACE is set.
void trace(std::string_view text);
void setTraceSink(std::function<void(std::string_view)> sink);

// Pauses of the protocols (wake-up waits, gaps between bytes).
void pause(std::chrono::milliseconds duration);
void setPauseFunction(std::function<void(std::chrono::milliseconds)> function);

} // namespace gyrolo
