/*
 * Implements the client side of the wire format. Texts are packed as Base64 and unpacked from it.
 * A reply starts with a header of a 4-character status and the 12-digit length of the packed
 * reply. A call goes out as four newline-ended argument lines followed by the packed text.
 * callService connects to the Unix socket, writes the call, half-closes the socket and reads until
 * the peer ends or the timeout passes. A failure at any step is turned into a reply with its own
 * header, so callers always get a header-bearing reply.
 */
#include "netinvoice/net_invoice_wire.h"

#include "crypto/base64.h"
#include "ipc/ipc_namespace.h"
#include "text/xml_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace zv::netinvoice {
namespace {

const std::string kNotRunning =
    "没有连接到网络开票软件，请先启动网络开票软件（NetInvoiceClient.exe）并以开票员登录。";
const std::string kNoAnswer = "网络开票软件没有应答，请检查网络开票软件。";

// Strips blanks from both ends, so " AB\n" becomes "AB"; a text made only of blanks gives an empty
// view.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Owns one Unix stream socket and closes it on destruction; fd_ is -1 when creation failed, and
// callers check for that.
class Socket {
public:
    Socket() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL makes a closed peer show up as an error from send instead of a SIGPIPE that
        // would end the process.
        const ssize_t written = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        // A zero-byte send is treated as a failure, so the loop cannot spin forever without
        // progress.
        if (written <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Everything up to the peer's end, or nothing when the time runs out first.
std::optional<std::string> readAll(int fd, std::chrono::milliseconds timeout) {
    // The deadline is fixed once, so the whole read is bounded by timeout rather than each single
    // poll.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string data;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        // A poll result of 0 means the remaining time ran out with nothing to read.
        if (ready <= 0)
            return std::nullopt;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        // A recv result of 0 is the peer's end of stream, which completes the reply.
        if (got == 0)
            return data;
        data.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace

std::string pack(std::string_view text) {
    return base64Encode(text);
}

std::string unpack(std::string_view packed) {
    return base64DecodeGroups(trimmed(packed));
}

std::string withHeader(std::string_view status, std::string_view packedReply) {
    char length[16];
    // The length is zero-padded to 12 digits, so a packed reply of 20 bytes gives "000000000020".
    std::snprintf(length, sizeof length, "%012zu", packedReply.size());
    // The status is cut to 4 characters and padded with spaces, so "99" becomes "99  " and the
    // header stays 16 characters long.
    std::string header(status.substr(0, 4));
    header.resize(4, ' ');
    return header + length + std::string(packedReply);
}

std::string replyXml(std::string_view code, std::string_view message, std::string_view invoiceCode,
                     std::string_view invoiceNumber) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ROOT><RETURN>";
    xml += "<JG_DM>" + escapeXml(code) + "</JG_DM><JG_MS>" + escapeXml(message) + "</JG_MS>";
    // The FP_DM and FPHM elements appear only when at least one of the two values is non-empty;
    // undelivered replies leave both out.
    if (!invoiceCode.empty() || !invoiceNumber.empty())
        xml +=
            "<FP_DM>" + std::string(invoiceCode) + "</FP_DM><FPHM>" + std::string(invoiceNumber) + "</FPHM>";
    return xml + "</RETURN></ROOT>";
}

std::string undeliveredReply(std::string_view code, std::string_view message) {
    // The header status repeats the XML's JG_DM code, so a caller can see the failure without
    // unpacking.
    return withHeader(code, pack(replyXml(code, message)));
}

std::optional<std::string> encodeCall(const ServiceCall& call) {
    // A line break in any of the first four fields would shift decodeCall's fields. The packed
    // text may hold line breaks, because it is everything after the fourth line.
    for (const std::string* field : {&call.version, &call.service, &call.code, &call.length})
        if (field->find('\n') != std::string::npos)
            return std::nullopt;
    return call.version + '\n' + call.service + '\n' + call.code + '\n' + call.length + '\n' + call.packed;
}

std::optional<ServiceCall> decodeCall(std::string_view text) {
    ServiceCall call;
    // Reads the version, service, code and length lines in that order. Any text with fewer than
    // four line breaks gives nothing.
    for (std::string* field : {&call.version, &call.service, &call.code, &call.length}) {
        const auto end = text.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt;
        *field = text.substr(0, end);
        text.remove_prefix(end + 1);
    }
    call.packed = text;
    return call;
}

std::optional<std::filesystem::path> serviceSocketPath() {
    const auto folder = ipcSocketFolder();
    if (!folder)
        return std::nullopt;
    return *folder / "netinvoice";
}

std::string callService(const ServiceCall& call, std::chrono::milliseconds timeout) {
    const auto message = encodeCall(call);
    if (!message)
        return undeliveredReply("9997", "开票请求的参数不能含有换行。");
    const auto path = serviceSocketPath();
    sockaddr_un address{};
    // The path plus its terminating NUL must fit in sun_path, hence >= rather than >.
    if (!path || path->string().size() >= sizeof address.sun_path)
        return undeliveredReply("9999", kNotRunning);
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path->c_str());
    const Socket socket;
    if (socket.fd() < 0 ||
        ::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return undeliveredReply("9999", kNotRunning);
    // Half-closing the write side lets the peer see end of stream once the whole request has been
    // sent, while the reply can still be read.
    if (!writeAll(socket.fd(), *message) || ::shutdown(socket.fd(), SHUT_WR) != 0)
        return undeliveredReply("9999", kNotRunning);
    const auto reply = readAll(socket.fd(), timeout);
    // A reply shorter than the 16-character header counts as no answer. A full reply is returned
    // as it stands, so the software's own refusal codes pass through.
    if (!reply || reply->size() < kHeaderLength)
        return undeliveredReply("9998", kNoAnswer);
    return *reply;
}

} // namespace zv::netinvoice
