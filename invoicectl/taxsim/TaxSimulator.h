// A stand-in for the tax invoicing software: it shares the exchange block with the invoice control,
// answers the print, preview and query messages, issues invoices from a running number and keeps
// them (a JSON record and a readable rendering each) in its output folder. Its misbehaviours can be
// scripted, so that every failure path of the control can be reached.
#pragma once

#include "link/BlockView.h"
#include "link/SharedBlock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace taxsim {

struct Behaviour {
    std::chrono::milliseconds delay{0}; // before each answer
    int failCode = 0;                   // answer every command with this failure code
    bool silent = false;                // never answer
    bool late = false;                  // answer only after the control gave up waiting
    bool wrongDigest = false;           // announce a digest the control does not accept
    bool threadIdZero = false;          // announce thread id 0
    int queryItemCount = -1;            // item count to report in query answers (-1: the invoice's)
};

struct Options {
    std::string blockName{invoice::kBlockName};
    std::filesystem::path outputDir;             // empty: nothing written
    std::function<void(const std::string&)> log; // a line (UTF-8) per answered command
    std::string invoiceCode = "3200174130";
    std::string firstNumber = "00000001"; // empty: no invoice available
    Behaviour behaviour;
};

// One issued invoice; texts as the block holds them (GBK).
struct Invoice {
    std::string code, number, date;
    std::uint8_t type = 1;
    std::string reversedCode, reversedNumber;
    std::vector<std::pair<std::string, std::string>> buyer;              // attribute, value
    std::vector<std::vector<std::pair<std::string, std::string>>> items; // per item: attribute, value
    double total = 0.0;
    std::vector<std::pair<std::string, std::string>> tradeData; // key, value
    std::vector<std::pair<std::string, std::string>> currency;  // attribute, value
    bool reversed = false;
};

class TaxSimulator {
public:
    explicit TaxSimulator(Options options);

    // Opens the block, binds the calling thread's message queue, announces the thread id, digest and
    // current invoice, calls ready, then serves messages until stop. Throws std::runtime_error when
    // the block or the queue cannot be made.
    void run(const std::function<void()>& ready = {});
    // From any thread: ends run soon after.
    void stop();

    void setBehaviour(const Behaviour& behaviour);
    // Invoices issued so far.
    std::vector<Invoice> issued() const;

private:
    void announce();
    void serve(std::uint32_t message);
    int print(bool preview);
    int query();
    Invoice readInvoice() const;
    // The path of the rendering, or empty when no output folder is set.
    std::filesystem::path writeFiles(const Invoice& invoice, bool preview) const;
    void note(const std::string& line) const;
    void advanceNumber();
    Behaviour behaviour() const;

    Options options_;
    CSharedBlock block_;
    invoice::BlockView view_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint32_t> threadId_{0};
    std::string announcedDate_;
    mutable std::mutex mutex_; // behaviour_ and issued_
    Behaviour behaviour_;
    std::vector<Invoice> issued_;
};

} // namespace taxsim
