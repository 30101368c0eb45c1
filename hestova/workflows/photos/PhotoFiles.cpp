/*
 * Maps each voucher kind to its snapshot folder below the program folder and builds snapshot paths
 * inside it. missingPhotoPath reuses photoPath with an empty voucher number, so the error picture
 * sits in the same folder as the snapshots.
 */
#include "PhotoFiles.h"

#include "ProgramFolder.h"

#include <QDir>

namespace hestova::workflows {

QString photoFolderName(PhotoFolder folder) {
    switch (folder) {
    case PhotoFolder::Inbound:
        return QStringLiteral("photo");
    case PhotoFolder::Outbound:
        return QStringLiteral("Outphoto");
    case PhotoFolder::External:
        return QStringLiteral("otherphoto");
    }
    return {};
}

QString photoPath(PhotoFolder folder, const QString& voucherNumber, const QString& suffix) {
    return programPath(photoFolderName(folder) + '/' + voucherNumber + suffix);
}

QString missingPhotoPath(PhotoFolder folder) {
    return photoPath(folder, QString(), QStringLiteral("error.jpg"));
}

void createPhotoFolders() {
    // mkpath also creates missing parents and succeeds when the folder already exists, so running
    // this on every start changes nothing once the folders are there.
    for (const PhotoFolder folder : {PhotoFolder::Inbound, PhotoFolder::Outbound, PhotoFolder::External})
        QDir().mkpath(programPath(photoFolderName(folder)));
}

} // namespace hestova::workflows
