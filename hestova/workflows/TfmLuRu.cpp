/*
 * Implements the inbound quality-check entry window on the shared DM->qrRecord dataset, with its
 * fields, defaults and checks taken from its profile. Choosing or typing a variety, nature, test
 * weight or moisture reruns the grade, form and price lookups, and the price columns come from
 * applyPriceLookup. The name box lists earlier sellers that match the typed name. Choosing one of
 * them, or reading an ID card, fills the name and ID and copies the vehicle, and with a chosen
 * name also the area, from the seller's latest voucher. Two extra buttons open the county and
 * township editor, and store the voucher and hand it on to re-inspection.
 */
#include "TfmLuRu.h"

#include "LikePattern.h"
#include "PriceLookup.h"
#include "RibbonActions.h"
#include "SystemParameters.h"
#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "UnitPrice.h"
#include "WindowOpener.h"
#include "forms/box_focus.h"
#include "forms/dialogs.h"
#include "forms/field_links.h"
#include "forms/number_box.h"
#include "text/gbk.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>

namespace hestova::workflows {
namespace {

using K = EditorKind;

} // namespace

const EntryProfile& TfmLuRu::Profile() {
    // The profile is built once and kept for the life of the program, so the base class's profile_
    // reference stays valid. A field entry lists the control, label, column and kind, then an
    // optional list query, ini key and ini default. A check entry lists the control, message,
    // focus control and, optionally, nonZero. The single price check with nonZero rejects a price
    // of 0.
    static const EntryProfile profile{
        inboundFlow(),
        "TfmLuRu",
        "质检录入",
        true,
        "edtXM",
        {
            {"edtPZH", "凭证号：", "凭证号", K::ReadOnly},
            {"cxDBMaskEdit14", "质检单号：", "检验单号", K::Edit},
            {"edtCorp", "", "分厂", K::ReadOnly},
            {"edtYLPM", "品名：", "原粮品名", K::List, " select 原粮品名 from foodKind", "原粮品名", "玉米"},
            {"edtSGXZ", "收购性质:", "收购性质", K::List, " select 收购性质 from BuyKind", "收购性质",
             "议价"},
            {"edtSF", "水分：", "水分", K::List, " select 水分 from FoodWet order by 顺序 ", "水分"},
            {"edtRZ", "容重：", "容重", K::List, " select 容重 from FoodVolume order by 顺序 ", "容重",
             "660"},
            {"edtDJ", "等级：", "等级", K::ReadOnly},
            {"edtZZ", "杂质:", "杂质", K::Edit, nullptr, "杂质", "1.0"},
            {"edtXT", "型态：", "型态", K::List, " select 型态 from stock", "型态"},
            {"edtSDJ", "散/袋积：", "散袋积", K::Edit, nullptr, "散袋积", "散积"},
            {"edtHYY", "质 检 员：", "检验员", K::List,
             " select 姓名 from v_useractor where 角色描述 ='化验员'", "化验员"},
            {"edtXM", "姓    名：", "姓名", K::List},
            {"edtSFZ", "身份证号：", "身份证", K::Edit},
            {"cxDBMaskEdit7", "地    址：", "地址", K::Edit},
            {"edtXian", "地址  县：", "县", K::List, " select distinct 县 from area", "县"},
            {"edtXiang", "乡", "乡", K::List, nullptr, "乡"},
            {"edtCMBZ", "车马标志：", "车马标志", K::List, " select 车马标志 from cartype", "车马标志"},
            {"edtCPHM", "车牌号码：", "车牌号", K::Edit},
            {"edtSM", "生霉", "生霉", K::Edit, nullptr, "生霉", "0"},
            {"edtGWCM", "谷外糙米", "谷外糙米", K::Edit, nullptr, "谷外糙米", "0"},
            {"edtBWSL", "不完善粒", "不完善粒", K::Edit, nullptr, "不完善粒", "0"},
            {"edtSSL", "损伤粒", "损伤粒", K::Edit, nullptr, "损伤粒", "0"},
            {"edtHH", "互混", "互混", K::Edit, nullptr, "互混", "0"},
            {"edtHLM", "黄粒米", "黄粒米", K::Edit, nullptr, "黄粒米", "0"},
            {"edtZJM", "整精米", "整精米", K::Edit, nullptr, "整精米", "0"},
            {"edtDanjia", "单价(元吨)", "实际单价", K::ReadOnly},
            {"cxDBMaskEdit10", "标准水分：", "标准水分", K::ReadOnly},
            {"edtBZDJ", "标准单价：", "标准单价", K::ReadOnly},
            {"cxDBMaskEdit12", "扣量标准：", "扣量标准", K::ReadOnly},
            {"cxDBMaskEdit11", "水分扣价：", "水分扣价", K::ReadOnly},
            {"cxDBMaskEdit13", "", "实际水分", K::Hidden},
        },
        {
            {"edtYLPM", "请选择原粮品名！", "edtYLPM"},
            {"edtSGXZ", "请选择收购性质！", "edtSGXZ"},
            {"edtXM", "请输入姓名！", "edtXM"},
            {"edtSF", "请输入水分！", "edtSF"},
            {"edtRZ", "请输入容重！", "edtRZ"},
            {"edtZZ", "请输入杂质！", "edtZZ"},
            {"edtDanjia", "请输入单价！", "edtDanjia", true},
            {"edtCMBZ", "请输入车马标志！", "edtCMBZ"},
            {"edtBZDJ", "没有找到标准单价，请确认已经输入过标准水分的单价！", "edtSF"},
        },
    };
    return profile;
}

TfmLuRu::TfmLuRu(QWidget* owner, int rightLevel)
    : TfmEntryWindow(Profile(), DM->qrRecord, owner, rightLevel) {
    // autoDefault is off, so these buttons never become the default button that Enter presses
    // while a box has focus. Inserted at positions 2 and 3, they sit right after the two save
    // buttons.
    bbnToZJ = new QPushButton("确认去重检", this);
    bbnToZJ->setObjectName("bbnToZJ");
    bbnToZJ->setAutoDefault(false);
    buttonRow()->insertWidget(2, bbnToZJ);
    connect(bbnToZJ, &QPushButton::clicked, this, &TfmLuRu::bbnToZJClick);

    cxButton1 = new QPushButton("县-乡", this);
    cxButton1->setObjectName("cxButton1");
    cxButton1->setAutoDefault(false);
    buttonRow()->insertWidget(3, cxButton1);
    connect(cxButton1, &QPushButton::clicked, this, [this] {
        static constexpr RibbonAction areaEditor{"", "县-乡",        "",      "", "",
                                                 "", "TfmBase_Area", "县-乡", "", NoFlags};
        openWindow(areaEditor, this);
    });

    list("edtXM")->setToolTip("双击可以从阅读器中获取身份证中信息");
    showWholeIdNumber(edit("edtSFZ"));
    connectEvents();
}

template <typename Handler>
void TfmLuRu::handle(Handler&& handler) {
    zv::forms::guard(this, std::forward<Handler>(handler));
}

void TfmLuRu::connectEvents() {
    // Each handler runs after the bound field has taken the chosen entry.
    for (const char* name : {"edtYLPM", "edtSGXZ"})
        zv::forms::onChosen(list(name), this, [this](const QString&) { handle([this] { LookupPrice(); }); });
    // The grade is looked up before the price, because the price lookup reads the grade from
    // edtDJ.
    zv::forms::onChosen(list("edtRZ"), this, [this](const QString&) {
        handle([this] {
            LookupGrade();
            LookupPrice();
        });
    });
    // The form is looked up after the price, because it needs only the moisture.
    zv::forms::onChosen(list("edtSF"), this, [this](const QString&) {
        handle([this] {
            LookupPrice();
            LookupForm();
        });
    });
    zv::forms::onChosen(list("edtXM"), this, [this](const QString& item) { edtXMCloseUp(item); });
    zv::forms::onLeave(list("edtSF"), this, [this] { edtSFExit(); });
    zv::forms::onEnter(list("edtXian"), this, [this] { edtXianEnter(); });
    zv::forms::onEnter(list("edtXiang"), this, [this] { edtXiangEnter(); });
    for (const char* name : {"edtRZ", "edtSF", "edtXM"})
        list(name)->installEventFilter(this);
    // A double click lands on the editable combo's own line edit, not on the combo, so the filter
    // is installed there as well.
    list("edtXM")->lineEdit()->installEventFilter(this);
}

// Key releases are sent on by the object's name. Every event is still passed on to the base class,
// so the boxes handle their keys as usual.
bool TfmLuRu::eventFilter(QObject* watched, QEvent* event) {
    const QString name = watched->objectName();
    switch (event->type()) {
    case QEvent::KeyRelease: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (name == "edtRZ")
            edtRZKeyUp(key);
        else if (name == "edtSF")
            edtSFKeyUp(key);
        else if (name == "edtXM")
            edtXMKeyUp(key);
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (watched == list("edtXM")->lineEdit())
            edtXMDblClick();
        break;
    default:
        break;
    }
    return TfmEntryWindow::eventFilter(watched, event);
}

void TfmLuRu::prepareVoucher(qint64 number) {
    // The inspection number is set equal to the voucher number.
    setColumn("检验单号", zv::data::Value(number));
}

// Runs grade, then form, then price, so the price can read the grade that has just been set.
void TfmLuRu::defaultLookups() {
    LookupGrade();
    LookupForm();
    LookupPrice();
}

void TfmLuRu::LoadDefaults() {
    // The county's typed text is cleared before the defaults are loaded.
    list("edtXian")->setEditText({});
    TfmEntryWindow::LoadDefaults();
    QLineEdit* price = edit("edtDanjia");
    // The price box can be typed into only when the kHandTypedPrice switch is on. Otherwise it is
    // read-only and uses the window background.
    const bool editable = isSwitchOn(kHandTypedPrice);
    price->setReadOnly(!editable);
    price->setBackgroundRole(editable ? QPalette::Base : QPalette::Window);
}

void TfmLuRu::enableSaving(bool editing) {
    TfmEntryWindow::enableSaving(editing);
    // Saving through the gross weighing needs both the right to edit and the role.
    bbnToZJ->setEnabled(editing && fmWait->UserHasRole("毛重员"));
}

bool TfmLuRu::ValidateEntry() {
    // The moisture is checked first, so a price it would make negative is refused before the base
    // checks run.
    if (!moistureGivesPrice(this, list("edtSF"), record(), fmMain->PriceMode) ||
        !TfmEntryWindow::ValidateEntry())
        return false;
    // A voucher priced from the standard price needs that price.
    if (fmMain->PriceMode == kStandardPriceMode && toDecimalDef(text("edtBZDJ")).isZero()) {
        zv::forms::messageBox(this, "没有找到标准单价，请确认已经输入过标准水分的单价！", "提醒",
                              zv::forms::MB_ICONERROR);
        list("edtSF")->setFocus();
        return false;
    }
    return true;
}

void TfmLuRu::prepareSave() {
    setColumn("flagn", zv::data::Value(0));
    const QString nature = text("edtSGXZ");
    // The unloading-fee rate that the price lookup stored is passed through unloadingFeeRate
    // together with the nature just before the voucher is stored.
    setColumn("卸车费标准", unloadingFeeRate(nature, textOf(record().fieldByName("卸车费标准").value())));
}

void TfmLuRu::LookupPrice() {
    if (!zv::forms::holdsNumber(list("edtSF")))
        return; // the moisture box refuses it as it is left
    // Both moistures go in: the text as typed, and the record's stored 水分 column. allowanceOrZero
    // stays false here.
    const PriceInputs inputs{text("edtYLPM"),
                             text("edtSGXZ"),
                             text("edtSF"),
                             text("edtDJ"),
                             record().fieldByName("水分").asDecimal(),
                             fmMain->PriceMode};
    applyPriceLookup(inputs, this,
                     [this](const char* column, const zv::odbc::Value& value) { setColumn(column, value); });
}

void TfmLuRu::edtRZKeyUp(int key) {
    // The lookup runs on every digit typed. LookupGrade skips anything of two characters or fewer,
    // so only the third digit onward is looked up.
    if (isDigitKey(key))
        handle([this] {
            LookupGrade();
            LookupPrice();
        });
}

// A moisture chosen from the list is looked up as it is chosen; these look up one typed.
void TfmLuRu::edtSFKeyUp(int key) {
    // An Enter pressed while the list is open is left to the choice handler, which already runs
    // the lookup.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !zv::forms::showsChoice(list("edtSF")))
        handle([this] { LookupPrice(); });
}

void TfmLuRu::edtSFExit() {
    handle([this] {
        // Nothing happens for a value that is not a number or while the list is open.
        if (!zv::forms::holdsNumber(list("edtSF")) || zv::forms::showsChoice(list("edtSF")))
            return;
        if (isSwitchOn(kFixedMoisture)) {
            // Under the fixed-moisture switch, the moisture must match a 水分 row in foodwet. If it
            // does not, it is reset to the ini default 录入/水分 ("20" when absent) and no lookup
            // runs.
            const QString moisture = decimalText(toDecimalDef(text("edtSF")));
            if (fmWait->QueryValue("select 水分 from foodwet where 水分=?", {toDecimalDef(moisture)})
                    .isEmpty()) {
                zv::forms::showMessage(this, "水分输入有误，必须输入库中已有的水分！");
                setColumn("水分", fmWait->IniReadString("录入", "水分", "20"));
                return;
            }
        }
        LookupForm();
        LookupPrice();
    });
}

// Sellers whose name starts with the typed text, listed as "ID - name" when there are 1 to 20 names.
void TfmLuRu::ListPeopleByName() {
    // The ID is cleared first, so a name typed anew cannot keep the previous seller's ID.
    setColumn("身份证", qv(QString()));
    QComboBox* names = list("edtXM");
    const QString name = names->currentText().trimmed();
    // A single ASCII character is one GBK byte and a Chinese character is two, so searching needs
    // at least one Chinese character or two ASCII characters.
    if (zv::gbkByteLength(name.toStdString()) < 2)
        return;
    // The typed text is kept because clearing an editable combo also empties its text.
    const QString typed = names->currentText();
    names->clear();
    names->setEditText(typed);
    const zv::odbc::Params pattern{qv(likeLiteral(name) + '%')};
    // The limit of 20 counts distinct names. The list shows distinct name and ID pairs, so it can
    // hold more than 20 rows.
    const int count =
        fmWait->QueryValue("select count(distinct 姓名) from foodin where 姓名 like ?", pattern).toInt();
    if (count < 1 || count > 20)
        return;
    const auto rows = DM->ado.query("select distinct 姓名,身份证 from foodin where 姓名 like ?", pattern);
    for (const auto& row : rows.rows)
        names->addItem(textOf(row.at(1)) + " - " + textOf(row.at(0)));
    // The list is as wide as its longest "ID - name", however narrow the box.
    names->view()->setMinimumWidth(names->view()->sizeHintForColumn(0) + kEditFrameWidth +
                                   names->view()->verticalScrollBar()->sizeHint().width());
    names->setEditText(typed);
    names->showPopup();
}

void TfmLuRu::edtXMKeyUp(int key) {
    QComboBox* names = list("edtXM");
    // Any key other than Enter drops the earlier matches, so a stale list is never chosen. Enter
    // starts a new search.
    if (key != Qt::Key_Return && key != Qt::Key_Enter) {
        if (names->count() > 0) {
            const QString typed = names->currentText();
            names->clear();
            names->setEditText(typed);
        }
        return;
    }
    handle([this] { ListPeopleByName(); });
}

void TfmLuRu::edtXMCloseUp(const QString& item) {
    // A chosen item such as "ID - 张三" is split at " -". The ID is everything before the split, and
    // the name starts three characters later, after " - ". Text without the separator is a typed
    // name and is ignored.
    const qsizetype split = item.indexOf(" -");
    if (split < 0)
        return;
    handle([&] {
        const QString idNumber = item.left(split);
        setColumn("姓名", qv(item.mid(split + 3)));
        setColumn("身份证", qv(idNumber));
        copyFromLastVoucher(idNumber, true);
    });
}

// Copies the vehicle (and with `withArea` the county, township and address) of the seller's latest voucher.
void TfmLuRu::copyFromLastVoucher(const QString& idNumber, bool withArea) {
    // Sorting by 流水号 in descending order with limit 1 picks the seller's latest row. Its columns
    // are, in order: county, township, address, plate and vehicle mark.
    const auto rows = DM->ado.query("select distinct 县,乡,地址,车牌号,车马标志,流水号 from foodin where "
                                    "身份证=? order by 流水号 desc limit 1",
                                    {qv(idNumber)});
    if (rows.rows.empty())
        return;
    const auto& row = rows.rows.front();
    if (withArea) {
        setColumn("县", row.at(0));
        setColumn("乡", row.at(1));
        setColumn("地址", row.at(2));
    }
    setColumn("车牌号", row.at(3));
    setColumn("车马标志", row.at(4));
}

void TfmLuRu::FormShow() {
    NewVoucher();
    // The skin is applied after the new voucher has filled the editors.
    fmWait->ApplySkin(this);
}

void TfmLuRu::edtXMDblClick() {
    handle([this] { FillFromIdCard(); });
}

void TfmLuRu::FillFromIdCard() {
    // Runs only when the ID-card reader parameter reads 1; NewVoucher also calls it for every new
    // voucher.
    if (readSystemParameter(kIdCardReaderOn).trimmed().toInt() != 1)
        return;
    fmWait->ReadIdCard();
    const QString address = fmWait->CardAddress;
    const QString idNumber = fmWait->CardIdNumber;
    setColumn("姓名", qv(fmWait->CardName));
    setColumn("身份证", qv(idNumber));
    setColumn("地址", qv(address));
    if (!address.isEmpty()) {
        // The county, then the township of the county, that the address names first.
        auto takeFirstNamed = [&](const char* control, const char* column) {
            QComboBox* items = list(control);
            for (int i = 0; i < items->count(); ++i)
                if (!items->itemText(i).isEmpty() && address.contains(items->itemText(i))) {
                    setColumn(column, qv(items->itemText(i)));
                    return;
                }
        };
        takeFirstNamed("edtXian", "县");
        // The township list is refilled for the county just taken, before the townships are
        // matched.
        fillTownships();
        takeFirstNamed("edtXiang", "乡");
    }
    if (!idNumber.isEmpty())
        copyFromLastVoucher(idNumber, false);
}

void TfmLuRu::fillTownships() {
    fmWait->FillDBCombo("select 乡 from area where 县=?", list("edtXiang"), {qv(text("edtXian"))});
}

// The county list is refreshed from the area table each time the box is entered.
void TfmLuRu::edtXianEnter() {
    handle([this] { fmWait->FillDBCombo(" select distinct 县 from area", list("edtXian")); });
}

void TfmLuRu::edtXiangEnter() {
    handle([this] { fillTownships(); });
}

void TfmLuRu::bbnToZJClick() {
    // The voucher is stored first. Handing it over runs as a guarded step after the save.
    if (!SaveEntry())
        return;
    const bool handedOver = guardAfterSave(this, savedText(), "转到重检", [this] {
        const VoucherKey voucher{fmMain->Branch, record().fieldByName("凭证号").asInteger()};
        const QString waiting =
            fmWait->QueryValue("select 凭证号 from v_foodin_rkzj1 where 分厂=? and 凭证号=?",
                               {qv(voucher.branch), zv::odbc::Value(voucher.number)});
        // The re-inspection window opens, and this dialog closes, only when the view lists the
        // stored voucher.
        if (waiting.isEmpty())
            return;
        openWorkingWindow({"TfmRKZJ2", "入库重检"}, this, voucher, OpenedFromEntry);
        accept();
    });
    if (!handedOver)
        accept(); // stored: not to be saved again from here
}

} // namespace hestova::workflows
