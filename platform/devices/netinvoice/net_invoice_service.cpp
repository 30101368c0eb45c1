/*
 * Plays the network invoicing software's side of the protocol. NetInvoiceServer listens on a Unix
 * socket, reads one call per connection from a client of the same user, and hands its text to
 * NetInvoiceService::answerCall. answerCall decodes the call, checks the declared length, unpacks
 * the request and answers it under a mutex. Each request is kept in memory and, given a data
 * folder, as a numbered file; configured refusals come first, then QUERY_CUR_INV_NO returns the
 * current code and number, and INVOICE validates a one-line invoice and advances the number. The
 * pair is saved after every change so a restart continues from it.
 */
#include "netinvoice/net_invoice_service.h"

#include "decimal/decimal.h"
#include "netinvoice/net_invoice_wire.h"

#include <QString>
#include <QXmlStreamReader>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <regex>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace zv::netinvoice {
namespace {

// A call longer than 1 MiB closes the connection with no answer.
constexpr std::size_t kMaxCall = 1 << 20;
const std::string kQuery = "QUERY_CUR_INV_NO";
const std::string kInvoice = "INVOICE";
const std::string kInterfaceCode = "JBCL1";

// The leaf elements of a request by "PARENT/NAME" (the first of each), and how often each element
// occurs; nothing when the text is not well-formed.
struct ParsedRequest {
    std::string root;
    std::map<std::string, std::string, std::less<>> leaves;
    std::map<std::string, int, std::less<>> counts;
    std::map<std::string, std::string, std::less<>> sizes; // size attribute by element

    std::string value(std::string_view path) const {
        const auto found = leaves.find(path);
        return found == leaves.end() ? std::string() : found->second;
    }
    bool has(std::string_view path) const { return leaves.contains(path); }
    int count(std::string_view name) const {
        const auto found = counts.find(name);
        return found == counts.end() ? 0 : found->second;
    }
};

// Every element becomes a leaf keyed by parent and name, parents included, holding only the text
// read after its last child closed; try_emplace keeps the first of duplicates.
std::optional<ParsedRequest> parse(std::string_view text, std::string& error) {
    QXmlStreamReader xml(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    ParsedRequest parsed;
    std::vector<std::string> open;
    std::string content;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const std::string name = xml.name().toString().toStdString();
            if (open.empty())
                parsed.root = name;
            ++parsed.counts[name];
            if (xml.attributes().hasAttribute("size"))
                parsed.sizes[name] = xml.attributes().value("size").toString().toStdString();
            open.push_back(name);
            content.clear();
        } else if (xml.isCharacters()) {
            // Character pieces are appended, so text the reader delivers in several parts is
            // joined.
            content += xml.text().toString().toStdString();
        } else if (xml.isEndElement()) {
            const std::string name = open.back();
            open.pop_back();
            const std::string path = (open.empty() ? std::string() : open.back() + "/") + name;
            parsed.leaves.try_emplace(path, content);
            content.clear();
        }
    }
    if (xml.hasError()) {
        error = xml.errorString().toStdString();
        return std::nullopt;
    }
    return parsed;
}

std::optional<Decimal> positive(const std::string& text) {
    const auto value = Decimal::parse(text);
    // Zero, negative and unparseable values all give nothing.
    if (!value || value->isNegative() || value->isZero())
        return std::nullopt;
    return value;
}

std::string nextNumber(const std::string& number) {
    // Adds one and pads to the old width, but at least 8 digits: "00000041" gives "00000042", "7"
    // gives "00000008", "999" gives "00001000".
    const unsigned long long value = std::stoull(number.empty() ? "0" : number) + 1;
    char text[24];
    std::snprintf(text, sizeof text, "%0*llu", static_cast<int>(std::max<std::size_t>(number.size(), 8)),
                  value);
    return text;
}

std::string dateToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// The highest number of the request files ("000012-INVOICE.xml") in the folder; 0 without any.
unsigned long long highestRequestNumber(const std::filesystem::path& folder) {
    unsigned long long highest = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        unsigned long long number = 0;
        const auto [end, failed] = std::from_chars(name.data(), name.data() + name.size(), number);
        // Only names starting with digits and then '-' count; an unreadable folder leaves 0.
        if (failed == std::errc() && end != name.data() && *end == '-')
            highest = std::max(highest, number);
    }
    return highest;
}

} // namespace

