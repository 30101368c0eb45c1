#pragma once

#include "media/vico_format.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace cadrivo {

// The frames a channel's capture thread has prepared for its compression thread, oldest first: a
// few work frames, so that a compression thread running late still gets every frame. One thread
// fills, one thread takes. The frame freed last is filled next, so that a compression thread that
// keeps up works on one frame the caches still hold; a frame's pixels are allocated when it is first
// needed.
class WorkFrames {
public:
    static constexpr std::size_t kSlots = 8; // 320 ms at 25 frames a second

    struct Frame {
        std::vector<std::uint8_t> pixels;
        std::uint32_t tick = 0; // when it was captured
        vico::SystemTime time{};
    };

    // Empties the ring for frames of this many bytes; the filling side must not be filling, the taking
    // side not running.
    void Reset(std::size_t frameBytes);
    std::size_t FrameBytes() const { return frameBytes_.load(); }

    // Filling side: the slot to fill next, taken off the free ones; null when every slot waits for
    // compression (the frame is then dropped and counted).
    Frame* NextToFill();
    // The slot NextToFill gave joins the queue; each NextToFill that gave a slot is followed by one Publish.
    void Publish();
    std::uint64_t Dropped() const;

    // Taking side: the oldest waiting frame, or null.
    const Frame* Oldest();
    // The oldest frame is done with; its slot is free again.
    void Release();

private:
    mutable std::mutex lock_;
    std::array<Frame, kSlots> slots_;
    std::atomic<std::size_t> frameBytes_{0};
    // Under the lock: slots waiting, oldest first, from first_ on; free slots, the last freed on top.
    std::array<std::size_t, kSlots> waiting_{}, free_{};
    std::size_t first_ = 0, waitingCount_ = 0, freeCount_ = 0;
    std::size_t filling_ = 0; // the slot NextToFill gave
    std::uint64_t dropped_ = 0;
};

} // namespace cadrivo
