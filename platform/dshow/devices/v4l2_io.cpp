/*
 * Wraps an open V4L2 device file. control retries an ioctl interrupted by a signal and returns 0
 * or the negative errno. map and unmap share buffers with the driver, and waitForFrame polls for a
 * readable frame.
 */
#include "dshow/devices/v4l2_io.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace zv::dshow {
namespace {

class DeviceFile final : public V4l2Io {
public:
    explicit DeviceFile(int fd) : fd_(fd) {}
    ~DeviceFile() override { ::close(fd_); }

    int control(unsigned long request, void* argument) override {
        int result;
        do
            result = ::ioctl(fd_, request, argument);
        while (result < 0 && errno == EINTR);
        return result < 0 ? -errno : 0;
    }
    void* map(std::size_t length, off_t offset) override {
        void* address = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, offset);
        return address == MAP_FAILED ? nullptr : address;
    }
    void unmap(void* address, std::size_t length) override { ::munmap(address, length); }
    // Returns 1 when a frame is ready, 0 on timeout or a signal, and -ENODEV when the device
    // reports an error or hang-up.
    int waitForFrame(int timeoutMs) override {
        pollfd descriptor{fd_, POLLIN, 0};
        const int ready = ::poll(&descriptor, 1, timeoutMs);
        if (ready < 0)
            return errno == EINTR ? 0 : -errno;
        if (ready > 0 && (descriptor.revents & (POLLERR | POLLHUP | POLLNVAL)))
            return -ENODEV;
        return ready;
    }

private:
    int fd_;
};

} // namespace

std::unique_ptr<V4l2Io> openV4l2Device(const std::string& path) {
    // Non-blocking, so VIDIOC_DQBUF with nothing ready fails with EAGAIN instead of waiting.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::make_unique<DeviceFile>(fd);
}

} // namespace zv::dshow
