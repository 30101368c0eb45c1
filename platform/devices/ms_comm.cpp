#include "devices/ms_comm.h"

#include "serial/port_name.h"

#include <QPointer>
#include <QSocketNotifier>
#include <array>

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

void TMSComm::setPortOpen(bool open) {
    if (open == port_.isOpen())
        return;
    if (!open) {
        stopNotifier();
        port_.close();
        buffer_.clear();
        return;
    }
    const SerialSettings settings = parseCommSettings(settings_.toStdString());
    const std::string name = portName(commPort_);
    const std::string device = serialDevicePath(name).value_or("?");
    auto fail = [&](const std::error_code& error) {
        port_.close();
        throw DeviceError("serial port " + name + " (" + device + "): cannot open: " + error.message());
    };
    if (auto error = port_.open(name))
        fail(error);
    if (auto error = port_.configure(settings))
        fail(error);
    port_.purge(PurgeTarget::Input);
    buffer_.clear();
    notifier_ = new QSocketNotifier(port_.fd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TMSComm::readAvailable);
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
    if (port_.isOpen())
        if (auto error = port_.configure(settings))
            throw DeviceError("serial port " + portName(commPort_) +
                              ": cannot apply settings: " + error.message());
    settings_ = text;
}

void TMSComm::setInBufferSize(short size) {
    if (size < 1)
        throw DeviceError("serial port receive buffer size must be positive");
    inBufferSize_ = size;
    if (buffer_.size() > static_cast<std::size_t>(size))
        buffer_.erase(0, buffer_.size() - static_cast<std::size_t>(size));
}

void TMSComm::setInBufferCount(short count) {
    if (count != 0)
        throw DeviceError("serial port buffer count can only be set to 0");
    buffer_.clear();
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
    const std::size_t n =
        inputLen_ == 0 ? buffer_.size() : std::min(buffer_.size(), static_cast<std::size_t>(inputLen_));
    std::string taken = buffer_.substr(0, n);
    buffer_.erase(0, n);
    return taken;
}

void TMSComm::readAvailable() {
    std::array<std::uint8_t, 512> chunk;
    std::error_code error;
    const std::size_t n = port_.read(chunk, std::chrono::milliseconds(0), error);
    if (error) {
        stopNotifier(); // the line is gone (unplugged adapter, closed pseudo-terminal)
        return;
    }
    buffer_.append(reinterpret_cast<const char*>(chunk.data()), n);
    const auto capacity = static_cast<std::size_t>(inBufferSize_);
    if (buffer_.size() > capacity)
        buffer_.erase(0, buffer_.size() - capacity);
    raiseReceiveEvents();
}

void TMSComm::raiseReceiveEvents() {
    if (inEvent_)
        return; // a handler is still running (for example a message box): it reads the bytes later
    QPointer<TMSComm> alive(this);
    while (rThreshold_ > 0 && port_.isOpen() && buffer_.size() >= static_cast<std::size_t>(rThreshold_)) {
        const std::size_t before = buffer_.size();
        inEvent_ = true;
        commEvent_ = comEvReceive;
        emit OnComm();
        if (!alive)
            return;
        inEvent_ = false;
        commEvent_ = 0;
        if (buffer_.size() >= before)
            break; // the handler read nothing; the next bytes raise the event again
    }
}

void TMSComm::stopNotifier() {
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_->deleteLater(); // may be inside its own signal
        notifier_ = nullptr;
    }
}

} // namespace zv
