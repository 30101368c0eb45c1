// A stand-in for the tax invoicing software: it shares the exchange block with the invoice control,
// answers the print, preview and query messages, issues invoices from a running number and keeps
// them (a JSON record and a readable rendering each) with its current number in its output folder,
// from which it goes on after a restart. Its misbehaviours can be scripted, so that every failure
// path of the control can be reached.
#pragma once

#include "link/BlockView.h"
#include "link/SharedBlock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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
    bool stallAfterIssue = false;       // keep a printed invoice, then never answer (a crash midway)
};

struct Options {
    std::string blockName{invoice::kBlockName};
    std::filesystem::path outputDir;             // empty: nothing kept
    std::function<void(const std::string&)> log; // a line (UTF-8) per answered command
    // The current invoice unless the output folder keeps one. Numbers of fewer than eight digits are
    // padded with zeros, as the depot program stores them. An empty number: no invoice available.
    std::string invoiceCode = "3200174130";
    std::string firstNumber = "00000001";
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

class AnswererClaim;
class InvoiceStore;

class TaxSimulator {
public:
    explicit TaxSimulator(Options options);
    ~TaxSimulator();

    // Opens the block, takes the output folder and what it keeps, shows its current and last printed
    // invoice in the block, answers a command that an ended predecessor left unanswered (done when it is
    // the invoice the predecessor kept last without answering, else failed), binds the calling
    // thread's message queue, announces the thread id and digest, calls ready, then serves messages
    // until stop. Throws std::runtime_error when the block, the folder or the queue cannot be had, or
    // when another stand-in answers on the block.
    void run(const std::function<void()>& ready = {});
    // From any thread: ends run soon after.
    void stop();

    void setBehaviour(const Behaviour& behaviour);
    // Invoices issued so far (those the output folder kept included).
    std::vector<Invoice> issued() const;
    // The code and number the next invoice gets (an empty number: none).
    std::pair<std::string, std::string> current() const;

private:
    void takeOutputFolder();
    void showInvoices();
    void answerInterruptedCommand();
    void announce();
    void serve(std::uint32_t message);
    int print(bool preview);
    void showPrinted(const Invoice* invoice);
    int query();
    Invoice readInvoice() const;
    void note(const std::string& line) const;
    // The number after number that the output folder keeps no invoice of.
    std::string freeNumberAfter(const std::string& code, const std::string& number) const;
    Behaviour behaviour() const;

    Options options_;
    CSharedBlock block_;
    invoice::BlockView view_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint32_t> threadId_{0};
    std::string announcedDate_;
    std::unique_ptr<AnswererClaim> claim_;
    std::unique_ptr<InvoiceStore> store_;
    mutable std::mutex mutex_; // behaviour_, issued_ and the current invoice
    Behaviour behaviour_;
    std::vector<Invoice> issued_;
    std::string code_, number_;
    std::optional<Invoice> unanswered_; // kept by an ended predecessor at its current number
};

} // namespace taxsim