NetInvoiceService::NetInvoiceService(ServiceOptions options)
    : options_(std::move(options)), code_(options_.invoiceCode), number_(options_.firstNumber) {
    // Saved state outranks the options: a readable code and number replace invoiceCode and
    // firstNumber, and numbering continues after the highest kept request file.
    if (!options_.dataDir.empty()) {
        std::filesystem::create_directories(options_.dataDir / "requests");
        keptRequests_ = highestRequestNumber(options_.dataDir / "requests");
        std::ifstream saved(options_.dataDir / "current");
        std::string code, number;
        if (saved >> code >> number) {
            code_ = code;
            number_ = number;
        }
    }
    // At most 18 digits, so nextNumber's increment stays within unsigned long long.
    const auto digits = [](const std::string& text) {
        return !text.empty() && text.size() <= 18 &&
               std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
    };
    if (code_.empty() || !digits(number_))
        throw std::runtime_error("the current invoice needs a code and a number of up to 18 digits");
    // Written at once so the folder holds the validated starting pair.
    saveCurrent();
}

std::string NetInvoiceService::answerCall(std::string_view callText) {
    const auto call = decodeCall(callText);
    if (!call)
        return undeliveredReply("1000", "请求报文不完整。");
    const std::string_view packed(call->packed);
    // The declared length is compared with the packed text without surrounding whitespace: "
    // abc\n" counts 3, and an all-whitespace text counts 0.
    const std::size_t trimmedLength = [&] {
        const auto first = packed.find_first_not_of(" \t\r\n");
        return first == std::string_view::npos ? 0 : packed.find_last_not_of(" \t\r\n") - first + 1;
    }();
    std::string reply;
    // A length mismatch still gets a packed reply with 0000 in the header and 1000 inside; only a
    // call that cannot be decoded is answered as undelivered.
    if (call->length != std::to_string(trimmedLength))
        reply = replyXml("1000", "请求报文长度不符：声明" + call->length + "，实际" +
                                     std::to_string(trimmedLength) + "。");
    else
        reply = answer(call->service, unpack(packed));
    return withHeader("0000", pack(reply));
}

std::string NetInvoiceService::answer(std::string_view service, std::string_view request) {
    const std::lock_guard lock(mutex_);
    keep(service, request);
    // A refusal set through refuse answers its service with the configured code before any
    // parsing, but after the request has been kept.
    if (const auto refusal = refusals_.find(service); refusal != refusals_.end()) {
        note(std::string(service) + " refused: " + refusal->second.code);
        return replyXml(refusal->second.code, refusal->second.message);
    }
    std::string error;
    const auto parsed = parse(request, error);
    if (!parsed)
        return replyXml("1001", "请求报文格式错误：" + error);
    if (parsed->root != "ROOT")
        return replyXml("1001", "请求报文格式错误：根元素不是ROOT。");
    if (service == kQuery) {
        if (parsed->value("INPUT_CONDITION/PYCODE") != kInterfaceCode)
            return replyXml("1002", "接口编码错误。");
        note("QUERY_CUR_INV_NO: " + code_ + " " + number_);
        return replyXml("0000", "", code_, number_);
    }
    if (service == kInvoice)
        return issue(request);
    return replyXml("1009", "未知的服务：" + std::string(service));
}

