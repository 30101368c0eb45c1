// The built-in camera: moving colour bars with the channel number and a running clock.
#pragma once

#include "devices/video_source.h"

#include <QElapsedTimer>

namespace zv {

class TestPatternSource : public VideoSource {
public:
    static constexpr int width = 640;
    static constexpr int height = 480;

    explicit TestPatternSource(int channel);

    QImage latestFrame() override { return render(); }
    QImage freshFrame() override { return render(); }

private:
    QImage render() const;

    int channel_;
    QElapsedTimer clock_;
};

} // namespace zv
