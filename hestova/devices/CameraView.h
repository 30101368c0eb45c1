// How the weighing windows drive their camera control: the live preview, the two snapshots with
// their stamps, and the still pictures shown in place of the preview.
#pragma once

#include "devices/fwork.h"

#include <QAbstractButton>
#include <QLabel>
#include <QString>
#include <functional>

namespace hestova {

inline constexpr char cameraFailureMessage[] = "摄像头没有安装好，请检查！";

class CameraView {
public:
    using MessageHandler = std::function<void(const QString&)>;
    using Stamper = std::function<void(const QString& path, const QString& caption)>;

    // The window's control FWork1, its picture boxes cxImage1 and cxImage2 and its button bbnControl.
    CameraView(zv::TFWork& work, QLabel& picture1, QLabel& picture2, QAbstractButton& control,
               MessageHandler showMessage);

    // bbnControlClick: opens the preview when the button reads "打开监控", else closes it.
    void toggle();
    // Preview on: control shown, both channels placed and started, pictures hidden.
    void openPreview();
    // Preview off: control hidden and closed, pictures shown.
    void closePreview();
    // "确认采集": channel 0 to `file1`, channel 1 to `file2`, each stamped with `caption` and shown;
    // a failure skips the rest silently. The preview is closed afterwards in every case. True when
    // both pictures were taken and stamped.
    bool snapshot(const QString& file1, const QString& file2, const QString& caption, const Stamper& stamp);

private:
    void showClosed();

    zv::TFWork& work_;
    QLabel& picture1_;
    QLabel& picture2_;
    QAbstractButton& control_;
    MessageHandler showMessage_;
};

} // namespace hestova
