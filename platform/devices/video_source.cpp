/*
 * Chooses a channel's picture source from its trimmed setting: empty or "test" in any letter case
 * gives the test pattern, a /dev/ path opens a V4L2 device, and anything else throws DeviceError.
 */
#include "devices/video_source.h"

#include "devices/test_pattern_source.h"
#include "devices/v4l2_source.h"

namespace zv {

std::unique_ptr<VideoSource> openVideoSource(const QString& setting, int channel) {
    const QString name = setting.trimmed();
    if (name.isEmpty() || name.compare(QLatin1String("test"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TestPatternSource>(channel);
    if (!name.startsWith(QLatin1String("/dev/")))
        throw DeviceError("camera channel " + std::to_string(channel) + ": unknown source \"" +
                          name.toStdString() + "\" (use test or /dev/videoN)");
    return std::make_unique<V4l2Source>(name.toStdString());
}

} // namespace zv