// Checks an issue request against the current invoice and its own figures, then issues it.
std::string NetInvoiceService::issue(std::string_view request) {
    std::string error;
    // answer has already parsed this same text without error, so the result is present here.
    const ParsedRequest r = *parse(request, error);
    const auto fpt = [&](const char* name) {
        return r.value(std::string("FPT/") + name);
    };
    const auto line = [&](const char* name) {
        return r.value(std::string("SPH_JL/") + name);
    };
    // Exactly one invoice head and one goods line, each under its expected parent; SPH_JLS must
    // also declare size "1".
    if (r.count("SG_FP_XX") != 1 || r.count("FPT") != 1 || r.count("SPH_JLS") != 1 ||
        r.count("SPH_JL") != 1 || !r.has("ROOT/SG_FP_XX") || !r.has("SG_FP_XX/FPT") ||
        !r.has("SPH_JLS/SPH_JL"))
        return replyXml("1001", "请求报文格式错误：应有一张发票和一行商品。");
    const auto size = r.sizes.find("SPH_JLS");
    if (size == r.sizes.end() || size->second != "1")
        return replyXml("1001", "请求报文格式错误：商品行数与size不符。");
    if (fpt("PYCODE") != kInterfaceCode)
        return replyXml("1002", "接口编码错误。");
    if (fpt("KPLX") != "1")
        return replyXml("1003", "开票类型错误。");
    // The request must name the current code, as both FP_DM and YFPDM, and the current number;
    // anything else fails with 2001 and reports the current pair.
    if (fpt("FP_DM") != code_ || fpt("FPHM") != number_ || fpt("YFPDM") != code_)
        return replyXml("2001",
                        "发票代码或号码不是当前发票（当前发票代码" + code_ + "，号码" + number_ + "）。");
    if (!std::regex_match(fpt("KPRQ"), std::regex(R"(\d{4}-\d{2}-\d{2})")))
        return replyXml("1004", "开票日期格式错误。");
    if (fpt("XHFMC").empty())
        return replyXml("1005", "销货方名称不能为空。");
    if (line("SPMC").empty())
        return replyXml("1006", "商品名称不能为空。");
    const auto total = positive(fpt("KPHJJE"));
    const auto amount = positive(line("SPJE"));
    const auto quantity = positive(line("SPSL"));
    const auto price = positive(line("SPDJ"));
    if (!total || !amount || !quantity || !price)
        return replyXml("1007", "金额、数量和单价必须是正数。");
    // Total and line amount must be equal as decimals, not merely close.
    if (*total != *amount)
        return replyXml("1007", "开票合计金额与商品金额不符。");
    // The unit price has four decimals: its product with the quantity may differ from the amount by
    // half a unit of the fourth decimal per unit of quantity, plus the amount's own rounding.
    const Decimal difference = *price * *quantity - *amount;
    // For quantity 3, allowed is 0.00015 + 0.005 = 0.00515; a price of 3.3333 times 3 is 9.9999,
    // which is 0.0001 off an amount of 10.00 and passes.
    const Decimal allowed = *quantity * *Decimal::parse("0.00005") + *Decimal::parse("0.005");
    if ((difference.isNegative() ? -difference : difference) > allowed)
        return replyXml("1008", "单价乘数量与金额不符。");

    // The issued pair is copied before the number advances; the advance is saved before replying,
    // and the reply and log carry the issued pair.
    const std::string code = code_;
    const std::string number = number_;
    number_ = nextNumber(number_);
    saveCurrent();
    note("INVOICE issued: " + code + " " + number + " " + fpt("XHFMC") + " " + fpt("KPHJJE") + " (" +
         dateToday() + ")");
    return replyXml("0000", "", code, number);
}

void NetInvoiceService::refuse(const std::string& service, std::optional<Refusal> refusal) {
    const std::lock_guard lock(mutex_);
    if (refusal)
        refusals_[service] = *refusal;
    else
        refusals_.erase(service);
}

std::vector<ReceivedRequest> NetInvoiceService::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

std::pair<std::string, std::string> NetInvoiceService::current() const {
    const std::lock_guard lock(mutex_);
    return {code_, number_};
}

// Numbered after every request the folder keeps already, earlier runs' included; none is written over.
void NetInvoiceService::keep(std::string_view service, std::string_view request) {
    // Every request is remembered in memory, even refused or malformed ones.
    requests_.push_back({std::string(service), std::string(request)});
    if (options_.dataDir.empty())
        return;
    std::string safeService(service);
    // Only letters, digits and '_' stay in the service name, so it cannot add path parts to the
    // file name.
    std::erase_if(safeService, [](unsigned char c) { return !std::isalnum(c) && c != '_'; });
    int fd = -1;
    std::filesystem::path path;
    // O_EXCL makes creation fail on an existing name; the loop then tries the next number, leaving
    // keptRequests_ past every number taken.
    do {
        char name[32];
        std::snprintf(name, sizeof name, "%06llu-", ++keptRequests_);
        path = options_.dataDir / "requests" / (name + safeService + ".xml");
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EEXIST);
    if (fd < 0) {
        note("the request could not be kept: " + path.string() + ": " + std::strerror(errno));
        return;
    }
    // Writes loop until the whole text is out, retrying on EINTR; a failed write is logged and the
    // partial file stays.
    for (std::string_view left = request; !left.empty();) {
        const ssize_t written = ::write(fd, left.data(), left.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            note("the request could not be kept whole: " + path.string());
            break;
        }
        left.remove_prefix(static_cast<std::size_t>(written));
    }
    ::close(fd);
}

