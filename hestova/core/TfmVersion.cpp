/*
 * A small about dialog with fixed labels; its one button closes it.
 */
#include "TfmVersion.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfmVersion::TfmVersion(QWidget* owner) : QDialog(owner) {
    setObjectName("fmVersion");
    setWindowTitle("关于Brevanto系统");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("版本： 1.8", this));
    layout->addWidget(new QLabel("更新时间： 2013-12-18", this));
    bbnSnap = new QPushButton("确   定", this);
    bbnSnap->setObjectName("bbnSnap");
    layout->addWidget(bbnSnap);
    connect(bbnSnap, &QPushButton::clicked, this, &TfmVersion::bbnSnapClick);
}

// close() hides the dialog without accepting it.
void TfmVersion::bbnSnapClick() {
    close();
}
