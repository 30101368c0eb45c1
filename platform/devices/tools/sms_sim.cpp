// sms-sim: a GSM modem on a pseudo-terminal. It answers the AT commands of PDU-mode sending,
// decodes each message part, joins the parts and appends every whole message to an outbox file.
#include "devices/sms_pdu.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <poll.h>
#include <set>
#include <string>
#include <string_view>
#include <termios.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

const char usage[] = R"(usage: sms-sim [options]
A GSM modem that takes short messages in PDU mode (AT, ATE0/ATE1, AT+CMGF=0, AT+CMGS).

  --link PATH     make PATH a link to the modem's pseudo-terminal (for example $SERIAL_PORT_DIR/COM8)
  --outbox FILE   append each whole message as a line {"number": ..., "text": ...} (JSON) to FILE
  --fail NUMBER   answer ERROR to messages for NUMBER (repeatable)
  --silent        never answer anything (a modem that is switched off)
Each message is also printed on standard output.
)";

// The main loop checks the flag at least every 200 ms, and a signal that interrupts poll makes it
// check at once.
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) {
    stopRequested = 1;
}

[[noreturn]] void die(const std::string& message) {
    std::cerr << "sms-sim: " << message << "\n";
    std::exit(2);
}

struct Options {
    std::string link, outbox;
    std::set<std::string> failing;
    bool silent = false;
};

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                die(std::string(arg) + " needs a value");
            return argv[++i];
        };
        if (arg == "--link")
            o.link = value();
        else if (arg == "--outbox")
            o.outbox = value();
        else if (arg == "--fail")
            o.failing.insert(value());
        else if (arg == "--silent")
            o.silent = true;
        else if (arg == "--help" || arg == "-h") {
            std::cout << usage;
            std::exit(0);
        } else
            die("unknown option " + std::string(arg) + "\n" + usage);
    }
    return o;
}