void NetInvoiceService::saveCurrent() const {
    if (options_.dataDir.empty())
        return;
    const auto path = options_.dataDir / "current";
    // Written to current.new and renamed over current, so a reader of current sees either the old
    // pair or the new one.
    std::ofstream(path.string() + ".new") << code_ << ' ' << number_ << '\n';
    std::filesystem::rename(path.string() + ".new", path);
}

void NetInvoiceService::note(const std::string& line) const {
    if (options_.log)
        options_.log(line);
}

NetInvoiceServer::NetInvoiceServer(NetInvoiceService& service) : service_(service) {
    // The pipe lets stop, called from another thread, wake the poll in run.
    if (::pipe2(wake_, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
}

NetInvoiceServer::~NetInvoiceServer() {
    for (const int fd : {wake_[0], wake_[1], listener_})
        if (fd >= 0)
            ::close(fd);
}

void NetInvoiceServer::run(const std::function<void()>& ready) {
    const auto path = serviceSocketPath();
    sockaddr_un address{};
    // A path that would not fit sun_path with its terminating zero is refused.
    if (!path || path->string().size() >= sizeof address.sun_path)
        throw std::runtime_error("no safe socket folder for the network invoicing software");
    path_ = *path;
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path_.c_str());
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // A socket left by an ended simulator is replaced; one that answers is another simulator's.
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool answered =
            ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(probe);
        if (answered)
            throw std::runtime_error("another network invoicing software answers on " + path_.string());
        ::unlink(path_.c_str());
        if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("bind " + path_.string() + ": " + std::strerror(errno));
    }
    if (::listen(listener_, 8) != 0)
        throw std::runtime_error(std::string("listen: ") + std::strerror(errno));
    // ready runs only after listen, so a client started from it can connect at once.
    if (ready)
        ready();
    while (!stopping_) {
        pollfd waiting[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(waiting, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // A byte on the wake pipe ends the loop even when a connection is also waiting.
        if (waiting[1].revents)
            break;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Connections are served one after another on this thread.
        serveOne(client);
        ::close(client);
    }
    ::unlink(path_.c_str());
}

void NetInvoiceServer::stop() {
    stopping_ = true;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_[1], &byte, 1);
}

void NetInvoiceServer::serveOne(int client) {
    ucred peer{};
    socklen_t size = sizeof peer;
    // Only a peer running as this process's effective user is answered; any other connection is
    // closed with no reply.
    if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid())
        return;
    std::string call;
    char buffer[4096];
    for (;;) {
        pollfd waiting{client, POLLIN, 0};
        // Each read waits at most five seconds, and a silent client is dropped; the call ends when
        // the client shuts its writing side and recv returns 0.
        if (::poll(&waiting, 1, 5000) <= 0)
            return;
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return;
        if (got == 0)
            break;
        call.append(buffer, static_cast<std::size_t>(got));
        if (call.size() > kMaxCall)
            return;
    }
    std::string answered;
    try {
        // Exceptions from the service become an undelivered reply with code 9996, so the client
        // still gets an answer.
        answered = service_.answerCall(call);
    } catch (const std::exception& error) {
        answered = undeliveredReply("9996", std::string("网络开票软件内部错误：") + error.what());
    }
    std::string_view reply = answered;
    while (!reply.empty()) {
        // MSG_NOSIGNAL stops a client that hung up from raising SIGPIPE; the send then fails and
        // serving ends.
        const ssize_t written = ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        reply.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace zv::netinvoice
