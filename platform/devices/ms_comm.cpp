/*
 * Implements TMSComm. Opening the port starts a LineReader whose callback, on the reader's thread,
 * appends bytes to a capped buffer under the mutex. The callback also records any preceding line
 * silence of one character time or more, and posts at most one queued call to the GUI thread at a
 * time. On the GUI thread, raiseReceiveEvents emits OnComm while RThreshold bytes wait. Input
 * takes bytes from the front together with the gaps that lay among them, shifting the offsets of
 * the remaining gaps. The port number may change only while closed, while settings reach an open
 * port at once.
 */
#include "devices/ms_comm.h"

#include "serial/line_reader.h"
#include "serial/port_name.h"

#include <QPointer>
#include <algorithm>

namespace zv {
namespace {

std::string portName(short number) {
    return "COM" + std::to_string(number);
}

} // namespace

TMSComm::TMSComm(QObject* parent) : QObject(parent) {}

TMSComm::~TMSComm() {
    setPortOpen(false);
}

// Returns early when the port is already in the requested state, so the destructor's close after
// an explicit close, or opening an open port, changes nothing.
void TMSComm::setPortOpen(bool open) {
    if (open == port_.isOpen())
        return;
    if (!open) {
        // The reader goes first, while the descriptor it was given is still open; the buffer is
        // emptied last so a reopened port starts with no old bytes.
        reader_.reset();
        port_.close();
        clearBuffer();
        return;
    }
    const SerialSettings settings = parseCommSettings(settings_.toStdString());
    const std::string name = portName(commPort_);
    // The device path only feeds the error text; "?" stands in when none is known.
    const std::string device = serialDevicePath(name).value_or("?");
    // Closes the port again before throwing, so a port that opened but refused the settings is not
    // left open.
    auto fail = [&](const std::error_code& error) {
        port_.close();
        throw DeviceError("serial port " + name + " (" + device + "): cannot open: " + error.message());
    };
    if (auto error = port_.open(name))
        fail(error);
    if (auto error = port_.configure(settings))
        fail(error);
    // Bytes that reached the driver before opening are purged and the buffer cleared, so the first
    // OnComm sees only data from this session.
    port_.purge(PurgeTarget::Input);
    clearBuffer();
    // A line that is gone simply stops delivering, as an unplugged adapter does.
    reader_ = std::make_unique<LineReader>(
        port_.fd(), port_.characterTime(),
        [this](std::string_view bytes, double silence) { received(bytes, silence); }, [](std::error_code) {});
    emit opened();
}

void TMSComm::setCommPort(short number) {
    if (port_.isOpen())
        throw DeviceError("serial port " + portName(commPort_) +
                          ": the port number cannot change while open");
    if (number < 1)
        throw DeviceError("serial port number " + std::to_string(number) + " is not valid");
    commPort_ = number;
}

void TMSComm::setSettings(const QString& text) {
    const SerialSettings settings = parseCommSettings(text.toStdString());
    if (port_.isOpen()) {
        if (auto error = port_.configure(settings))
            throw DeviceError("serial port " + portName(commPort_) +
                              ": cannot apply settings: " + error.message());
        // Silences are timed in character times, which depend on the new settings, so the reader
        // gets the recomputed value.
        reader_->setCharacterTime(port_.characterTime());
    }
    // Stored only once an open port has accepted it, so a failure keeps the old text.
    settings_ = text;
}

void TMSComm::setInBufferSize(short size) {
    if (size < 1)
        throw DeviceError("serial port receive buffer size must be positive");
    // Shrinking drops the oldest bytes at once: with 1000 bytes buffered, size 600 removes the
    // first 400 and their gaps.
    inBufferSize_ = size;
    std::lock_guard lock(mutex_);
    capacity_ = static_cast<std::size_t>(size);
    if (buffer_.size() > capacity_)
        takeFront(buffer_.size() - capacity_, nullptr);
}

void TMSComm::setInBufferCount(short count) {
    if (count != 0)
        throw DeviceError("serial port buffer count can only be set to 0");
    clearBuffer();
    if (port_.isOpen())
        port_.purge(PurgeTarget::Input);
}

void TMSComm::setInputLen(short length) {
    if (length < 0)
        throw DeviceError("serial port input length must not be negative");
    inputLen_ = length;
}

void TMSComm::setRThreshold(short count) {
    if (count < 0)
        throw DeviceError("serial port receive threshold must not be negative");
    rThreshold_ = count;
}

void TMSComm::setInputMode(int mode) {
    if (mode != 0 && mode != 1)
        throw DeviceError("serial port input mode must be 0 (text) or 1 (binary)");
    inputMode_ = mode;
}

std::string TMSComm::Input() {
    std::lock_guard lock(mutex_);
    // With 50 bytes buffered, InputLen 20 returns the first 20 and leaves 30; InputLen 0 returns
    // all 50.
    const std::size_t n =
        inputLen_ == 0 ? buffer_.size() : std::min(buffer_.size(), static_cast<std::size_t>(inputLen_));
    // InputGaps is replaced on every call, even when nothing is buffered.
    inputGaps_.clear();
    return takeFront(n, &inputGaps_);
}

std::string TMSComm::takeFront(std::size_t n, std::vector<LineGap>* gaps) {
    std::string taken = buffer_.substr(0, n);
    buffer_.erase(0, n);
    // Gaps inside the taken bytes go with them (or are dropped when gaps is null); the rest shift
    // down by n, so a gap at 25 becomes 5 after taking 20.
    std::erase_if(gaps_, [&](const LineGap& gap) {
        if (gap.offset >= n)
            return false;
        if (gaps)
            gaps->push_back(gap);
        return true;
    });
    for (auto& gap : gaps_)
        gap.offset -= n;
    return taken;
}

std::size_t TMSComm::buffered() const {
    std::lock_guard lock(mutex_);
    return buffer_.size();
}

void TMSComm::clearBuffer() {
    std::lock_guard lock(mutex_);
    buffer_.clear();
    gaps_.clear();
}

void TMSComm::received(std::string_view bytes, double silence) {
    {
        std::lock_guard lock(mutex_);
        // The silence is recorded at the offset where the new bytes begin.
        if (silence >= 1)
            gaps_.push_back({buffer_.size(), silence});
        buffer_.append(bytes);
        if (buffer_.size() > capacity_)
            takeFront(buffer_.size() - capacity_, nullptr); // the oldest bytes make room
        // While a queued call is pending, later bytes only join the buffer; that one call sees
        // them all.
        if (eventPosted_)
            return;
        eventPosted_ = true;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            {
                std::lock_guard lock(mutex_);
                // Cleared before raising, so bytes arriving during a handler post a fresh call.
                eventPosted_ = false;
            }
            raiseReceiveEvents();
        },
        Qt::QueuedConnection);
}

void TMSComm::raiseReceiveEvents() {
    if (inEvent_)
        return; // a handler is still running (for example a message box): it reads the bytes later
    // A handler may delete the control; the guard lets the loop return without touching it
    // afterwards.
    QPointer<TMSComm> alive(this);
    // Repeats while the threshold is still met, so a handler that reads only part of the buffer is
    // called again for the rest.
    while (rThreshold_ > 0 && port_.isOpen() && buffered() >= static_cast<std::size_t>(rThreshold_)) {
        const std::size_t before = buffered();
        inEvent_ = true;
        commEvent_ = comEvReceive;
        emit OnComm();
        if (!alive)
            return;
        inEvent_ = false;
        commEvent_ = 0;
        if (buffered() >= before)
            break; // the handler read nothing; the next bytes raise the event again
    }
}

} // namespace zv
