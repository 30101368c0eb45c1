#include "DriverEntryWindow.h"

#include "IdCardReader.h"
#include "SystemParameters.h"
#include "TDM.h"
#include "TextForms.h"
#include "WindowButtons.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace hestova::workflows {
namespace {

// The drivers' columns the pick copies, as named in both 司机表 and the voucher tables.
constexpr const char* kDriverColumns[] = {"司机姓名", "司机身份证", "司机驾驶证",
                                          "司机电话", "车牌号",     "车马标志"};

} // namespace

DriverEntryWindow::DriverEntryWindow(const EntryProfile& profile, QWidget* owner, int rightLevel)
    : TfmEntryWindow(profile, owner, rightLevel) {
    bbnClear = makeButton(this, "bbnClear", "清空当前数据");
    buttonRow()->insertWidget(2, bbnClear);
    connect(bbnClear, &QPushButton::clicked, this, &DriverEntryWindow::bbnClearClick);
    list("edtXM")->setToolTip("双击可以从阅读器中获取身份证中信息");
    connectEvents();
}

void DriverEntryWindow::connectEvents() {
    // Each handler runs after the bound field has taken the chosen item.
    connect(list("edtRZ"), &QComboBox::textActivated, this, [this] { handle([this] { LookupGrade(); }); });
    if (profile().formLookup)
        connect(list("edtSF"), &QComboBox::textActivated, this, [this] { handle([this] { LookupForm(); }); });
    connect(list("edtXM"), &QComboBox::textActivated, this, &DriverEntryWindow::edtXMCloseUp);
    // A name typed over the picked one is no longer the listed driver.
    connect(list("edtXM")->lineEdit(), &QLineEdit::textEdited, this, [this] { pickedDriver_.clear(); });
    for (const char* name : profile().driverLists) {
        QComboBox* box = list(name);
        if (box != list("edtXM"))
            connect(box, &QComboBox::textActivated, this, [this] { handle([this] { PickDriver(); }); });
        box->lineEdit()->installEventFilter(this);
    }
    for (const char* name : {"edtRZ", "edtSF"})
        list(name)->installEventFilter(this);
}

bool DriverEntryWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == list("edtRZ"))
            edtRZKeyUp(key);
        else if (watched == list("edtSF"))
            edtSFKeyUp(key);
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        for (const char* name : profile().driverLists)
            if (watched == list(name)->lineEdit())
                edtXMDblClick();
    }
    return TfmEntryWindow::eventFilter(watched, event);
}

void DriverEntryWindow::prepareVoucher(qint64) {
    pickedDriver_.clear();
}

void DriverEntryWindow::enableSaving(bool editing) {
    bbnOK->setEnabled(editing);
    bbnOKNew->setEnabled(editing);
    bbnClear->setEnabled(editing);
    bbnSetDefault->setEnabled(true);
}

void DriverEntryWindow::edtRZKeyUp(int key) {
    if (isDigitKey(key))
        handle([this] { LookupGrade(); });
}

void DriverEntryWindow::edtSFKeyUp(int key) {
    if (profile().formLookup && isDigitKey(key))
        handle([this] { LookupForm(); });
}

void DriverEntryWindow::edtXMCloseUp(const QString& item) {
    if (!item.contains('-'))
        return;
    pickedDriver_ = item;
    handle([this] { PickDriver(); });
}

void DriverEntryWindow::PickDriver() {
    if (pickedDriver_.isEmpty())
        return;
    const QString number = pickedDriver_.section('-', 0, 0);
    QStringList columns;
    for (const char* column : kDriverColumns)
        columns << column;
    const auto rows = DM->ado.query(
        QString("select %1 from 司机表 where 序号=?").arg(columns.join(',')).toStdString(), {qv(number)});
    if (rows.rows.empty())
        return;
    for (std::size_t i = 0; i < std::size(kDriverColumns); ++i)
        setColumn(kDriverColumns[i], rows.rows.front().at(i));
}

void DriverEntryWindow::edtXMDblClick() {
    handle([this] { FillFromIdCard(); });
}

void DriverEntryWindow::FillFromIdCard() {
    if (readSystemParameter(kIdCardReaderOn).trimmed().toInt() != 1)
        return;
    const IdCard card = idCardReader().read(this).value_or(IdCard{});
    setColumn("司机姓名", qv(card.name));
    setColumn("司机身份证", qv(card.idNumber));
    pickedDriver_.clear();
}

void DriverEntryWindow::bbnClearClick() {
    if (!canSave())
        return;
    handle([this] {
        for (const char* column : profile().clearedColumns)
            record().fieldByName(column).clear();
        pickedDriver_.clear();
        LoadDefaults();
    });
}

} // namespace hestova::workflows
