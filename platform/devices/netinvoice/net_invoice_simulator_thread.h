// The network invoicing simulator on a thread of the calling process, answering once constructed and
// stopped at destruction.
#pragma once

#include "netinvoice/net_invoice_service.h"

#include <future>
#include <thread>

namespace zv::netinvoice {

// Runs a NetInvoiceService and its NetInvoiceServer on a background thread. The constructor
// returns only once the server has bound its socket and called the ready callback. If binding
// throws, the constructor joins the thread and rethrows that error. The destructor stops the
// server first and then joins the thread.
class SimulatorThread {
public:
    // service_ is declared before server_, so the service already exists when the server takes its
    // reference.
    explicit SimulatorThread(ServiceOptions options = {}) : service_(std::move(options)), server_(service_) {
        std::promise<void> ready;
        auto answering = ready.get_future();
        thread_ = std::thread([&] {
            try {
                server_.run([&] { ready.set_value(); });
            } catch (...) {
                ready.set_exception(std::current_exception());
            }
        });
        try {
            // This blocks until the ready callback fires, or rethrows the exception that run
            // stored in the promise.
            answering.get();
        } catch (...) {
            // The thread must be joined before rethrowing, because destroying a joinable
            // std::thread calls std::terminate.
            thread_.join();
            throw;
        }
    }
    ~SimulatorThread() {
        // stop has to come before join, because run keeps serving until it is stopped and join
        // would otherwise wait forever.
        server_.stop();
        thread_.join();
    }
    SimulatorThread(const SimulatorThread&) = delete;
    SimulatorThread& operator=(const SimulatorThread&) = delete;

    NetInvoiceService& service() { return service_; }

private:
    NetInvoiceService service_;
    NetInvoiceServer server_;
    std::thread thread_;
};

} // namespace zv::netinvoice
