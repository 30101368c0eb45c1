// Where the weighings keep their camera snapshots: one folder per voucher kind beside the program,
// one file per voucher, weighing and camera channel.
#pragma once

#include <QString>

namespace hestova::workflows {

enum class PhotoFolder { Inbound, Outbound, External };

// The folder's name below the program folder: photo, Outphoto, otherphoto.
QString photoFolderName(PhotoFolder folder);

// <program folder>/<folder>/<voucher number><suffix>, suffix such as "_ZJ1.jpg".
QString photoPath(PhotoFolder folder, const QString& voucherNumber, const QString& suffix);

// The picture shown in place of a missing snapshot: error.jpg of the folder.
QString missingPhotoPath(PhotoFolder folder);

// Creates the three folders when they are missing (done at start).
void createPhotoFolders();

} // namespace hestova::workflows
