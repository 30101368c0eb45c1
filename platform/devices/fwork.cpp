/*
 * Qt widget that shows the live pictures of up to two camera channels in rectangles of its own
 * area and writes single frames as JPEG. OpenVideo fills each channel's source from the stored
 * VideoSettings. SetChannelWindow places a channel and marks it as the one StartPreview turns on.
 * A timer then pulls the latest frame of each previewing channel and repaints. CloseVideo drops
 * sources, frames and preview flags, and it also runs on destruction.
 */
#include "devices/fwork.h"

#include "devices/jpeg_codec.h"

#include <QPainter>
#include <string>

namespace zv {

TFWork::TFWork(QWidget* parent) : QWidget(parent) {
    // paintEvent fills the whole area black before drawing, so Qt need not erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(702, 322);
    timer_.setInterval(previewIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &TFWork::refresh);
}

TFWork::~TFWork() {
    CloseVideo();
}

TFWork::Channel& TFWork::channel(int number) {
    if (number < 0 || number >= VideoSettings::channelCount)
        throw DeviceError("camera channel " + std::to_string(number) + " does not exist (0 to " +
                          std::to_string(VideoSettings::channelCount - 1) + ")");
    return channels_[static_cast<std::size_t>(number)];
}

bool TFWork::isPreviewing(int number) const {
    return number >= 0 && number < VideoSettings::channelCount &&
           channels_[static_cast<std::size_t>(number)].previewing;
}

int TFWork::OpenVideo() {
    if (open_)
        return 0;
    // Sources are gathered locally and moved in only after all of them opened, so if
    // openVideoSource throws, the channels keep what they had.
    std::array<std::unique_ptr<VideoSource>, VideoSettings::channelCount> sources;
    for (int i = 0; i < VideoSettings::channelCount; ++i)
        sources[static_cast<std::size_t>(i)] =
            openVideoSource(settings_.sources[static_cast<std::size_t>(i)], i);
    for (std::size_t i = 0; i < channels_.size(); ++i)
        channels_[i].source = std::move(sources[i]);
    open_ = true;
    return 0;
}

int TFWork::SetChannelWindow(int number, short left, short top, short right, short bottom) {
    // Both corners are inclusive: (10,10) and (109,89) give a 100 by 80 rectangle. A right edge
    // left of the left edge makes the rectangle invalid, and paintEvent then skips the channel.
    channel(number).window = QRect(QPoint(left, top), QPoint(right, bottom));
    lastPlaced_ = number;
    update();
    return 0;
}

void TFWork::StartPreview() {
    if (!open_)
        throw DeviceError("camera: the video is not open");
    if (lastPlaced_ < 0)
        throw DeviceError("camera: no channel window is set");
    channel(lastPlaced_).previewing = true;
    refresh();
    timer_.start();
}

int TFWork::SnapToFile(int number, const QString& path) {
    Channel& target = channel(number);
    QImage picture;
    if (target.source) {
        picture = target.source->freshFrame();
    } else {
        // With the video closed, this source lives only for the one frame and is released on
        // return.
        auto source = openVideoSource(settings_.sources[static_cast<std::size_t>(number)], number);
        picture = source->freshFrame();
    }
    writeJpegFile(picture, path.toStdString());
    return 0;
}

void TFWork::CloseVideo() {
    timer_.stop();
    for (auto& c : channels_) {
        c.source.reset();
        c.previewing = false;
        c.frame = QImage();
    }
    open_ = false;
    update();
}

void TFWork::refresh() {
    for (auto& c : channels_) {
        if (!c.previewing || !c.source)
            continue;
        try {
            c.frame = c.source->latestFrame();
        } catch (const DeviceError&) {
            c.frame = QImage(); // the channel shows black until pictures come again
        }
    }
    update();
}

void TFWork::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    for (const auto& c : channels_)
        if (c.previewing && !c.frame.isNull() && c.window.isValid())
            painter.drawImage(c.window, c.frame);
}

} // namespace zv
