// Camera control (TFWork): live preview of two camera channels in the control's area and JPEG
// snapshots. Failures throw DeviceError with a text the windows can show.
#pragma once

#include "devices/video_settings.h"
#include "devices/video_source.h"

#include <QImage>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>

namespace zv {

class TFWork : public QWidget {
    Q_OBJECT

public:
    static constexpr int previewIntervalMs = 80;

    explicit TFWork(QWidget* parent = nullptr);
    ~TFWork() override;

    void setVideoSettings(const VideoSettings& settings) { settings_ = settings; }

    // Opens the sources of both channels; all or none.
    int OpenVideo();
    // Places a channel's picture (pixels inside the control) and makes it the one StartPreview starts.
    int SetChannelWindow(int channel, short left, short top, short right, short bottom);
    // Starts the live picture of the channel placed last.
    void StartPreview();
    // Writes the channel's current picture as a JPEG file, complete when this returns. Works also
    // while the video is closed, by opening the channel's source for the one picture.
    int SnapToFile(int channel, const QString& path);
    // Stops everything; does nothing when already closed.
    void CloseVideo();

    bool isOpen() const { return open_; }
    bool isPreviewing(int channel) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Channel {
        std::unique_ptr<VideoSource> source;
        QRect window;
        bool previewing = false;
        QImage frame;
    };

    Channel& channel(int number);
    void refresh();

    VideoSettings settings_;
    std::array<Channel, VideoSettings::channelCount> channels_;
    int lastPlaced_ = -1;
    bool open_ = false;
    QTimer timer_;
};

} // namespace zv