std::string json(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Commands are compared in upper case so "at" matches "AT", while the echo repeats the line as
// typed.
std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

class Modem {
public:
    Modem(int fd, Options options) : fd_(fd), options_(std::move(options)) {}

    // pduLength_ selects the mode for each byte, so one chunk may end a command and start a PDU.
    void receive(std::string_view bytes) {
        for (char c : bytes) {
            if (pduLength_ >= 0)
                pduByte(c);
            else
                commandByte(c);
        }
    }

private:
    void reply(std::string_view text) {
        while (!text.empty()) {
            // A partial write is retried for the rest. On failure the reply is dropped silently.
            const ssize_t n = ::write(fd_, text.data(), text.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            text.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    void commandByte(char c) {
        // ESC discards a partially typed command.
        if (c == '\x1B') {
            line_.clear();
            return;
        }
        if (c != '\r' && c != '\n') {
            line_ += c;
            return;
        }
        // A CR LF pair produces one command and then an empty line, which is ignored.
        if (line_.empty())
            return;
        // Echo is on until ATE0. The echo of ATE0 itself is still sent, because echo_ changes only
        // after the echo.
        if (echo_)
            reply(line_ + "\r");
        const std::string command = upper(line_);
        line_.clear();
        if (command == "AT") {
            reply("\r\nOK\r\n");
        } else if (command == "ATE0" || command == "ATE1") {
            echo_ = command == "ATE1";
            reply("\r\nOK\r\n");
        } else if (command == "AT+CMGF=0") {
            reply("\r\nOK\r\n");
        } else if (command.starts_with("AT+CMGS=")) {
            char* end = nullptr;
            // The length follows the 8 characters of "AT+CMGS=". It must be 1 to 164 with nothing
            // after it, so "AT+CMGS=23" starts a PDU of 23 and "AT+CMGS=23,1" is refused.
            const long length = std::strtol(command.c_str() + 8, &end, 10);
            if (*end != '\0' || length < 1 || length > 164) {
                reply("\r\n+CMS ERROR: 304\r\n");
                return;
            }
            pduLength_ = static_cast<int>(length);
            reply("\r\n> ");
        } else {
            reply("\r\nERROR\r\n");
        }
    }

    void pduByte(char c) {
        // ESC in PDU mode drops the PDU, returns to command mode and answers OK.
        if (c == '\x1B') { // cancelled
            pdu_.clear();
            pduLength_ = -1;
            reply("\r\nOK\r\n");
            return;
        }
        // Every byte except Ctrl-Z, CR and LF adds to the PDU text, and Ctrl-Z ends it.
        if (c != '\x1A') {
            if (c != '\r' && c != '\n')
                pdu_ += c;
            return;
        }
        // The PDU state is reset before any reply, so the next byte is read as a command again
        // whatever the outcome.
        const auto part = zv::sms::decodeSubmit(pdu_, pduLength_);
        pdu_.clear();
        pduLength_ = -1;
        if (!part) {
            reply("\r\n+CMS ERROR: 304\r\n");
            return;
        }
        // A failing number is refused after decoding, and its part is never collected.
        if (options_.failing.contains(part->number)) {
            reply("\r\nERROR\r\n");
            return;
        }
        collect(*part); // in the outbox before the sender hears OK
        // The reference is incremented before the modulo, so it runs 1 to 255 and gives 0 on the
        // 256th message.
        reply("\r\n+CMGS: " + std::to_string(++messageReference_ % 256) + "\r\n\r\nOK\r\n");
    }

    void collect(const zv::sms::DecodedSubmit& part) {
        if (part.parts == 1) {
            deliver(part.number, part.text);
            return;
        }
        // Keying on number, reference and part count keeps interleaved long messages to the same
        // number apart. The inner map orders pieces by part number whatever their arrival order,
        // and a repeated part overwrites the earlier one.
        auto& pieces = pending_[{part.number, part.reference, part.parts}];
        pieces[part.part] = part.text;
        // The message is complete once the number of distinct part numbers reaches the announced
        // count.
        if (static_cast<int>(pieces.size()) < part.parts)
            return;
        std::string text;
        for (const auto& [number, piece] : pieces)
            text += piece;
        pending_.erase({part.number, part.reference, part.parts});
        deliver(part.number, text);
    }

    void deliver(const std::string& number, const std::string& text) {
        std::cout << "sms-sim: to " << number << ": " << text << std::endl;
        if (options_.outbox.empty())
            return;
        // The file is opened for each message and closed at the end of this scope, so the line is
        // written before the OK reply goes out.
        std::ofstream out(options_.outbox, std::ios::app);
        out << "{\"number\": " << json(number) << ", \"text\": " << json(text) << "}\n";
    }

    int fd_;
    Options options_;
    bool echo_ = true;
    std::string line_;
    std::string pdu_;
    // messageReference_ feeds the +CMGS answer, and pending_ holds the pieces of unfinished long
    // messages.
    int pduLength_ = -1; // >= 0 while a PDU is being typed
    int messageReference_ = 0;
    std::map<std::tuple<std::string, int, int>, std::map<int, std::string>> pending_;
};

} // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    // Unlike scale-sim, the master blocks, so reads happen only after poll reports data.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        die(std::string("cannot create a pseudo-terminal: ") + std::strerror(errno));
    const std::string name = ::ptsname(master);
    // Held open so that the line stays raw and alive between the opens of the program.
    const int slave = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    if (slave < 0 || ::tcgetattr(slave, &t) != 0)
        die(name + ": " + std::strerror(errno));
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    if (!options.link.empty()) {
        std::error_code error;
        std::filesystem::remove(options.link, error);
        std::filesystem::create_symlink(name, options.link, error);
        if (error)
            die("cannot link " + options.link + ": " + error.message());
    }
    std::cout << "sms-sim: modem on " << name << (options.silent ? " (silent)" : "") << std::endl;

    Modem modem(master, options);
    char buffer[1024];
    while (!stopRequested) {
        pollfd p{master, POLLIN, 0};
        // Timeouts, errors and signal interruptions all loop back to the stop check.
        if (::poll(&p, 1, 200) <= 0)
            continue;
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        // A silent modem still drains its input but never answers.
        if (!options.silent)
            modem.receive({buffer, static_cast<std::size_t>(n)});
    }
    // The link is removed at an orderly exit. A die call does not reach this point.
    if (!options.link.empty())
        std::filesystem::remove(options.link);
    ::close(slave);
    ::close(master);
    return 0;
}
