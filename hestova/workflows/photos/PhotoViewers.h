// The photo viewers of the three voucher kinds, created once at start.
#pragma once

#include "PhotoViewerBase.h"

#include <QPointer>

namespace hestova::workflows {

class TfmRKKJ_Photo final : public PhotoViewerBase {
    Q_OBJECT
public:
    explicit TfmRKKJ_Photo(QWidget* owner) : PhotoViewerBase("TfmRKKJ_Photo", PhotoFolder::Inbound, owner) {}
};

class TfmOut_RKKJ_Photo final : public PhotoViewerBase {
    Q_OBJECT
public:
    explicit TfmOut_RKKJ_Photo(QWidget* owner)
        : PhotoViewerBase("TfmOut_RKKJ_Photo", PhotoFolder::Outbound, owner) {}
};

class TfmOther_RKKJ_Photo final : public PhotoViewerBase {
    Q_OBJECT
public:
    explicit TfmOther_RKKJ_Photo(QWidget* owner)
        : PhotoViewerBase("TfmOther_RKKJ_Photo", PhotoFolder::External, owner) {}
};

// The program's viewers; null before createPhotoViewers and after their owner is gone.
extern QPointer<TfmRKKJ_Photo> fmRKKJ_Photo;
extern QPointer<TfmOut_RKKJ_Photo> fmOut_RKKJ_Photo;
extern QPointer<TfmOther_RKKJ_Photo> fmOther_RKKJ_Photo;

// Creates the three viewers owned by `owner` and the photo folders.
void createPhotoViewers(QWidget* owner);

// The viewer of a voucher kind's folder; null when none was created.
PhotoViewerBase* photoViewer(PhotoFolder folder);

} // namespace hestova::workflows
