/*
 * Reads each channel's source, keys channel0 and channel1 in the header's ini section, defaulting
 * to "test" when a key is absent.
 */
#include "devices/video_settings.h"

#include <string>

namespace zv {

VideoSettings readVideoSettings(const IniFile& ini) {
    VideoSettings settings;
    for (int i = 0; i < VideoSettings::channelCount; ++i) {
        const std::string key = "channel" + std::to_string(i);
        settings.sources[static_cast<std::size_t>(i)] =
            QString::fromStdString(ini.readString("摄像头", key, "test"));
    }
    return settings;
}

} // namespace zv
