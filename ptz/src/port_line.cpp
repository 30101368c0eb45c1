/*
 * Supplies the serial backend, which opens "COM<n>" through zv::SerialPort and adapts it to
 * PortLine. It also holds the process-wide hooks the protocols share: a replaceable backend
 * pointer, one mutex per port number, and trace and pause functions a test may substitute. The
 * hooks are copied under hooksMutex and called only after it is released, so a sink or pause
 * function may set hooks itself without deadlocking.
 */
#include "port_line.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

namespace gyrolo {
namespace {

class SerialLine final : public PortLine {
public:
    explicit SerialLine(zv::SerialPort port) : port_(std::move(port)) {}

    // The port's configure result is negated: a falsy result from it means the settings were
    // accepted.
    bool configure(const zv::SerialSettings& settings) override { return !port_.configure(settings); }
    void purge() override { port_.purge(); }
    WriteOutcome write(std::span<const std::uint8_t> bytes) override {
        const auto result = port_.write(bytes);
        return {result.written, result.immediate, static_cast<bool>(result.error)};
    }
    void clearError() override { port_.purge(zv::PurgeTarget::Output); }
    // A line without modem control (a pseudo-terminal) has nothing to lower.
    void lowerModemLines() override { port_.setModemLines(false, false); }

private:
    zv::SerialPort port_;
};

class SerialBackend final : public PortBackend {
public:
    std::unique_ptr<PortLine> open(int comPort, bool exclusive) override {
        zv::SerialPort port;
        // A truthy result from open is a failure, reported as null; the port is moved into a line
        // only after it opened.
        if (port.open("COM" + std::to_string(comPort),
                      exclusive ? zv::PortAccess::Exclusive : zv::PortAccess::Shared))
            return nullptr;
        return std::make_unique<SerialLine>(std::move(port));
    }
};

SerialBackend serialBackend;
// Atomic, so portBackend may be read from any thread while setPortBackend stores.
std::atomic<PortBackend*> currentBackend{&serialBackend};

std::mutex hooksMutex;
std::function<void(std::string_view)> traceSink;
std::function<void(std::chrono::milliseconds)> pauseFunction;

} // namespace

PortBackend& portBackend() {
    return *currentBackend.load();
}

void setPortBackend(PortBackend* backend) {
    currentBackend.store(backend != nullptr ? backend : &serialBackend);
}

std::mutex& portMutex(int comPort) {
    static std::mutex tableMutex;
    // Mutexes are made on first request and never erased. std::map keeps element references valid
    // across inserts, so the returned reference stays usable after the table lock is released.
    static std::map<int, std::mutex> mutexes;
    std::scoped_lock lock(tableMutex);
    return mutexes[comPort];
}

void trace(std::string_view text) {
    std::function<void(std::string_view)> sink;
    {
        std::scoped_lock lock(hooksMutex);
        sink = traceSink;
    }
    if (sink) {
        sink(text);
    } else if (std::getenv("GYROLO_TRACE") != nullptr) {
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
}

void setTraceSink(std::function<void(std::string_view)> sink) {
    std::scoped_lock lock(hooksMutex);
    traceSink = std::move(sink);
}

void pause(std::chrono::milliseconds duration) {
    std::function<void(std::chrono::milliseconds)> function;
    {
        std::scoped_lock lock(hooksMutex);
        function = pauseFunction;
    }
    // Without a substitute, the calling thread really sleeps for the duration.
    if (function)
        function(duration);
    else
        std::this_thread::sleep_for(duration);
}

void setPauseFunction(std::function<void(std::chrono::milliseconds)> function) {
    std::scoped_lock lock(hooksMutex);
    pauseFunction = std::move(function);
}

} // namespace gyrolo
