// The photo viewers: the four snapshots of a voucher, error.jpg for a missing one, and an empty
// picture where neither can be read.
#include "PhotoViewers.h"
#include "devices/jpeg_codec.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace hestova::workflows;

// Each test gets an empty temporary HESTOVA_HOME, set before the viewers are created so their
// photo folders are made under it.
class PhotoViewer : public ::testing::Test {
protected:
    PhotoViewer() {
        qputenv("HESTOVA_HOME", home.path().toUtf8());
        createPhotoViewers(&owner);
    }
    // The destructor body runs before the member home removes its directory, so no later test sees
    // the variable pointing there.
    ~PhotoViewer() override { qunsetenv("HESTOVA_HOME"); }

    // Writes a flat 64×48 JPEG in one colour; a solid colour keeps its main channel above 200
    // after compression, which the tests check.
    void picture(const QString& relative, Qt::GlobalColor colour) {
        QImage image(64, 48, QImage::Format_RGB888);
        image.fill(colour);
        zv::writeJpegFile(image, QDir(home.path()).filePath(relative).toStdString());
    }

    // Samples the middle pixel of the label's picture.
    static QRgb centre(const QLabel* label) {
        const QImage image = label->pixmap().toImage();
        return image.pixel(image.width() / 2, image.height() / 2);
    }

    QTemporaryDir home;
    QWidget owner;
};

// Voucher 7 has snapshots 1 and 2 but not 3 and 4, so those two labels fall back to the blue
// error.jpg.
TEST_F(PhotoViewer, MissingSnapshotsShowErrorJpg) {
    picture("photo/7_ZJ1.jpg", Qt::red);
    picture("photo/7_ZJ2.jpg", Qt::red);
    picture("photo/error.jpg", Qt::blue);
    fmRKKJ_Photo->VoucherNo = "7";
    fmRKKJ_Photo->FormShow();
    EXPECT_GT(qRed(centre(fmRKKJ_Photo->cxImage1)), 200);
    EXPECT_GT(qRed(centre(fmRKKJ_Photo->cxImage2)), 200);
    EXPECT_GT(qBlue(centre(fmRKKJ_Photo->cxImage3)), 200);
    EXPECT_GT(qBlue(centre(fmRKKJ_Photo->cxImage4)), 200);
}

TEST_F(PhotoViewer, EachKindLooksInItsOwnFolder) {
    picture("Outphoto/7_KJ1.jpg", Qt::green);
    picture("otherphoto/7_KJ1.jpg", Qt::blue);
    fmOut_RKKJ_Photo->VoucherNo = "7";
    fmOut_RKKJ_Photo->FormShow();
    EXPECT_GT(qGreen(centre(fmOut_RKKJ_Photo->cxImage3)), 200);
    fmOther_RKKJ_Photo->VoucherNo = "7";
    fmOther_RKKJ_Photo->FormShow();
    EXPECT_GT(qBlue(centre(fmOther_RKKJ_Photo->cxImage3)), 200);
    // The outbound folder maps to the same global viewer instance used above.
    EXPECT_EQ(photoViewer(PhotoFolder::Outbound), fmOut_RKKJ_Photo.data());
}

TEST_F(PhotoViewer, UnreadablePicturesShowEmpty) {
    picture("photo/8_ZJ1.jpg", Qt::red);
    fmRKKJ_Photo->VoucherNo = "8";
    fmRKKJ_Photo->FormShow();
    // The shown picture is overwritten with text, and no error.jpg exists to fall back on.
    QFile broken(QDir(home.path()).filePath("photo/8_ZJ1.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not a picture");
    broken.close();
    fmRKKJ_Photo->FormShow(); // neither the snapshot nor error.jpg can be read
    for (const QLabel* image : {fmRKKJ_Photo->cxImage1, fmRKKJ_Photo->cxImage2, fmRKKJ_Photo->cxImage3})
        EXPECT_TRUE(image->pixmap().isNull());
}

// The three folders must exist although no picture has been written yet.
TEST_F(PhotoViewer, FoldersAreCreatedAtStart) {
    for (const char* folder : {"photo", "Outphoto", "otherphoto"})
        EXPECT_TRUE(QDir(home.path()).exists(folder)) << folder;
}

} // namespace
