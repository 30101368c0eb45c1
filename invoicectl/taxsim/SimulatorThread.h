// The simulator on a thread of the calling process, started at construction (once it has announced
// itself) and stopped at destruction.
#pragma once

#include "taxsim/TaxSimulator.h"

#include <future>
#include <thread>

namespace taxsim {

class SimulatorThread {
public:
    explicit SimulatorThread(Options options = {}) : simulator_(std::move(options)) {
        std::promise<void> ready;
        auto announced = ready.get_future();
        thread_ = std::thread([&] {
            try {
                simulator_.run([&] { ready.set_value(); });
            } catch (...) {
                ready.set_exception(std::current_exception());
            }
        });
        try {
            announced.get();
        } catch (...) {
            thread_.join();
            throw;
        }
    }
    ~SimulatorThread() {
        simulator_.stop();
        thread_.join();
    }
    SimulatorThread(const SimulatorThread&) = delete;
    SimulatorThread& operator=(const SimulatorThread&) = delete;

    TaxSimulator& simulator() { return simulator_; }

private:
    TaxSimulator simulator_;
    std::thread thread_;
};

} // namespace taxsim
