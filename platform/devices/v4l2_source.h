// A V4L2 capture device (YUYV or MJPEG), read through memory-mapped buffers.
#pragma once

#include "devices/video_source.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zv {

// YUYV 4:2:2 (BT.601, studio range) to RGB.
QImage yuyvToImage(const std::uint8_t* data, int width, int height, int stride);

class V4l2Source : public VideoSource {
public:
    static constexpr int requestedWidth = 640;
    static constexpr int requestedHeight = 480;
    static constexpr int snapshotTimeoutMs = 3000;

    explicit V4l2Source(std::string device);
    ~V4l2Source() override;
    V4l2Source(const V4l2Source&) = delete;
    V4l2Source& operator=(const V4l2Source&) = delete;

    QImage latestFrame() override;
    QImage freshFrame() override;

private:
    struct Buffer {
        void* start = nullptr;
        std::size_t length = 0;
    };

    [[noreturn]] void fail(const std::string& what, int error = 0) const;
    void configure();
    bool dequeueNewest(); // converts the newest finished buffer into last_; false when none
    QImage convert(const Buffer& buffer, std::size_t used) const;
    void release();

    std::string device_;
    int fd_ = -1;
    std::uint32_t pixelFormat_ = 0;
    int width_ = 0, height_ = 0, stride_ = 0;
    std::vector<Buffer> buffers_;
    bool streaming_ = false;
    QImage last_;
};

} // namespace zv
