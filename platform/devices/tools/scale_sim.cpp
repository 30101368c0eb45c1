// scale-sim: a weighbridge indicator on a pseudo-terminal or serial port. It sends its reading as
// frames over and over; a number typed on standard input becomes the new reading.
#include "devices/comm_settings.h"
#include "devices/scale_frame.h"
#include "serial/port_name.h"
#include "serial/serial_port.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <optional>
#include <poll.h>
#include <random>
#include <string>
#include <string_view>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char usage[] = R"(usage: scale-sim [options]
Sends weighbridge indicator frames. Type a number and Enter to change the weight.

  --port COM<n>        write to this serial port (COM<n> is /dev/ttyS<n-1>, or the entry COM<n> of
                       the folder $SERIAL_PORT_DIR); default: a new pseudo-terminal
  --link PATH          make PATH a link to the pseudo-terminal (for example $SERIAL_PORT_DIR/COM1)
  --settings TEXT      line settings for --port (default 9600,n,8,1)
  --format F           frame layout: comma   A1,{sign}{weight}B        (keychar ",", strstart 3)
                                     stx     \x02{sign}{weight}000000\x03 (keychar "xx", strstart 3)
                                     plain   {weight}\r\n               (keychar "xx", strstart 1)
                       or a template with {sign}, {weight} and the escapes \xHH \r \n \\ (default comma)
  --digits N           digits of the weight, zero-padded (default 6)
  --weight KG          the reading in kilograms (default 0)
  --step KG            add KG to the reading after every frame (default 0)
  --reverse            send each frame last byte first
  --interval MS        pause after each frame (default 100)
  --split              hand each frame to the line in two pieces, cut at every offset in turn
  --garble N           damage a weight digit in every Nth frame
  --count N            stop after N frames (default: until interrupted)
  --log-sent           print "sent WEIGHT NS" when a frame's last byte has left (NS: CLOCK_MONOTONIC)
On a pseudo-terminal the bytes leave at the pace of the --settings line, as a UART sends them.
)";

// The signal handler only sets this flag. The frame loop tests it before each frame, so a signal
// ends the run after the current frame and the Line destructor still runs.
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) {
    stopRequested = 1;
}

// Every usage or setup error exits with status 2, while help and a normal end exit with status 0.
[[noreturn]] void die(const std::string& message) {
    std::cerr << "scale-sim: " << message << "\n";
    std::exit(2);
}

struct Options {
    std::string port, link, settings = "9600,n,8,1", format = "comma";
    int digits = 6, interval = 100, garble = 0;
    long long weight = 0, step = 0, count = -1;
    bool reverse = false, split = false, logSent = false;
};

// Errno is reset so that an out-of-range value is caught. Empty text and trailing characters are
// refused, so "12kg" dies rather than reading 12.
long long number(const char* text, const char* option) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0')
        die(std::string("not a number for ") + option + ": " + text);
    return value;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Fetching the value advances i past the option's argument, so the loop does not treat
        // that argument as an option.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                die(std::string(arg) + " needs a value");
            return argv[++i];
        };
        if (arg == "--port")
            o.port = value();
        else if (arg == "--link")
            o.link = value();
        else if (arg == "--settings")
            o.settings = value();
        else if (arg == "--format")
            o.format = value();
        else if (arg == "--digits")
            o.digits = static_cast<int>(number(value(), "--digits"));
        else if (arg == "--weight")
            o.weight = number(value(), "--weight");
        else if (arg == "--step")
            o.step = number(value(), "--step");
        else if (arg == "--log-sent")
            o.logSent = true;
        else if (arg == "--interval")
            o.interval = static_cast<int>(number(value(), "--interval"));
        else if (arg == "--garble")
            o.garble = static_cast<int>(number(value(), "--garble"));
        else if (arg == "--count")
            o.count = number(value(), "--count");
        else if (arg == "--reverse")
            o.reverse = true;
        else if (arg == "--split")
            o.split = true;
        else if (arg == "--help" || arg == "-h") {
            std::cout << usage;
            std::exit(0);
        } else
            die("unknown option " + std::string(arg) + "\n" + usage);
    }
    // The ranges are checked only after all options are read, so the order of the options does not
    // matter.
    if (o.digits < 1 || o.digits > 18 || o.interval < 1 || o.garble < 0)
        die("--digits must be 1 to 18, --interval positive, --garble not negative");
    if (!o.port.empty() && !o.link.empty())
        die("--link is for the pseudo-terminal, not for --port");
    return o;
}

// Where frames go: a pseudo-terminal master or a serial port.
class Line {
public:
    // The settings are parsed first for their character time, which paces pseudo-terminal writes,
    // so bad settings end the run before any line is opened.
    explicit Line(const Options& o) {
        try {
            characterTime_ = zv::parseCommSettings(o.settings).characterTime();
        } catch (const zv::DeviceError& error) {
            die(error.what());
        }
        if (!o.port.empty())
            openPort(o);
        else
            openPseudoTerminal(o.link);
    }
    // The link is removed first so it never points at a closed pseudo-terminal.
    ~Line() {
        if (!link_.empty())
            std::filesystem::remove(link_);
        if (slave_ >= 0)
            ::close(slave_);
        if (master_ >= 0)
            ::close(master_);
    }
    const std::string& name() const { return name_; }

