#pragma once

#include "carddriver/card_driver.h"
#include "carddriver/event_table.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace cadrivo {

class CVideoChannel;

// One audio function of a chip. Its reader thread takes the driver's blocks, one per data event, and
// hands them to the bound channel.
class CAudioDevice {
public:
    explicit CAudioDevice(carddriver::DeviceHandle handle);
    ~CAudioDevice();
    CAudioDevice(const CAudioDevice&) = delete;
    CAudioDevice& operator=(const CAudioDevice&) = delete;

    bool QueryLocation(int& bus, int& slot, int& function) const;

    // Sends the init record and starts the reader for `channel` (a stopped device starts again).
    bool Start(CVideoChannel& channel);
    // Ends the reader, which stops the driver's stream.
    void Stop();
    bool Running() const { return running_.load(); }

    // The driver's stream; honoured only while the reader runs.
    bool StartStream();
    void StopStream();

private:
    void ReaderThread();

    carddriver::DeviceHandle handle_;
    CVideoChannel* channel_ = nullptr;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopped_{true};
    carddriver::AudioReply reply_; // under lock_
    carddriver::EventHandle dataEvent_;
    carddriver::EventHandle stopEvent_;
    std::recursive_mutex lock_;
    std::thread reader_;
};

} // namespace cadrivo
