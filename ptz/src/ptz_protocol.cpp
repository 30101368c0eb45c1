/*
 * Holds the frame buffer and serial settings that the camera-head protocols share, and carries an
 * operation to the wire. Perform dispatches one operation under the object's mutex. The operation
 * fills the frame and calls Send, which completes the frame through FinishFrame and writes it
 * through Transmit. For each frame, Transmit opens the port under a per-port mutex, writes
 * frameLength bytes and closes the port. For protocols with a resend period, a thread repeats Send
 * under the same object mutex, so an operation and a resend never touch the frame at once.
 */
#include "ptz_protocol.h"

#include <cstdio>

namespace gyrolo {

CPtzProtocol::CPtzProtocol(int markerPosition, int addressPosition, int length)
    : markerPos(markerPosition), addressPos(addressPosition), frameLength(length) {}

CPtzProtocol::~CPtzProtocol() {
    StopResending();
}

void CPtzProtocol::Perform(Op op, int argument) {
    // The lock is not recursive, so no operation may call Perform.
    std::scoped_lock guard(lock_);
    switch (op) {
    case Op::Up:
        return Up();
    case Op::Down:
        return Down();
    case Op::Left:
        return Left();
    case Op::Right:
        return Right();
    case Op::UpLeft:
        return UpLeft();
    case Op::UpRight:
        return UpRight();
    case Op::DownLeft:
        return DownLeft();
    case Op::DownRight:
        return DownRight();
    case Op::AutoScan:
        return AutoScan();
    case Op::IrisOpen:
        return IrisOpen();
    case Op::IrisClose:
        return IrisClose();
    case Op::FocusNear:
        return FocusNear();
    case Op::FocusFar:
        return FocusFar();
    case Op::ZoomWide:
        return ZoomWide();
    case Op::ZoomTele:
        return ZoomTele();
    case Op::Stop:
        return Stop();
    case Op::SetPreset:
        return SetPreset(argument);
    case Op::ClearPreset:
        return ClearPreset(argument);
    case Op::GotoPreset:
        return GotoPreset(argument);
    case Op::ExtraI:
        return ExtraI();
    case Op::ExtraJ:
        return ExtraJ();
    case Op::ExtraK:
        return ExtraK();
    case Op::Extended:
        return Extended(argument);
    }
}

void CPtzProtocol::Bind(int port, int rate, std::optional<std::uint8_t> configuredAddress) {
    comPort = port;
    baudRate = rate;
    // A missing address keeps the value the protocol's constructor set.
    if (configuredAddress)
        address = *configuredAddress;
}

void CPtzProtocol::StartResending() {
    // Starts at most one thread, and only for protocols with a resend period.
    if (ResendPeriod() && !resendThread_.joinable())
        resendThread_ = std::jthread([this](std::stop_token stop) { ResendThreadProc(stop); });
}

void CPtzProtocol::StopResending() {
    if (!resendThread_.joinable())
        return;
    // request_stop wakes the wait in ResendThreadProc at once instead of after the full period.
    resendThread_.request_stop();
    resendThread_.join();
}

void CPtzProtocol::ResendThreadProc(std::stop_token stop) {
    // The period is read only once, and the first resend comes one full period after the start.
    const auto period = *ResendPeriod();
    std::unique_lock wait(stopMutex_);
    for (;;) {
        // The predicate is always false, so the wait ends only on timeout or on a stop request.
        stopEvent_.wait_for(wait, stop, period, [] { return false; });
        if (stop.stop_requested())
            return;
        // The lock is held for one tick only, so operations can run between resends.
        std::scoped_lock guard(lock_);
        if (ResendWanted())
            Send();
    }
}

void CPtzProtocol::Send() {
    FinishFrame();
    Transmit();
}

void CPtzProtocol::Transmit() {
    // ClosePort also runs after a failed open, which releases the port mutex.
    if (OpenPort())
        WritePort(frame.data(), static_cast<std::size_t>(frameLength));
    ClosePort();
}

zv::SerialSettings CPtzProtocol::Settings() const {
    constexpr zv::Parity parities[] = {zv::Parity::None, zv::Parity::Odd, zv::Parity::Even, zv::Parity::Mark,
                                       zv::Parity::Space};
    // Parity indices 0 to 4 map to None, Odd, Even, Mark and Space; any other value maps to None.
    // A stopBits of 2 gives two stop bits, and any other value gives one.
    return {.baudRate = baudRate,
            .dataBits = byteSize,
            .parity = parity >= 0 && parity <= 4 ? parities[parity] : zv::Parity::None,
            .stopBits = stopBits == 2 ? zv::StopBits::Two : zv::StopBits::One};
}

bool CPtzProtocol::OpenLine(bool exclusive) {
    // The per-port mutex is held until ClosePort, so objects that share a port write one frame at
    // a time.
    portLock_ = std::unique_lock(portMutex(comPort));
    portHandle = portBackend().open(comPort, exclusive);
    if (!portHandle) {
        portLock_.unlock();
        return false;
    }
    return true;
}

bool CPtzProtocol::OpenPort() {
    if (!OpenLine(false))
        return false;
    portHandle->purge();
    if (!portHandle->configure(Settings())) {
        ClosePort();
        return false;
    }
    return true;
}

bool CPtzProtocol::WritePort(const std::uint8_t* data, std::size_t count) {
    if (!portHandle)
        return false;
    const WriteOutcome outcome = portHandle->write({data, count});
    // A short or delayed write only leaves a trace line and still returns true. For example, 5 of
    // 7 bytes traces "Probable Write Timeout: Total of 5 bytes sent".
    if (outcome.failed) {
        portHandle->clearError();
        return false;
    }
    if (outcome.immediate && outcome.total == count)
        return true;
    char text[80];
    if (outcome.total == count)
        std::snprintf(text, sizeof text, "\n%ld bytes written", static_cast<long>(outcome.total));
    else
        std::snprintf(text, sizeof text, "\nProbable Write Timeout: Total of %ld bytes sent",
                      static_cast<long>(outcome.total));
    trace(text);
    return true;
}

void CPtzProtocol::ClosePort() {
    // The handle is dropped before the mutex is released, so no other object opens the port while
    // this one still holds it.
    portHandle.reset();
    if (portLock_.owns_lock())
        portLock_.unlock();
}

} // namespace gyrolo
