// The network invoicing software as a simulator: it hands out the current invoice code and number,
// issues invoices against them (advancing the number), checks every issue request, can be told to
// refuse a service with a code and message, and keeps every request it was sent.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::netinvoice {

struct Refusal {
    std::string code;    // JG_DM
    std::string message; // JG_MS
};

struct ServiceOptions {
    // Keeps the current invoice ("current") and every request ("requests/") when set.
    std::filesystem::path dataDir;
    std::string invoiceCode = "144031900111";
    std::string firstNumber = "00000001"; // when the data folder keeps no current invoice
    std::function<void(const std::string&)> log = {};
};

struct ReceivedRequest {
    std::string service;
    std::string text; // unpacked
};

class NetInvoiceService {
public:
    explicit NetInvoiceService(ServiceOptions options);

    // The whole reply (header and packed reply) to the text of one call.
    std::string answerCall(std::string_view callText);
    // The reply XML to one unpacked request of a service.
    std::string answer(std::string_view service, std::string_view request);

    // Refuses every request of the service with the refusal (nothing: serves it again).
    void refuse(const std::string& service, std::optional<Refusal> refusal);
    std::vector<ReceivedRequest> requests() const;
    // The code and number the next invoice gets.
    std::pair<std::string, std::string> current() const;

private:
    std::string issue(std::string_view request);
    void keep(std::string_view service, std::string_view request);
    void saveCurrent() const;
    void note(const std::string& line) const;

    ServiceOptions options_;
    mutable std::mutex mutex_;
    std::string code_;
    std::string number_;
    std::map<std::string, Refusal, std::less<>> refusals_;
    std::vector<ReceivedRequest> requests_;
    unsigned long long keptRequests_ = 0; // the number of the last request file
};

// The service on the user's socket; run serves until stop.
class NetInvoiceServer {
public:
    explicit NetInvoiceServer(NetInvoiceService& service);
    ~NetInvoiceServer();
    NetInvoiceServer(const NetInvoiceServer&) = delete;
    NetInvoiceServer& operator=(const NetInvoiceServer&) = delete;

    // Binds the socket (replacing one left by an ended simulator; refusing while another answers),
    // calls ready, then serves one call at a time. Throws std::runtime_error when it cannot bind.
    void run(const std::function<void()>& ready = {});
    // From any thread or a signal thread.
    void stop();

private:
    void serveOne(int client);

    NetInvoiceService& service_;
    std::filesystem::path path_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
};

} // namespace zv::netinvoice
