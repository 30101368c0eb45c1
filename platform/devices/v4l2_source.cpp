/*
 * Captures pictures from a V4L2 device through memory-mapped buffers and turns them into QImages.
 * The constructor opens the device, and configure() picks YUYV or MJPEG, maps and queues the
 * buffers and starts streaming. release() undoes these steps in reverse order, both after a failed
 * construction and in the destructor. dequeueNewest() drains every finished buffer, converts each
 * good one into last_ and gives each buffer straight back to the driver, so last_ ends up as the
 * newest picture. latestFrame() only drains, while freshFrame() first discards what was already
 * waiting and then polls until a new picture arrives or the timeout passes.
 */
#include "devices/v4l2_source.h"

#include "devices/jpeg_codec.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace zv {
namespace {

// Repeats the ioctl while a signal interrupts it (EINTR), so callers see only other failures, with
// errno as the failing call left it.
int xioctl(int fd, unsigned long request, void* arg) {
    int result;
    do
        result = ::ioctl(fd, request, arg);
    while (result < 0 && errno == EINTR);
    return result;
}

// Saturates a fixed-point colour result into a byte, so values below 0 or above 255 become 0 or
// 255 instead of wrapping.
std::uint8_t clamp(int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

} // namespace

// Each 4-byte group Y0 U Y1 V gives two RGB pixels that share one chroma pair. Rows start stride
// bytes apart, so any padding after a row is skipped.
QImage yuyvToImage(const std::uint8_t* data, int width, int height, int stride) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = data + static_cast<std::ptrdiff_t>(y) * stride;
        std::uint8_t* out = image.scanLine(y);
        // Walks two pixels at a time, advancing the input four bytes per pair.
        for (int x = 0; x + 1 < width; x += 2, in += 4) {
            // d and e are the U and V offsets from their midpoint 128.
            const int d = in[1] - 128, e = in[3] - 128;
            for (int k = 0; k < 2; ++k) {
                // Fixed-point with 256 as one and +128 for rounding before the shift. Example:
                // Y=235, U=V=128 gives c=298*219=65262 and (65262+128)>>8=255 for each channel, so
                // white; Y=16 gives 0, black.
                const int c = 298 * (in[2 * k] - 16);
                *out++ = clamp((c + 409 * e + 128) >> 8);
                *out++ = clamp((c - 100 * d - 208 * e + 128) >> 8);
                *out++ = clamp((c + 516 * d + 128) >> 8);
            }
        }
    }
    return image;
}

V4l2Source::V4l2Source(std::string device) : device_(std::move(device)) {
    // Non-blocking, so VIDIOC_DQBUF reports EAGAIN instead of waiting when no buffer is finished;
    // dequeueNewest relies on that to know the queue is drained.
    fd_ = ::open(device_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        fail("cannot open", errno);
    // configure may throw after mapping buffers or starting the stream. The destructor does not
    // run for a failed constructor, so release is called here before rethrowing.
    try {
        configure();
    } catch (...) {
        release();
        throw;
    }
}

V4l2Source::~V4l2Source() {
    release();
}

// Builds a message naming the device and, when error is nonzero, the errno text, then always
// throws.
void V4l2Source::fail(const std::string& what, int error) const {
    std::string message = "camera " + device_ + ": " + what;
    if (error != 0)
        message += std::string(": ") + std::strerror(error);
    throw DeviceError(message);
}

void V4l2Source::configure() {
    v4l2_capability caps{};
    if (xioctl(fd_, VIDIOC_QUERYCAP, &caps) < 0)
        fail("not a video device", errno);
    // When V4L2_CAP_DEVICE_CAPS is set, device_caps describes this device node; otherwise
    // capabilities is used.
    const std::uint32_t deviceCaps =
        (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    if (!(deviceCaps & V4L2_CAP_VIDEO_CAPTURE))
        fail("not a video capture device");
    if (!(deviceCaps & V4L2_CAP_STREAMING))
        fail("does not support streaming capture");

    v4l2_format format{};
    // Tries YUYV first, then MJPEG. The driver may answer with a different format, so the loop
    // stops at the first one that comes back unchanged. If neither does, format keeps the driver's
    // last answer and the check below rejects it.
    for (std::uint32_t wanted : {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG}) {
        format = {};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = requestedWidth;
        format.fmt.pix.height = requestedHeight;
        format.fmt.pix.pixelformat = wanted;
        format.fmt.pix.field = V4L2_FIELD_ANY;
        if (xioctl(fd_, VIDIOC_S_FMT, &format) < 0)
            fail("cannot set the picture format", errno);
        if (format.fmt.pix.pixelformat == wanted)
            break;
    }
    pixelFormat_ = format.fmt.pix.pixelformat;
    if (pixelFormat_ != V4L2_PIX_FMT_YUYV && pixelFormat_ != V4L2_PIX_FMT_MJPEG)
        fail("offers neither YUYV nor MJPEG pictures");
    // The driver may adjust the requested 640x480, so the size it returned is used.
    width_ = static_cast<int>(format.fmt.pix.width);
    height_ = static_cast<int>(format.fmt.pix.height);
    // YUYV takes two bytes per pixel, so a row is taken as at least width*2 bytes (1280 for 640
    // wide), whatever bytesperline says.
    stride_ = std::max(static_cast<int>(format.fmt.pix.bytesperline), width_ * 2);

    v4l2_requestbuffers request{};
    request.count = 4;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    // The driver may grant a different count than 4. Fewer than 2 buffers is refused.
    if (xioctl(fd_, VIDIOC_REQBUFS, &request) < 0 || request.count < 2)
        fail("cannot get capture buffers", errno);
    for (std::uint32_t i = 0; i < request.count; ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (xioctl(fd_, VIDIOC_QUERYBUF, &buffer) < 0)
            fail("cannot query a capture buffer", errno);
        void* start =
            ::mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buffer.m.offset);
        if (start == MAP_FAILED)
            fail("cannot map a capture buffer", errno);
        // Recorded before queueing, so a failure from here on still gets this mapping unmapped by
        // release.
        buffers_.push_back({start, buffer.length});
        // Every buffer is queued before streaming starts, so the driver has somewhere to write.
        if (xioctl(fd_, VIDIOC_QBUF, &buffer) < 0)
            fail("cannot queue a capture buffer", errno);
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd_, VIDIOC_STREAMON, &type) < 0)
        fail("cannot start capturing", errno);
    streaming_ = true;
}

