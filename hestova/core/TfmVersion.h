/*
 * Declares a dialog exposing one push button and a public slot, bbnSnapClick.
 */
#pragma once

#include <QDialog>

class QPushButton;

// The About box.
class TfmVersion : public QDialog {
    Q_OBJECT

public:
    explicit TfmVersion(QWidget* owner = nullptr);

    QPushButton* bbnSnap;

public slots:
    void bbnSnapClick();
};