    // Sends the pieces one after another without a pause. A port paces itself; on a
    // pseudo-terminal each piece is handed over once the line would have carried its last byte.
    void send(const std::vector<std::string_view>& pieces) {
        // The due time accumulates from a single start, so late wake-ups do not drift. With
        // character time t and one-byte pieces, piece k is written at start plus k·t, or at once
        // if that time is already past.
        auto due = std::chrono::steady_clock::now();
        for (const auto piece : pieces) {
            if (master_ < 0) {
                // On a real port no sleeping is done here.
                port_.write({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
                continue;
            }
            due += characterTime_ * static_cast<long long>(piece.size());
            std::this_thread::sleep_until(due);
            write(piece);
        }
    }

private:
    void write(std::string_view bytes) {
        while (!bytes.empty()) {
            // The master is non-blocking, so a full buffer with no reader returns an error instead
            // of hanging the frame loop. An interrupted write is retried.
            const ssize_t n = ::write(master_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return; // nobody reads and the line is full: the frame is lost, as on a real line
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    void openPort(const Options& o) {
        // The name is checked as COM<n> before any open, and the resolved device path is used in
        // messages and as the line's name.
        const auto path = zv::serialDevicePath(o.port);
        if (!path)
            die("--port must name a port COM<n>");
        if (auto error = port_.open(o.port))
            die(o.port + " (" + *path + "): " + error.message());
        zv::SerialSettings settings;
        try {
            settings = zv::parseCommSettings(o.settings);
        } catch (const zv::DeviceError& error) {
            die(error.what());
        }
        if (auto error = port_.configure(settings))
            die(o.port + ": cannot apply " + o.settings + ": " + error.message());
        name_ = *path;
    }

    void openPseudoTerminal(const std::string& link) {
        // O_NONBLOCK is what write relies on. O_NOCTTY keeps the terminal from becoming the
        // process's controlling terminal.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            die(std::string("cannot create a pseudo-terminal: ") + std::strerror(errno));
        name_ = ::ptsname(master_);
        // Held open so that the line stays raw and alive between the reader's opens.
        slave_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        if (slave_ < 0 || ::tcgetattr(slave_, &t) != 0)
            die(name_ + ": " + std::strerror(errno));
        ::cfmakeraw(&t);
        ::tcsetattr(slave_, TCSANOW, &t);
        if (!link.empty()) {
            std::error_code error;
            // Any old entry is removed first, because create_symlink fails on an existing path.
            // Only the symlink outcome decides whether the run dies.
            std::filesystem::remove(link, error);
            std::filesystem::create_symlink(name_, link, error);
            if (error)
                die("cannot link " + link + ": " + error.message());
            link_ = link;
        }
    }

    zv::SerialPort port_;
    std::chrono::nanoseconds characterTime_{};
    int master_ = -1;
    int slave_ = -1;
    std::string name_, link_;
};

// Reads a new weight from standard input when a whole line is there.
std::optional<long long> typedWeight(std::string& pending, bool& inputOpen) {
    if (!inputOpen)
        return std::nullopt;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0)
        return std::nullopt;
    char chunk[256];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {
        inputOpen = false;
        return std::nullopt;
    }
    pending.append(chunk, static_cast<std::size_t>(n));
    std::optional<long long> weight;
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        char* stop = nullptr;
        const long long value = std::strtoll(line.c_str(), &stop, 10);
        if (stop != line.c_str())
            weight = value;
        else if (!line.empty())
            std::cerr << "scale-sim: not a weight: " << line << "\n";
    }
    return weight;
}

} // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // With SIGPIPE ignored, a write to a vanished reader returns an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    Line line(o);
    std::cout << "scale-sim: sending on " << line.name() << std::endl;

    const std::string layout = zv::scaleFrameLayout(o.format);
    // The fixed seed makes the garbled digit positions repeat from run to run.
    std::mt19937 random(12345);
    long long weight = o.weight;
    std::string pending;
    bool inputOpen = true;
    for (long long sent = 0; !stopRequested && (o.count < 0 || sent < o.count); ++sent) {
        if (auto typed = typedWeight(pending, inputOpen)) {
            weight = *typed;
            std::cout << "scale-sim: weight " << weight << std::endl;
        }
        std::size_t weightAt = 0;
        std::string bytes = zv::scaleFrame(layout, weight, o.digits, &weightAt);
        // Frames are counted from 1, so N=3 garbles frames 3, 6 and 9. One of the digits
        // characters after weightAt becomes '#', and this happens before any reversal.
        if (o.garble > 0 && (sent + 1) % o.garble == 0 && weightAt < bytes.size())
            bytes[weightAt + random() % static_cast<unsigned>(o.digits)] = '#';
        if (o.reverse)
            bytes.assign(bytes.rbegin(), bytes.rend());
        const std::string_view all = bytes;
        std::vector<std::string_view> pieces;
        if (o.split && all.size() > 1) {
            // The cut cycles from 1 to size-1, so both pieces are never empty. For an 11-byte
            // frame, frame 0 cuts at 1, frame 9 cuts at 10 and frame 10 cuts at 1 again.
            const std::size_t cut = 1 + static_cast<std::size_t>(sent) % (all.size() - 1);
            pieces = {all.substr(0, cut), all.substr(cut)};
        } else {
            // Otherwise each byte is its own piece, so a pseudo-terminal receives one byte per
            // character time.
            for (std::size_t i = 0; i < all.size(); ++i)
                pieces.push_back(all.substr(i, 1));
        }
        line.send(pieces);
        if (o.logSent) {
            // The timestamp is taken after send returns, which on a pseudo-terminal is after the
            // last piece has been handed over.
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            std::cout << "sent " << weight << " " << now.tv_sec * 1'000'000'000LL + now.tv_nsec << std::endl;
        }
        // The step applies after each frame and builds on a typed weight, not on the starting one.
        weight += o.step;
        std::this_thread::sleep_for(std::chrono::milliseconds(o.interval));
    }
    return 0;
}
