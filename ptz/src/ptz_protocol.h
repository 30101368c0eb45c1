#pragma once

#include "port_line.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

namespace gyrolo {

// The operations of a protocol object, in slot order.
enum class Op {
    Up,
    Down,
    Left,
    Right,
    UpLeft,
    UpRight,
    DownLeft,
    DownRight,
    AutoScan,
    IrisOpen,
    IrisClose,
    FocusNear,
    FocusFar,
    ZoomWide,
    ZoomTele,
    Stop,
    SetPreset,
    ClearPreset,
    GotoPreset,
    ExtraI,
    ExtraJ,
    ExtraK,
    Extended,
};

// Moves, auto scan and lens commands.
constexpr bool isMotion(Op op) {
    return op <= Op::ZoomTele;
}

// Base of every camera-head protocol: the frame buffer, the serial settings, the port routines and, for the
// protocols that repeat their frame, the resend thread.
class CPtzProtocol {
public:
    virtual ~CPtzProtocol();
    CPtzProtocol(const CPtzProtocol&) = delete;
    CPtzProtocol& operator=(const CPtzProtocol&) = delete;

    virtual void Up() = 0;
    virtual void Down() = 0;
    virtual void Left() = 0;
    virtual void Right() = 0;
    virtual void UpLeft() {}
    virtual void UpRight() {}
    virtual void DownLeft() {}
    virtual void DownRight() {}
    virtual void AutoScan() = 0;
    virtual void IrisOpen() = 0;
    virtual void IrisClose() = 0;
    virtual void FocusNear() = 0;
    virtual void FocusFar() = 0;
    virtual void ZoomWide() = 0;
    virtual void ZoomTele() = 0;
    virtual void Stop() = 0;
    virtual void SetPreset(int) {}
    virtual void ClearPreset(int) {}
    virtual void GotoPreset(int) {}
    virtual void ExtraI() {}
    virtual void ExtraJ() {}
    virtual void ExtraK() {}
    virtual void Extended(int) {}

    // Runs one operation under the object's lock (argument: preset number or extended code).
    void Perform(Op op, int argument = 0);

    // Port, rate and configured address (null: keep the class default), set before the first operation.
    void Bind(int port, int rate, std::optional<std::uint8_t> configuredAddress);
    // The resend thread of the protocols that repeat their frame; stopped before the object goes away.
    void StartResending();
    void StopResending();

protected:
    CPtzProtocol(int markerPosition, int addressPosition, int length);

    // Completes the frame (address, checksums) and writes it.
    void Send();
    virtual void FinishFrame() {}
    // The writer: by default open, write the frame, close.
    virtual void Transmit();
    // Resend period, for the protocols that repeat their frame while a command lasts.
    virtual std::optional<std::chrono::milliseconds> ResendPeriod() const { return std::nullopt; }
    virtual bool ResendWanted() const { return false; }

    bool OpenPort();
    bool OpenLine(bool exclusive);
    bool WritePort(const std::uint8_t* data, std::size_t count);
    void ClosePort();
    zv::SerialSettings Settings() const;

    std::array<std::uint8_t, 32> frame{};
    int markerPos;
    int addressPos;
    int comPort = 0;
    int byteSize = 8;
    int stopBits = 0;
    int parity = 0;
    int baudRate = 0;
    std::array<int, 4> auxOn{};
    std::uint8_t panSpeed = 0;
    std::uint8_t tiltSpeed = 0;
    std::uint8_t address = 0;
    int frameLength;
    std::unique_ptr<PortLine> portHandle;

private:
    void ResendThreadProc(std::stop_token stop);

    std::mutex lock_;
    std::unique_lock<std::mutex> portLock_;
    std::mutex stopMutex_;
    std::condition_variable_any stopEvent_;
    std::jthread resendThread_;
};

// The object the slot table holds: its destruction stops the resend thread before any part of the protocol
// goes away.
template <class Protocol>
class Instance final : public Protocol {
public:
    template <class... Args>
    explicit Instance(Args&&... args) : Protocol(std::forward<Args>(args)...) {}
    ~Instance() override { this->StopResending(); }
};

} // namespace gyrolo
