#pragma once

#include "PhotoFiles.h"

#include <QDialog>
#include <QString>
#include <array>

class QLabel;

namespace hestova::workflows {

// The photo viewer of a voucher kind ("图像"): the four snapshots of a voucher's two weighings, gross
// channels 0 and 1 and tare channels 0 and 1; error.jpg of the folder stands in for a missing one,
// and an empty picture for one that cannot be read. Created once at start and reused.
class PhotoViewerBase : public QDialog {
    Q_OBJECT

public:
    PhotoViewerBase(const char* windowClass, PhotoFolder folder, QWidget* owner);

    // Set by the caller before showing.
    QString VoucherNo;

    QLabel* cxImage1;
    QLabel* cxImage2;
    QLabel* cxImage3;
    QLabel* cxImage4;

    // Loads the four pictures of VoucherNo (done on every show).
    void FormShow();

    // The file a picture shows: the snapshot, or error.jpg when there is none.
    QString pictureFile(const QString& suffix) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    PhotoFolder folder_;
};

} // namespace hestova::workflows
