// Picture sources behind the camera control's channels.
#pragma once

#include "devices/device_error.h"

#include <QImage>
#include <QString>
#include <memory>

namespace zv {

class VideoSource {
public:
    virtual ~VideoSource() = default;
    // The newest picture for the live preview; returns the previous one when none is new.
    virtual QImage latestFrame() = 0;
    // A picture taken now, for a snapshot. Throws DeviceError when none comes.
    virtual QImage freshFrame() = 0;
};

// The source named by a channel's setting: "test" or empty for the built-in test pattern, or the
// path of a V4L2 capture device (/dev/videoN). Throws DeviceError when it cannot be opened.
std::unique_ptr<VideoSource> openVideoSource(const QString& setting, int channel);

} // namespace zv
