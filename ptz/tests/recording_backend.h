/*
 * A test double for the port layer. While alive, it is installed as the port backend and as the
 * pause function, so the protocol code's opens, settings, writes, purges, error clears, modem-line
 * drops and pauses all land in one event list, in the order they happen, under one mutex. Each
 * successful open hands out a Line that writes into its owner's list and marks its port free again
 * when it is destroyed, so a Line must not outlive the backend that made it. Tests read or reset
 * the list and steer later opens and writes through the setters.
 */
#pragma once

#include "port_line.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace gyrolo::testing {

// A port backend that records every call as a line of text ("open COM5", "set 9600 8 mark 1", "write 88",
// ...), and the pauses of the protocols, in the order they happen. Opens of a port that is already open fail,
// as with an exclusive device, and are counted.
class RecordingBackend final : public PortBackend {
public:
    RecordingBackend() {
        // Pauses go into the same list as port calls, so a test sees them between the writes they
        // separate.
        setPortBackend(this);
        setPauseFunction(
            [this](std::chrono::milliseconds d) { record("pause " + std::to_string(d.count())); });
    }
    ~RecordingBackend() override {
        // Uninstalled here so nothing calls into a destroyed backend.
        setPortBackend(nullptr);
        setPauseFunction(nullptr);
    }

    std::unique_ptr<PortLine> open(int comPort, bool exclusive) override {
        std::scoped_lock lock(mutex_);
        // A missing port fails without counting a collision or recording anything.
        if (missing_.count(comPort) != 0)
            return nullptr;
        // operator[] inserts false for a port never seen, so a first open passes.
        if (open_[comPort]) {
            ++collisions_;
            return nullptr;
        }
        open_[comPort] = true;
        // For example, open(5, true) records "open COM5 exclusive".
        events_.push_back("open COM" + std::to_string(comPort) + (exclusive ? " exclusive" : ""));
        return std::make_unique<Line>(*this, comPort);
    }

    std::vector<std::string> events() const {
        std::scoped_lock lock(mutex_);
        return events_;
    }
    void clear() {
        std::scoped_lock lock(mutex_);
        events_.clear();
    }
    int collisions() const {
        std::scoped_lock lock(mutex_);
        return collisions_;
    }
    void setMissing(int comPort) {
        std::scoped_lock lock(mutex_);
        missing_[comPort] = true;
    }
    // The next writes report this many bytes sent (-1: all) and whether at the first attempt.
    void setWriteResult(int sent, bool immediate) {
        std::scoped_lock lock(mutex_);
        sent_ = sent;
        immediate_ = immediate;
    }

private:
    class Line final : public PortLine {
    public:
        Line(RecordingBackend& owner, int port) : owner_(owner), port_(port) {}
        // Locks directly rather than calling record(), which takes the same non-recursive mutex
        // and would deadlock here.
        ~Line() override {
            std::scoped_lock lock(owner_.mutex_);
            owner_.open_[port_] = false;
            owner_.events_.push_back("close");
        }
        bool configure(const zv::SerialSettings& s) override {
            // Indexed by the parity's underlying value; 9600 baud, 8 data bits, mark parity and
            // one stop bit record "set 9600 8 mark 1".
            static const char* parities[] = {"none", "odd", "even", "mark", "space"};
            owner_.record("set " + std::to_string(s.baudRate) + " " + std::to_string(s.dataBits) + " " +
                          parities[static_cast<int>(s.parity)] +
                          (s.stopBits == zv::StopBits::One ? " 1" : " 2") + (s.parityCheck ? " check" : ""));
            return true;
        }
        void purge() override { owner_.record("purge"); }
        WriteOutcome write(std::span<const std::uint8_t> bytes) override {
            std::string text = "write";
            for (const auto b : bytes) {
                char hex[4];
                // Four chars hold the space, two hex digits and the terminator: byte 0x88 appends
                // " 88".
                std::snprintf(hex, sizeof hex, " %02X", b);
                text += hex;
            }
            owner_.record(text);
            // Taken after record() has released the mutex, since the two locks must not nest.
            std::scoped_lock lock(owner_.mutex_);
            // A negative sent_ reports the whole span as sent.
            return {owner_.sent_ < 0 ? bytes.size() : static_cast<std::size_t>(owner_.sent_),
                    owner_.immediate_, false};
        }
        void clearError() override { owner_.record("clear"); }
        void lowerModemLines() override { owner_.record("lower DTR RTS"); }

    private:
        RecordingBackend& owner_;
        int port_;
    };

    void record(std::string event) {
        std::scoped_lock lock(mutex_);
        events_.push_back(std::move(event));
    }

    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    // Which ports have a live Line; cleared by the Line's destructor.
    std::map<int, bool> open_;
    std::map<int, bool> missing_;
    int collisions_ = 0;
    // -1 means writes report every byte sent.
    int sent_ = -1;
    bool immediate_ = true;
};

} // namespace gyrolo::testing
