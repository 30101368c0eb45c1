#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

// Counties and their townships (table area) as a tree: a county is a row with an empty 乡 of its
// own, a township a row under its county. Every change is stored first and then shown.
class TfmBase_Area : public QDialog {
    Q_OBJECT

public:
    explicit TfmBase_Area(QWidget* owner = nullptr);

    QTreeWidget* tree;
    QLineEdit* edtArea;
    QRadioButton* rbXian;
    QRadioButton* rbXiang;
    QPushButton* btnAdd;
    QPushButton* btnDel;
    QPushButton* btnUpdate;

    void LoadTree();

public slots:
    void FormShow();
    void btnAddClick();
    void btnDelClick();
    void btnUpdateClick();

protected:
    void showEvent(QShowEvent* event) override;
};
