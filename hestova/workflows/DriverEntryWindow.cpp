/*
 * Builds the field list of the driver entry windows and wires up the window's own behaviour. That
 * covers a clear button, grade and form lookups fired by chosen entries or typed digits, and an
 * ID-card read on double-click of a driver list. Every handler goes through handle(), so an
 * exception ends in the error box instead of leaving the slot. DriverPick, made in the constructor
 * on the edtXM list and the window's record, copies the picked driver. The clear button makes it
 * forget that pick before the defaults are loaded again.
 */
#include "DriverEntryWindow.h"

#include "SystemParameters.h"
#include "TextForms.h"
#include "TfmWait.h"
#include "WindowButtons.h"
#include "forms/field_links.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace hestova::workflows {
namespace {

using K = EditorKind;

} // namespace

// Concatenates in a fixed order: three leading fields, `grain`, seven quality fields, `party`,
// then six driver, storehouse and price fields. For example, grain of 2 and party of 3 give
// 3+2+7+3+6 = 21 fields.
std::vector<EntryField> driverEntryFields(std::vector<EntryField> grain, std::vector<EntryField> party,
                                          const char* licenceLabel, const char* priceLabel) {
    std::vector<EntryField> fields{
        {"edtPZH", "凭证号：", "凭证号", K::ReadOnly},
        {"edtCorp", "", "分厂", K::ReadOnly},
        {"edtYLPM", "原粮品名：", "原粮品名", K::List, " select 原粮品名 from foodKind", "原粮品名", "玉米"},
    };
    fields.insert(fields.end(), grain.begin(), grain.end());
    fields.insert(
        fields.end(),
        {
            {"edtSGXZ", "收购性质:", "收购性质", K::List, " select 收购性质 from BuyKind", "收购性质"},
            {"edtSF", "水分：", "水分", K::List, " select 水分 from FoodWet order by 顺序 ", "水分"},
            {"edtXT", "型态：", "型态", K::List, " select 型态 from stock", "型态"},
            {"edtCMBZ", "车马标志：", "车马标志", K::List, " select 车马标志 from cartype", "车马标志"},
            {"edtRZ", "容重：", "容重", K::List, " select 容重 from FoodVolume order by 顺序 ", "容重",
             "660"},
            {"edtDJ", "等  级：", "等级", K::ReadOnly},
            {"edtZZ", "杂质：", "杂质", K::Edit, nullptr, "杂质", "1.0"},
        });
    fields.insert(fields.end(), party.begin(), party.end());
    fields.insert(fields.end(), {
                                    {"edtXM", "司机姓名：", "司机姓名", K::List, driverListSql()},
                                    {"edtSFZ", "身份证：", "司机身份证", K::Edit},
                                    {"cxDBMaskEdit11", licenceLabel, "司机驾驶证", K::Edit},
                                    {"cxDBMaskEdit10", "司机电话：", "司机电话", K::Edit},
                                    {"cxDBComboBox3", "库  房：", "库房", K::List},
                                    {"edtDanjia", priceLabel, "实际单价", K::Edit},
                                });
    return fields;
}

// DriverPick takes the edtXM list as its QObject parent, so Qt deletes it with that list; the
// window keeps only the pointer.
DriverEntryWindow::DriverEntryWindow(const EntryProfile& profile, QWidget* owner, int rightLevel)
    : TfmEntryWindow(profile, owner, rightLevel),
      driver_(new DriverPick(list("edtXM"), record(),
                             {"司机姓名", "司机身份证", "司机驾驶证", "司机电话", "车牌号", "车马标志"})) {
    bbnClear = makeButton(this, "bbnClear", "清空当前数据");
    // Index 2 puts the clear button at the third place of the button row.
    buttonRow()->insertWidget(2, bbnClear);
    connect(bbnClear, &QPushButton::clicked, this, &DriverEntryWindow::bbnClearClick);
    list("edtXM")->setToolTip("双击可以从阅读器中获取身份证中信息");
    for (const char* number : {"edtSFZ", "cxDBMaskEdit11"}) // ID card and licence carry the ID number
        showWholeIdNumber(edit(number));
    connectEvents();
}

void DriverEntryWindow::connectEvents() {
    // Each handler runs after the bound field has taken the chosen entry.
    zv::forms::onChosen(list("edtRZ"), this, [this](const QString&) { handle([this] { LookupGrade(); }); });
    // The chosen-entry form lookup on 水分 exists only when the profile enables it; edtSFKeyUp
    // repeats the same test for typed keys.
    if (profile().formLookup)
        zv::forms::onChosen(list("edtSF"), this,
                            [this](const QString&) { handle([this] { LookupForm(); }); });
    // These filters go on the driver lists' line edits, because eventFilter matches double-clicks
    // against the line edits; key releases are matched against the combo boxes themselves.
    for (const char* name : profile().driverLists)
        list(name)->lineEdit()->installEventFilter(this);
    for (const char* name : {"edtRZ", "edtSF"})
        list(name)->installEventFilter(this);
}

// Acts on key releases of the 容重 and 水分 lists and on double-clicks on a driver list's line edit.
// The result is always the base filter's, so these events still go on.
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

// bbnSetDefault is enabled whatever `editing` is, unlike the save, save-and-new and clear buttons.
void DriverEntryWindow::enableSaving(bool editing) {
    bbnOK->setEnabled(editing);
    bbnOKNew->setEnabled(editing);
    bbnClear->setEnabled(editing);
    bbnSetDefault->setEnabled(true);
}

// Keys that isDigitKey rejects leave the grade as it stands.
void DriverEntryWindow::edtRZKeyUp(int key) {
    if (isDigitKey(key))
        handle([this] { LookupGrade(); });
}

void DriverEntryWindow::edtSFKeyUp(int key) {
    if (profile().formLookup && isDigitKey(key))
        handle([this] { LookupForm(); });
}

void DriverEntryWindow::edtXMDblClick() {
    handle([this] { FillFromIdCard(); });
}

// Skips unless the parameter trims to the integer 1; text that is not a number converts to 0 and
// so also skips.
void DriverEntryWindow::FillFromIdCard() {
    if (readSystemParameter(kIdCardReaderOn).trimmed().toInt() != 1)
        return;
    // Copies only the name and ID number that the read left in fmWait; licence and phone keep
    // their values.
    fmWait->ReadIdCard();
    setColumn("司机姓名", qv(fmWait->CardName));
    setColumn("司机身份证", qv(fmWait->CardIdNumber));
}

// Without the right to save there is no clearing either. Otherwise the profile's cleared columns
// are emptied, the driver pick is forgotten, and the defaults are reloaded.
void DriverEntryWindow::bbnClearClick() {
    if (!canSave())
        return;
    handle([this] {
        for (const char* column : profile().clearedColumns)
            record().fieldByName(column).clear();
        driver_->forget();
        LoadDefaults();
    });
}

} // namespace hestova::workflows