// MJPEG data goes to the decoder with its used byte count. YUYV needs stride*height bytes, e.g.
// 1280*480 = 614400 for 640x480, and a shorter picture throws.
QImage V4l2Source::convert(const Buffer& buffer, std::size_t used) const {
    const auto* data = static_cast<const std::uint8_t*>(buffer.start);
    if (pixelFormat_ == V4L2_PIX_FMT_MJPEG)
        return decodeJpeg(data, used);
    if (used < static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_))
        throw DeviceError("camera " + device_ + ": short picture");
    return yuyvToImage(data, width_, height_, stride_);
}

bool V4l2Source::dequeueNewest() {
    bool got = false;
    // Loops until DQBUF reports EAGAIN, so every finished buffer is consumed and last_ ends as the
    // newest good picture.
    for (;;) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (xioctl(fd_, VIDIOC_DQBUF, &buffer) < 0) {
            if (errno == EAGAIN)
                return got;
            fail("capture failed", errno);
        }
        // Buffers the driver flags as erroneous, or whose index lies outside the mapped set, are
        // not converted but are still requeued.
        const bool good = !(buffer.flags & V4L2_BUF_FLAG_ERROR) && buffer.index < buffers_.size();
        // A DeviceError from convert, such as a short picture, leaves last_ at the previous
        // picture.
        try {
            if (good) {
                last_ = convert(buffers_[buffer.index], buffer.bytesused);
                got = true;
            }
        } catch (const DeviceError&) {
            // a damaged picture: wait for the next one
        }
        // Every dequeued buffer is given back, converted or not; otherwise the driver would run
        // out of buffers to fill.
        if (xioctl(fd_, VIDIOC_QBUF, &buffer) < 0)
            fail("cannot queue a capture buffer", errno);
    }
}

QImage V4l2Source::latestFrame() {
    // The result is ignored: when nothing new arrived, last_ is the previous picture, or a null
    // QImage before the first one.
    dequeueNewest();
    return last_;
}

QImage V4l2Source::freshFrame() {
    dequeueNewest(); // pictures taken before the request do not count
    QElapsedTimer waited;
    waited.start();
    // Each poll waits only for the time left. Example: with 1200 ms already spent, poll gets 1800
    // ms. EINTR and a zero result just go round the loop again.
    while (waited.elapsed() < snapshotTimeoutMs) {
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(snapshotTimeoutMs - waited.elapsed()));
        if (ready < 0 && errno != EINTR)
            fail("capture failed", errno);
        // A readable device can still yield only damaged pictures; then dequeueNewest returns
        // false and waiting continues.
        if (ready > 0 && dequeueNewest())
            return last_;
    }
    // With 3000 ms this reads "no picture within 3 seconds".
    fail("no picture within " + std::to_string(snapshotTimeoutMs / 1000) + " seconds");
}

// Each step checks or resets its own state (streaming_, buffers_, fd_), so a partly configured
// device is torn down as far as it got, and a second call does nothing. Streaming stops before
// unmapping, and unmapping comes before closing.
void V4l2Source::release() {
    if (streaming_) {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        xioctl(fd_, VIDIOC_STREAMOFF, &type);
        streaming_ = false;
    }
    for (const auto& buffer : buffers_)
        ::munmap(buffer.start, buffer.length);
    buffers_.clear();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

} // namespace zv
