/*
 * Drives a two-channel video device behind two still-picture labels and a button whose caption
 * records whether the preview is open. toggle reads that caption to choose: opening shows the
 * device surface, hides the labels and starts a preview in each of two side-by-side channel
 * windows, and closing reverses this. snapshot writes a frame from each channel to a file, stamps
 * both with a caption and shows them in the labels, then closes the preview. Device errors while
 * opening or closing are passed to the supplied message handler instead of propagating.
 */
#include "CameraView.h"

#include "devices/jpeg_codec.h"

#include <QFileInfo>
#include <QPixmap>

namespace hestova {
namespace {

const QString openCaption = QStringLiteral("打开监控");
const QString closeCaption = QStringLiteral("关闭监控");

void showPicture(QLabel& box, const QString& path) {
    // A missing file leaves the label's previous picture in place.
    if (!QFileInfo::exists(path))
        return;
    box.setPixmap(QPixmap::fromImage(zv::readJpegFile(path.toStdString())));
}

} // namespace

CameraView::CameraView(zv::TFWork& work, QLabel& picture1, QLabel& picture2, QAbstractButton& control,
                       MessageHandler showMessage)
    : work_(work), picture1_(picture1), picture2_(picture2), control_(control),
      showMessage_(std::move(showMessage)) {
    // Scaling lets a snapshot of any size fill its label.
    picture1_.setScaledContents(true);
    picture2_.setScaledContents(true);
}

// The caption is the only open/closed state, so any text other than the open caption leads to
// closing.
void CameraView::toggle() {
    if (control_.text() == openCaption)
        openPreview();
    else
        closePreview();
}

void CameraView::openPreview() {
    try {
        work_.setVisible(true);
        work_.OpenVideo();
        picture1_.setVisible(false);
        picture2_.setVisible(false);
        // Channel 0 is placed at 1,1 and channel 1 at 351,1, putting the two previews side by
        // side.
        work_.SetChannelWindow(0, 1, 1, 350, 321);
        work_.StartPreview();
        work_.SetChannelWindow(1, 351, 1, 701, 321);
        work_.StartPreview();
        // The caption changes only after every device call succeeded, so a failure leaves the
        // button offering to open again.
        control_.setText(closeCaption);
    } catch (const zv::DeviceError&) {
        showMessage_(QString::fromUtf8(cameraFailureMessage));
    }
}

void CameraView::closePreview() {
    try {
        showClosed();
    } catch (const zv::DeviceError&) {
        showMessage_(QString::fromUtf8(cameraFailureMessage));
    }
}

void CameraView::showClosed() {
    work_.setVisible(false);
    work_.CloseVideo();
    picture1_.setVisible(true);
    picture2_.setVisible(true);
    control_.setText(openCaption);
}

bool CameraView::snapshot(const QString& file1, const QString& file2, const QString& caption,
                          const Stamper& stamp) {
    // This stays false if either snap or stamp throws; any std::exception is swallowed.
    bool taken = false;
    try {
        work_.SnapToFile(0, file1);
        work_.SnapToFile(1, file2);
        stamp(file1, caption);
        stamp(file2, caption);
        showPicture(picture1_, file1);
        showPicture(picture2_, file2);
        taken = true;
    } catch (const std::exception&) {
        // a take goes on without pictures
    }
    // Because this call sits outside the try, the preview is closed whether or not the pictures
    // were taken, and a device error here reaches the caller.
    showClosed();
    return taken;
}

} // namespace hestova
