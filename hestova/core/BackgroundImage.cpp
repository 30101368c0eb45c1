/*
 * Shows one loaded picture scaled to the label's current size, and scales it again whenever the
 * picture, the stretch mode or the widget's size changes; a double click only emits doubleClicked.
 */
#include "BackgroundImage.h"

namespace hestova {

BackgroundImage::BackgroundImage(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    // Without a minimum size the label's pixmap would hold the layout at that size, and the window
    // could not shrink it.
    setMinimumSize(1, 1);
}

bool BackgroundImage::loadPicture(const QString& path) {
    if (!picture_.load(path))
        return false;
    render();
    return true;
}

void BackgroundImage::setStretched(bool stretched) {
    stretched_ = stretched;
    render();
}

void BackgroundImage::mouseDoubleClickEvent(QMouseEvent*) {
    emit doubleClicked();
}

void BackgroundImage::resizeEvent(QResizeEvent*) {
    render();
}

void BackgroundImage::render() {
    if (picture_.isNull())
        return;
    // Scaling always starts from the original picture_, so repeated resizes do not blur it.
    setPixmap(picture_.scaled(size(), stretched_ ? Qt::IgnoreAspectRatio : Qt::KeepAspectRatio,
                              Qt::SmoothTransformation));
}

} // namespace hestova
