#pragma once

#include "PriceEditorWindow.h"

class QLineEdit;

// Prices by variety, nature and moisture (wetprice), with the bulk recomputation of every row from
// the price at moisture 50 and a step per moisture point.
class TfmBase_SF_DJ : public hestova::basedata::PriceEditorWindow {
    Q_OBJECT

public:
    explicit TfmBase_SF_DJ(QWidget* owner = nullptr);

    QLineEdit* edtBase;
    QLineEdit* edtAdd;
    QPushButton* cxButton1;

public slots:
    void FormShow() override;
    void cxButton1Click();
};

// Prices by variety, nature, grade and moisture (wetVolumePrice); a new row starts as 玉米, 议价.
class TfmBase_SFRZ_Danjia : public hestova::basedata::PriceEditorWindow {
    Q_OBJECT

public:
    explicit TfmBase_SFRZ_Danjia(QWidget* owner = nullptr);

protected:
    void afterAppend() override;
};
