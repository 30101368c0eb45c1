#pragma once

// Frames handed to a channel by hand, as its DSP's capture thread hands them.

#include "carddriver/card_driver.h"
#include "sdk/video_channel.h"

#include <cstdint>
#include <vector>

namespace cadrivo {

class FrameSource {
public:
    // Normal frames of width × height; full-size frames are two 1280-byte-stride fields.
    FrameSource(int width, int height)
        : width_(width), height_(height), buffers_{std::vector<std::uint8_t>(kFieldSize),
                                                   std::vector<std::uint8_t>(kFieldSize)} {}

    // Every pixel of the next normal frame gets this luma (chroma 128).
    void Fill(std::uint8_t luma) {
        std::uint8_t* frame = buffers_[next_].data();
        for (std::size_t i = 0; i < std::size_t(width_) * height_; ++i) {
            frame[2 * i] = luma;
            frame[2 * i + 1] = 128;
        }
    }
    // Luma of one 16 × 8 block of the next normal frame.
    void Block(int column, int row, std::uint8_t luma) {
        for (int y = row * 8; y < row * 8 + 8; ++y) {
            for (int x = column * 16; x < column * 16 + 16; ++x) {
                buffers_[next_][(std::size_t(y) * width_ + x) * 2] = luma;
            }
        }
    }
    // The next normal frame's bytes, width × height × 2.
    std::uint8_t* Next() { return buffers_[next_].data(); }
    // Hands the next normal frame over; the buffers alternate as the driver's do, so the one just
    // handed over is not written while the channel may still read it.
    void Deliver(CVideoChannel& channel) {
        control_[0] = 0;
        control_[1] = std::uint32_t(next_);
        channel.OnFrame(Reply(), -1);
        next_ = 1 - next_;
    }
    // Both fields filled with a luma, handed over as a full-size frame.
    void DeliverFullSize(CVideoChannel& channel, std::uint8_t luma) {
        for (auto& field : buffers_) {
            for (std::size_t i = 0; i < field.size(); i += 2) {
                field[i] = luma;
                field[i + 1] = 128;
            }
        }
        control_[0] = 1;
        control_[1] = 0;
        channel.OnFrame(Reply(), -1);
    }

private:
    static constexpr std::size_t kFieldSize = 1280 * 290;
    carddriver::CaptureReply Reply() { return {control_, buffers_[0].data(), buffers_[1].data()}; }

    int width_, height_;
    std::vector<std::uint8_t> buffers_[2];
    std::uint32_t control_[4] = {};
    int next_ = 0;
};

} // namespace cadrivo
