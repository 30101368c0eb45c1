// The calls a V4L2 camera makes of its device, behind one interface so that tests can stand in
// for the kernel.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <sys/types.h>

namespace zv::dshow {

class V4l2Io {
public:
    virtual ~V4l2Io() = default;
    // 0, or the negative errno.
    virtual int control(unsigned long request, void* argument) = 0;
    // The mapped buffer, or null.
    virtual void* map(std::size_t length, off_t offset) = 0;
    virtual void unmap(void* address, std::size_t length) = 0;
    // 1 when a frame is ready, 0 on time-out, the negative errno on failure (ENODEV: unplugged).
    virtual int waitForFrame(int timeoutMs) = 0;
};

// Opens the device file; null when it cannot be opened.
std::unique_ptr<V4l2Io> openV4l2Device(const std::string& path);

} // namespace zv::dshow
