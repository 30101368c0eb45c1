/*
 * Keeps one program-wide viewer per voucher kind and maps a PhotoFolder to it. createPhotoViewers
 * makes the snapshot folders and all three dialogs together, and photoViewer returns whatever the
 * matching QPointer holds, null included.
 */
#include "PhotoViewers.h"

namespace hestova::workflows {

QPointer<TfmRKKJ_Photo> fmRKKJ_Photo;
QPointer<TfmOut_RKKJ_Photo> fmOut_RKKJ_Photo;
QPointer<TfmOther_RKKJ_Photo> fmOther_RKKJ_Photo;

void createPhotoViewers(QWidget* owner) {
    createPhotoFolders();
    fmRKKJ_Photo = new TfmRKKJ_Photo(owner);
    fmOut_RKKJ_Photo = new TfmOut_RKKJ_Photo(owner);
    fmOther_RKKJ_Photo = new TfmOther_RKKJ_Photo(owner);
}

PhotoViewerBase* photoViewer(PhotoFolder folder) {
    switch (folder) {
    case PhotoFolder::Inbound:
        return fmRKKJ_Photo;
    case PhotoFolder::Outbound:
        return fmOut_RKKJ_Photo;
    case PhotoFolder::External:
        return fmOther_RKKJ_Photo;
    }
    return nullptr;
}

} // namespace hestova::workflows
