/*
 * Defines the two price editors. TfmBase_SF_DJ adds two integer boxes above the grid, filled on
 * show from saved settings. It also adds a bulk button that rewrites every wetprice price and its
 * log entry in one transaction, reopens the table and saves the two numbers. TfmBase_SFRZ_Danjia
 * only presets variety and nature on each new row.
 */
#include "PriceEditors.h"

#include "EditorSpecs.h"
#include "TDM.h"
#include "TfmWait.h"
#include "data/read_again.h"
#include "forms/dialogs.h"
#include "forms/number_box.h"
#include "odbc/transaction_retry.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString kMoisturePrices = "水分单价";

QLineEdit* bulkBox(QWidget* parent, const char* name, int digits, const QString& caption) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setMaxLength(digits);
    // Room for digits+2 eights, e.g. seven for the five-digit base.
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QString(digits + 2, '8')));
    zv::forms::makeNumberBox(box, zv::forms::NumberKind::Integer, caption);
    return box;
}

// The integer in a bulk box; 0 when it holds none.
int bulkValue(const QLineEdit* box) {
    // Empty or non-integer text gives 0, which the bulk update refuses as below 1.
    return box->text().trimmed().toInt();
}

} // namespace

TfmBase_SF_DJ::TfmBase_SF_DJ(QWidget* owner)
    : PriceEditorWindow(owner, hestova::basedata::specs::Base_SF_DJ, kMoisturePrices, false, "cxButton2",
                        "cxButton3") {
    edtBase = bulkBox(this, "edtBase", 5, "50水分每吨基准价格");
    edtAdd = bulkBox(this, "edtAdd", 2, "每吨1水分增加");
    cxButton1 = addWritingButton("cxButton1", "批量修改");
    auto* bulk = new QHBoxLayout;
    bulk->addWidget(new QLabel("50水分每吨基准价格：", this));
    bulk->addWidget(edtBase);
    bulk->addSpacing(12);
    bulk->addWidget(new QLabel("以此为基准，每吨1水分加", this));
    bulk->addWidget(edtAdd);
    bulk->addWidget(new QLabel("元", this));
    bulk->addStretch();
    // Goes in as the second item of the window's layout, which must be a QBoxLayout for this cast.
    static_cast<QBoxLayout*>(layout())->insertLayout(1, bulk);
    connect(cxButton1, &QPushButton::clicked, this, &TfmBase_SF_DJ::cxButton1Click);
}

void TfmBase_SF_DJ::FormShow() {
    PriceEditorWindow::FormShow();
    edtBase->setText(fmWait->IniReadString("录入", "50水分基准价格", "1220"));
    edtAdd->setText(fmWait->IniReadString("录入", "每1水分增加", "24"));
}

// Every row of wetprice, whatever its variety and nature, gets base + (50 - 水分) * step.
void TfmBase_SF_DJ::cxButton1Click() {
    zv::forms::guard(this, [this] {
        if (!mayEdit() || !zv::forms::checkNumberBoxes(this))
            return;
        const int base = bulkValue(edtBase);
        const int step = bulkValue(edtAdd);
        if (base < 1 || step < 1) {
            zv::forms::showMessage(this, "基准价设置有错误！");
            return;
        }
        // Closed during the update and opened again whether it succeeds or fails.
        dataset().close();
        zv::data::readAgainOnFailure(
            [&] {
                zv::odbc::withTransactionRetry(DM->ado, [&](int) {
                    // E.g. base 1220, step 24 and 水分 14 give 1220 + 36 × 24 = 2084; rows above 50
                    // go below the base.
                    fmWait->ExecSQL("update wetprice set 价格=?+(50-水分)*?", {base, step});
                    fmWait->WriteLog(kMoisturePrices,
                                     QString("更新所有水分的单价。50水分基准单价：%1，每1水分增加%2元")
                                         .arg(base)
                                         .arg(step));
                });
            },
            [&] { dataset().open(); });
        dataset().open();
        // Saved so the next show offers these numbers instead of the defaults.
        fmWait->IniWriteString("录入", "50水分基准价格", QString::number(base));
        fmWait->IniWriteString("录入", "每1水分增加", QString::number(step));
        zv::forms::showMessage(this, "更新成功！");
    });
}

TfmBase_SFRZ_Danjia::TfmBase_SFRZ_Danjia(QWidget* owner)
    : PriceEditorWindow(owner, hestova::basedata::specs::Base_SFRZ_Danjia, "水分等级单价", true, "cxButton1",
                        "cxButton2") {}

void TfmBase_SFRZ_Danjia::afterAppend() {
    // The base runs first so the new row is flagged as an insert for the log.
    PriceEditorWindow::afterAppend();
    dataset().fieldByName("原粮品名").setText("玉米");
    dataset().fieldByName("收购性质").setText("议价");
}
