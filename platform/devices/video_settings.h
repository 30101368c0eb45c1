// Which source each camera channel shows, from the program's ini file.
#pragma once

#include "ini/ini_file.h"

#include <QString>
#include <array>

namespace zv {

// [摄像头] channel0 / channel1: "test" (the default) or a V4L2 device such as /dev/video0.
struct VideoSettings {
    static constexpr int channelCount = 2;
    std::array<QString, channelCount> sources{QStringLiteral("test"), QStringLiteral("test")};
};

VideoSettings readVideoSettings(const IniFile& ini);

} // namespace zv
