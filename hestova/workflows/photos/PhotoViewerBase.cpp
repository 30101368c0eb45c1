/*
 * Builds a 2×2 grid of fixed 480×360 framed labels, and on each show centres the dialog on the
 * primary screen and fills the labels from the voucher's four snapshot files. pictureFile falls
 * back to the folder's error.jpg when a snapshot file is absent. readPicture turns a decoding
 * exception into an empty pixmap, so an unreadable file shows as a blank frame.
 */
#include "PhotoViewerBase.h"

#include "devices/jpeg_codec.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

namespace hestova::workflows {
namespace {

constexpr int kPictureWidth = 480;
constexpr int kPictureHeight = 360;

// Ordered to match cxImage1..4. Label i shows suffix i at row i/2, column i%2, so the ZJ pictures
// fill the top row and the KJ pictures the bottom row.
const char* const kSuffixes[] = {"_ZJ1.jpg", "_ZJ2.jpg", "_KJ1.jpg", "_KJ2.jpg"};

QPixmap readPicture(const QString& path) {
    try {
        return QPixmap::fromImage(zv::readJpegFile(path.toStdString()));
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

PhotoViewerBase::PhotoViewerBase(const char* windowClass, PhotoFolder folder, QWidget* owner)
    : QDialog(owner), folder_(folder) {
    setObjectName(windowClass);
    setWindowTitle("图像");
    auto* grid = new QGridLayout(this);
    // Pointers to the member fields, so the loop can store each new label in its named field.
    QLabel** images[] = {&cxImage1, &cxImage2, &cxImage3, &cxImage4};
    for (int i = 0; i < 4; ++i) {
        auto* image = new QLabel(this);
        image->setObjectName(QString("cxImage%1").arg(i + 1));
        image->setFixedSize(kPictureWidth, kPictureHeight);
        image->setScaledContents(true);
        image->setFrameShape(QFrame::Box);
        grid->addWidget(image, i / 2, i % 2);
        *images[i] = image;
    }
}

QString PhotoViewerBase::pictureFile(const QString& suffix) const {
    const QString snapshot = photoPath(folder_, VoucherNo, suffix);
    return QFileInfo::exists(snapshot) ? snapshot : missingPhotoPath(folder_);
}

void PhotoViewerBase::FormShow() {
    QLabel* images[] = {cxImage1, cxImage2, cxImage3, cxImage4};
    for (int i = 0; i < 4; ++i)
        images[i]->setPixmap(readPicture(pictureFile(kSuffixes[i])));
}

void PhotoViewerBase::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

} // namespace hestova::workflows
