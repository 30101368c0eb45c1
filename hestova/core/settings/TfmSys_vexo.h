#pragma once

#include "data/dataset.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTabWidget;

// The system parameters editor: the switches and values of `sysvexo`, the invoice field string,
// the upload server, four ini settings and the change log. A save checks every rule before it
// writes, writes all parameters and one log row together, and logs only real changes. A missing
// parameter that another administrator added meanwhile keeps his value, shown and named to this one.
class TfmSys_vexo : public QDialog {
    Q_OBJECT

public:
    explicit TfmSys_vexo(QWidget* owner = nullptr);
    ~TfmSys_vexo() override;

    // The switch box of a code (1002 ... 30013), nullptr for other codes.
    QCheckBox* switchBox(int code) const { return switches_.value(code); }

    QLineEdit* edtGLXS;
    QLineEdit* edtKLBZ;
    QLineEdit* edtRS;
    QLineEdit* edtFuDa;
    QComboBox* edtQJFS;
    QLineEdit* edtXCF;
    QLineEdit* edtSFKJ;
    QComboBox* edtDanjiaJD;
    QComboBox* cbxSJFS;
    QGroupBox* gbInvoice;
    QGroupBox* gbUpload;
    QLineEdit* edtServer;
    QLineEdit* edtRKPZH;
    QLineEdit* edtCKPZH;
    QLineEdit* edtWGPZH;
    QComboBox* cbxDanwei;
    QCheckBox* cxMsg;
    QPushButton* btnSave;
    QPushButton* bbnOut;
    QPushButton* btnExit;
    QTabWidget* pcMain;
    zv::data::Dataset qrLog;
    QTableView* DBGrid1;
    QPlainTextEdit* DBMemo1;

    // The 1102 text: each ticked word followed by "+", in the fixed order.
    QString InvoiceFieldsText() const;
    // Ticks the box of every word that occurs in the text; unticks nothing.
    void ShowInvoiceFields(const QString& text);
    QCheckBox* invoiceBox(const QString& word) const { return invoiceBoxes_.value(word); }

public slots:
    void FormShow();
    void btnSaveClick();
    void bbnOutClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Change {
        int code;
        QString value;
        QString entry;
        bool added = false; // a row the depot lacks
    };
    std::optional<Change> switchChange(int code, const QString& stored) const;
    // 1020, 1021 and 1022's boxes, nullptr for other codes.
    QLineEdit* requiredNumberBox(int code) const;
    void showUnset(int code);
    // The box of a needed parameter holds no value: a switch shown unset, an empty number box.
    bool leftUnset(int code) const;
    std::optional<Change> addedRow(int code);
    std::optional<Change> valueChange(int code, const QString& stored);
    QString numericField(int code, QLineEdit* field);
    // The stored parameters into their boxes; a needed one the depot lacks shows as unset.
    void showParameters();
    void writeIniSettings();
    void openLog();

    QHash<int, QCheckBox*> switches_;
    QHash<QString, QCheckBox*> invoiceBoxes_;
};
