#include "taxsim/TaxSimulator.h"

#include "ipc/thread_messages.h"
#include "link/AttributePlaces.h"
#include "link/PeerDigest.h"
#include "taxsim/AnswererClaim.h"
#include "taxsim/InvoiceFiles.h"
#include "taxsim/InvoiceStore.h"
#include "xml/XmlDocument.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <thread>
#include <tuple>

using namespace invoice;

namespace taxsim {
namespace {

// Codes written to the last-error place when a command fails. kInterrupted is used only for a
// command found waiting at start.
constexpr int kNoInvoiceAvailable = 35;
constexpr int kNotWritten = 68;
constexpr int kReversalOfUnissued = 238;
constexpr int kReversedTwice = 228;
constexpr int kUnknownInvoice = 261;
constexpr int kInterrupted = 57;
constexpr int kNoAnswer = -1; // print: leave the command unanswered
constexpr std::uint32_t kWakeUp = 0x0012;

std::string gbk(std::string_view utf8) {
    return CXmlDocument::ConvertUtf8ToAnsi(utf8);
}

// Local time as fixed-width text, for example 2000-01-02 03:04:05; the fixed width lets
// showInvoices order invoices by comparing these texts.
std::string nowText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// The number after number, keeping its width (00000009 -> 00000010).
std::string nextNumber(const std::string& number) {
    // Carries from the right: a 9 becomes 0 and the digit before it is raised. When every digit
    // was 9 the width grows, so 999 gives 1000, and an empty number gives 1.
    std::string next = number;
    for (auto digit = next.rbegin(); digit != next.rend(); ++digit) {
        if (*digit < '9') {
            ++*digit;
            return next;
        }
        *digit = '0';
    }
    return "1" + next;
}

// number with at least eight digits, as the depot program stores it (1234 -> 00001234).
std::string padded(const std::string& number) {
    // Empty texts and texts with a non-digit come back unchanged, as do numbers of eight digits or
    // more: A12 stays A12 and 123456789 keeps its nine digits.
    const bool digits =
        !number.empty() && std::ranges::all_of(number, [](char c) { return c >= '0' && c <= '9'; });
    return digits && number.size() < 8 ? std::string(8 - number.size(), '0') + number : number;
}

} // namespace

TaxSimulator::TaxSimulator(Options options) : options_(std::move(options)), behaviour_(options_.behaviour) {}

TaxSimulator::~TaxSimulator() = default;

void TaxSimulator::setBehaviour(const Behaviour& behaviour) {
    const std::lock_guard lock(mutex_);
    behaviour_ = behaviour;
}

Behaviour TaxSimulator::behaviour() const {
    const std::lock_guard lock(mutex_);
    return behaviour_;
}

std::vector<Invoice> TaxSimulator::issued() const {
    const std::lock_guard lock(mutex_);
    return issued_;
}

std::pair<std::string, std::string> TaxSimulator::current() const {
    const std::lock_guard lock(mutex_);
    return {code_, number_};
}

void TaxSimulator::stop() {
    // The flag ends the loop in run at its next pass. The posted message only wakes the receive
    // early; its wParam is not 1, so it is not served.
    stopping_.store(true);
    zv::postThreadMessage(threadId_.load(), {kWakeUp, 0, 0});
}

void TaxSimulator::run(const std::function<void()>& ready) {
    // The folder is taken, and the block's invoice places and any left command are settled, before
    // the thread id and digest are written and ready is called.
    if (!block_.Open(options_.blockName))
        throw std::runtime_error("the exchange block cannot be opened");
    claim_ = std::make_unique<AnswererClaim>(options_.blockName);
    view_ = BlockView(block_.GetView());
    takeOutputFolder();
    zv::ThreadMessageQueue queue; // bound before its id is announced
    threadId_.store(queue.threadId());
    showInvoices();
    answerInterruptedCommand();
    view_.writeInt(place::kPeerThreadId,
                   behaviour().threadIdZero ? 0 : static_cast<std::int32_t>(queue.threadId()));
    announce();
    if (ready)
        ready();
    while (!stopping_.load()) {
        // The 200 ms timeout bounds how long stop and a change of local date take to act on.
        const auto message = queue.receive(std::chrono::milliseconds(200));
        if (localDateText(std::chrono::system_clock::now()) != announcedDate_)
            announce(); // a new day needs a new digest
        if (message && message->wParam == 1)
            serve(message->message);
    }
    block_.Close();
    view_ = BlockView();
    // Releasing the store gives up the output folder it took.
    store_.reset();
    claim_.reset();
}

// The invoices the folder keeps, and the current invoice it keeps, past any invoice it holds.
void TaxSimulator::takeOutputFolder() {
    // Starts from the configured code and padded first number; with no output folder these stay
    // current and nothing is read or kept.
    std::string code = options_.invoiceCode;
    std::string number = padded(options_.firstNumber);
    std::vector<Invoice> issued;
    if (!options_.outputDir.empty()) {
        store_ = std::make_unique<InvoiceStore>(options_.outputDir);
        issued = store_->issued();
        // Marks as reversed each type-1 invoice that a type-2 invoice in the folder names,
        // comparing padded numbers, so a second reversal still fails after a restart.
        for (const Invoice& red : issued)
            for (Invoice& original : issued)
                if (red.type == 2 && original.type == 1 && original.code == red.reversedCode &&
                    original.number == padded(red.reversedNumber))
                    original.reversed = true;
        // A saved current invoice replaces the configured one unless the configured number is
        // empty, so a run without a current invoice stays without one.
        if (const auto saved = store_->current(); saved && !number.empty()) {
            code = saved->first;
            number = padded(saved->second);
            // Kept at the current number: its predecessor ended before it answered.
            const auto kept = std::ranges::find_if(issued, [&](const Invoice& invoice) {
                return invoice.code == code && invoice.number == number;
            });
            if (kept != issued.end())
                unanswered_ = *kept;
        }
        // If files already exist at the current number, the next number with no files is taken
        // instead. The result is saved before any command is served.
        if (!number.empty() && store_->holds(code, number))
            number = freeNumberAfter(code, number);
        if (!number.empty() && !store_->saveCurrent(code, number))
            throw std::runtime_error("cannot keep the current invoice in " + options_.outputDir.string());
    }
    const std::lock_guard lock(mutex_);
    issued_ = std::move(issued);
    code_ = code;
    number_ = number;
}

std::string TaxSimulator::freeNumberAfter(const std::string& code, const std::string& number) const {
    std::string next = nextNumber(number);
    // Without a store only the next number is given. With one, numbers whose files exist are
    // skipped: after 00000005, with 00000006 held, the result is 00000007.
    while (store_ && store_->holds(code, next))
        next = nextNumber(next);
    return next;
}

// The current invoice and the last one printed, as this stand-in knows them: the block may still show
// what an ended predecessor left there.
void TaxSimulator::showInvoices() {
    // Read before taking the lock below, because current() locks mutex_ itself and std::mutex is
    // not recursive.
    const auto [code, number] = current();
    view_.clear(place::kCurrentCode);
    view_.clear(place::kCurrentNumber);
    view_.writeText(place::kCurrentCode, code);
    view_.writeText(place::kCurrentNumber, number);
    const std::lock_guard lock(mutex_);
    // The last printed invoice is the greatest by date, then code, then number. An empty list
    // leaves the printed places empty.
    const auto last = std::ranges::max_element(issued_, {}, [](const Invoice& invoice) {
        return std::tie(invoice.date, invoice.code, invoice.number);
    });
    showPrinted(last == issued_.end() ? nullptr : &*last);
}

// A command still waiting was sent to an answerer that has ended. The print of the invoice it kept
// without answering is done, with that invoice in the printed places; any other is failed: its invoice
// is not kept, as the current and last printed invoice now show.
void TaxSimulator::answerInterruptedCommand() {
    // Only a waiting print, preview or query is settled; any other state is left as found.
    const std::uint8_t state = view_.commandState();
    if (state != kStatePrint && state != kStatePreview && state != kStateQuery)
        return;
    if (state == kStatePrint && unanswered_) {
        // The block's invoice, given the kept invoice's code, number and date, must render to the
        // same JSON as the kept one for the print to count as done.
        Invoice asked = readInvoice();
        asked.code = unanswered_->code;
        asked.number = unanswered_->number;
        asked.date = unanswered_->date;
        if (invoiceJson(asked) == invoiceJson(*unanswered_)) {
            note("print left by an ended tax software: invoice " + asked.code + " " + asked.number +
                 " kept, answered");
            showPrinted(&*unanswered_);
            view_.setCommandState(kStateDone);
            return;
        }
    }
    note("command state " + std::to_string(state) + " left by an ended tax software: failed with " +
         std::to_string(kInterrupted));
    view_.writeInt(place::kLastError, kInterrupted);
    view_.setCommandState(kStateFailed);
}

void TaxSimulator::announce() {
    const auto now = std::chrono::system_clock::now();
    announcedDate_ = localDateText(now);
    // The digest depends on the time passed in; announcedDate_ lets run announce again when the
    // local date moves on. wrongDigest writes a default-constructed digest instead.
    const PeerDigest digest = behaviour().wrongDigest ? PeerDigest{} : peerDigest(now);
    std::copy(digest.begin(), digest.end(), view_.data() + place::kPeerDigest.offset);
}

void TaxSimulator::serve(std::uint32_t message) {
    const std::uint8_t expected = message == WM_INVOICE_PRINT     ? kStatePrint
                                  : message == WM_INVOICE_PREVIEW ? kStatePreview
                                  : message == WM_INVOICE_QUERY   ? kStateQuery
                                                                  : kStateNone;
    // Unknown messages, and messages whose command state is not the one in the block, are dropped
    // unanswered.
    if (expected == kStateNone || view_.commandState() != expected)
        return;
    // Copied once, so a concurrent setBehaviour cannot change this answer midway.
    const Behaviour script = behaviour();
    if (script.silent)
        return;
    // late waits until the control sets the state back to idle, then answers over it; stop also
    // ends the wait.
    if (script.late)
        while (view_.commandState() != kStateIdle && !stopping_.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(script.delay);
    // A nonzero failCode answers without doing the work, so nothing is printed, kept or
    // renumbered.
    int result = script.failCode;
    if (result == 0)
        result = message == WM_INVOICE_QUERY ? query() : print(message == WM_INVOICE_PREVIEW);
    // kNoAnswer, from a stalled print, leaves the command state as it is. Any other nonzero result
    // is written as the last error before the failed state.
    if (result == kNoAnswer)
        return;
    if (result != 0) {
        note("command " + std::to_string(message) + " failed with " + std::to_string(result));
        view_.writeInt(place::kLastError, result);
    }
    view_.setCommandState(result == 0 ? kStateDone : kStateFailed);
}

Invoice TaxSimulator::readInvoice() const {
    Invoice invoice;
    invoice.type = view_.readByte(place::kInvoiceType);
    invoice.reversedCode = view_.readText(place::kReversedCode);
    invoice.reversedNumber = view_.readText(place::kReversedNumber);
    for (const auto& [name, source] : kBuyerAttributes)
        invoice.buyer.emplace_back(name, view_.readText(source));
    // Clamped to 0..kMaxItems, so a bad count neither goes negative nor reads past the item
    // places.
    const int count = std::clamp(view_.readInt(place::kItemCount), 0, kMaxItems);
    for (int i = 0; i < count; ++i) {
        auto& fields = invoice.items.emplace_back();
        for (const auto& [name, field] : kItemAttributes)
            fields.emplace_back(name, view_.readText(item::at(i, field)));
    }
    invoice.total = view_.readDouble(place::kTotal);
    // Only non-empty trade values are taken, and only the first for each key.
    for (const TradePlace& trade : kTradePlaces) {
        const std::string value = view_.readText(trade.place);
        const bool known =
            std::ranges::any_of(invoice.tradeData, [&](const auto& kv) { return kv.first == trade.key; });
        if (!value.empty() && !known)
            invoice.tradeData.emplace_back(trade.key, value);
    }
    for (const auto& [name, source] : kCurrencyAttributes)
        invoice.currency.emplace_back(name, view_.readText(source));
    return invoice;
}

int TaxSimulator::print(bool preview) {
    Invoice invoice = readInvoice();
    // A preview takes no number and leaves the current invoice and issued_ unchanged; it only
    // replaces the preview files.
    if (preview) {
        if (store_ && !store_->keepPreview(invoice))
            return kNotWritten;
        note("preview" + (store_ ? ": " + store_->renderingOf(invoice, true).string() : std::string()));
        return 0;
    }
    std::tie(invoice.code, invoice.number) = current();
    if (invoice.number.empty())
        return kNoInvoiceAvailable;
    std::optional<std::size_t> original; // of a reversal; only this thread changes issued_
    {
        const std::lock_guard lock(mutex_);
        // A reversal (type 2) must name a type-1 invoice issued here, matched with its number
        // padded, that is not yet reversed. The index is kept so that invoice can be marked after
        // the files are written.
        if (invoice.type == 2) {
            const auto found = std::ranges::find_if(issued_, [&](const Invoice& issued) {
                return issued.type == 1 && issued.code == invoice.reversedCode &&
                       issued.number == padded(invoice.reversedNumber);
            });
            if (found == issued_.end())
                return kReversalOfUnissued;
            if (found->reversed)
                return kReversedTwice;
            original = static_cast<std::size_t>(found - issued_.begin());
        }
    }
    invoice.date = nowText();
    // Files are written before any in-memory change, so a failed write leaves issued_ and the
    // current number as they were.
    if (store_ && !store_->keepIssued(invoice)) {
        note("invoice " + invoice.code + " " + invoice.number + " could not be written");
        return kNotWritten;
    }
    // The files stay on disk but the current number is not advanced, so the next start finds an
    // invoice at its current number and takes it as unanswered_.
    if (behaviour().stallAfterIssue) {
        note("invoice " + invoice.code + " " + invoice.number + " kept; no answer");
        while (!stopping_.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return kNoAnswer;
    }
    // Worked out outside the lock because it queries the store. With 00000009 printed and 00000010
    // already on disk, the next number is 00000011.
    const std::string next = freeNumberAfter(invoice.code, invoice.number);
    {
        const std::lock_guard lock(mutex_);
        if (original)
            issued_[*original].reversed = true;
        issued_.push_back(invoice);
        number_ = next;
    }
    if (store_ && !store_->saveCurrent(invoice.code, next))
        note("the current invoice " + next + " could not be written"); // the next start skips past it
    note("printed invoice " + invoice.code + " " + invoice.number +
         (store_ ? ": " + store_->renderingOf(invoice, false).string() : std::string()));
    showPrinted(&invoice);
    view_.clear(place::kCurrentNumber);
    view_.writeText(place::kCurrentNumber, next);
    return 0;
}

// The print result of the invoice; all empty without one.
void TaxSimulator::showPrinted(const Invoice* invoice) {
    // All six result places are cleared first, so a null invoice leaves them empty.
    for (const Place result : {place::kPrintedCode, place::kPrintedNumber, place::kMachineCode,
                               place::kPrintDate, place::kOperator, place::kTaxCode})
        view_.clear(result);
    if (!invoice)
        return;
    view_.writeText(place::kPrintedCode, invoice->code);
    view_.writeText(place::kPrintedNumber, invoice->number);
    view_.writeText(place::kMachineCode, "499000000001");
    view_.writeText(place::kPrintDate, invoice->date);
    view_.writeText(place::kOperator, gbk("开票员"));
    // The first four characters of the code followed by the number: code 3200174130 and number
    // 00000001 give 320000000001.
    view_.writeText(place::kTaxCode, invoice->code.substr(0, 4) + invoice->number);
}

int TaxSimulator::query() {
    // Compared exactly as read, with no padding, unlike the numbers of reversals.
    const std::string code = view_.readText(place::kQueriedCode);
    const std::string number = view_.readText(place::kQueriedNumber);
    Invoice found;
    {
        const std::lock_guard lock(mutex_);
        const auto match = std::ranges::find_if(
            issued_, [&](const Invoice& issued) { return issued.code == code && issued.number == number; });
        if (match == issued_.end())
            return kUnknownInvoice;
        found = *match;
    }
    view_.writeByte(place::kInvoiceType, found.type);
    const int count = static_cast<int>(found.items.size());
    // Fields are indexed in kItemAttributes order, the order readInvoice builds them in; at most
    // kMaxItems items are written.
    for (int i = 0; i < std::min(count, kMaxItems); ++i)
        for (std::size_t field = 0; field < std::size(kItemAttributes); ++field) {
            view_.clear(item::at(i, kItemAttributes[field].place));
            view_.writeText(item::at(i, kItemAttributes[field].place), found.items[i][field].second);
        }
    // A scripted count of 0 or more replaces the true item count in the answer.
    const int scripted = behaviour().queryItemCount;
    view_.writeInt(place::kItemCount, scripted >= 0 ? scripted : count);
    view_.writeDouble(place::kTotal, found.total);
    return 0;
}

void TaxSimulator::note(const std::string& line) const {
    if (options_.log)
        options_.log(line);
}

} // namespace taxsim
