/*
 * Implements the shared weighing window. It shows one voucher's fields, reads a weight from the
 * weighbridge or the typed box, may photograph the take, and stores the weight as a conditional
 * update of the voucher table. A take runs bbnSnapClick, takeWeight, readWeight, passesMinimum and
 * the subclass's takeAccepted; only then is accepted_ set and the confirms enabled. SaveWeight
 * stores through storeStep, which changes a row only while 流程号 still equals the stage's
 * stateBefore, then prints and refreshes the list. Changing the voucher or the typed weight calls
 * dropTake, so a confirmed weight is one taken for the voucher on screen.
 */
#include "WeighingWindowBase.h"

#include "CameraView.h"
#include "HelpActions.h"
#include "NeoNumLED.h"
#include "PhotoViewers.h"
#include "ScaleFeed.h"
#include "ScalePort.h"
#include "SystemParameters.h"
#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "VoucherSearch.h"
#include "WeighingListBase.h"
#include "WindowButtons.h"
#include "devices/fwork.h"
#include "devices/ms_comm.h"
#include "devices/video_settings.h"
#include "forms/dialogs.h"
#include "forms/error_text.h"
#include "odbc/transaction_retry.h"
#include "text/format_float.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hestova::workflows {
namespace {

// Four label-and-edit pairs go in each row of the voucher grid; see addField.
constexpr int kFieldsPerRow = 4;
constexpr int kCameraWidth = 702;
constexpr int kCameraHeight = 322;
constexpr int kLedCharacters = 8;
// The weight columns are INT.
constexpr long long kLargestStoredWeight = 2147483647;

// A label's text without its colon: "重检斤数:" -> "重检斤数".
QString labelName(const char* label) {
    QString name = QString::fromUtf8(label).trimmed();
    // Every trailing character that passes either test is chopped, so a label that ends in several
    // colons loses them all.
    while (name.endsWith(':') || name.endsWith(QChar(0xFF1A)))
        name.chop(1);
    return name;
}

// A whole number of kilograms above 0, or nullopt.
std::optional<long long> positiveWeight(QString text) {
    bool ok = false;
    // Commas are removed first, so a grouped "12,340" reads as 12340. Any other non-digit text
    // fails toLongLong.
    const long long value = text.remove(',').trimmed().toLongLong(&ok);
    // 0 and negative numbers are refused, as well as text that is not a whole number.
    if (!ok || value <= 0)
        return std::nullopt;
    return value;
}

} // namespace

QString groupedText(long long value) {
    return QString::fromStdString(zv::formatFloat("#,##0", zv::Decimal::fromInt(value)));
}

void StoreColumns::set(const QString& column, zv::odbc::Value value) {
    // The placeholder and its value are appended together, so the ? marks in assignments and the
    // entries in params stay in the same order.
    assignments << column + "=?";
    params.push_back(std::move(value));
}

WeighingWindowBase::WeighingWindowBase(const WeighingStep& step, QWidget* opener, VoucherKey voucher,
                                       int openedFrom)
    : QDialog(opener), OpenedFrom(openedFrom), step_(step), voucher_(std::move(voucher)), record_(DM->ado) {
    setObjectName(step.window.windowClass);
    setWindowTitle(step.caption);
    // With no close button, the dialog leaves through done, which runs FormClose once.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                   ~(Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint));
    // buildWindow must run first. CameraView and ConnectScale are handed FWork1, the image labels,
    // bbnControl, MSComm1 and led, and buildWindow creates them.
    buildWindow();
    addHelpActions(this, step.flow.helpArea);

    // Noted before the box shows: closing the box activates the window again.
    camera_ =
        std::make_unique<CameraView>(*FWork1, *cxImage1, *cxImage2, *bbnControl, [this](const QString& text) {
            cameraFailed_ = true;
            zv::forms::showMessage(this, text);
        });
    scale_ = fmWait->ConnectScale(MSComm1, led, this);

    connect(bbnControl, &QPushButton::clicked, this,
            [this] { zv::forms::guard(this, [this] { bbnControlClick(); }); });
    connect(bbnSnap, &QPushButton::clicked, this,
            [this] { zv::forms::guard(this, [this] { bbnSnapClick(); }); });
    connect(actPostBack, &QAction::triggered, this,
            [this] { zv::forms::guard(this, [this] { actPostBackExecute(); }); });
    connect(actContinue, &QAction::triggered, this,
            [this] { zv::forms::guard(this, [this] { actContinueExecute(); }); });
    connect(bbnOK, &QPushButton::clicked, actPostBack, &QAction::trigger);
    connect(bbnOKNew, &QPushButton::clicked, actContinue, &QAction::trigger);
    connect(cxButton1, &QPushButton::clicked, this,
            [this] { zv::forms::guard(this, [this] { actFindExecute(); }); });
    connect(cxButton2, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    // Editing the weight by hand voids the current take. It must be taken again with bbnSnap
    // before it can be confirmed.
    connect(weightEdit, &QLineEdit::textEdited, this, [this] { dropTake(); });
}

WeighingWindowBase::~WeighingWindowBase() = default;

void WeighingWindowBase::buildWindow() {
    auto* layout = new QVBoxLayout(this);
    voucherGrid_ = new QGridLayout;
    layout->addLayout(voucherGrid_);
    int slot = 0;
    for (const ShownField& shown : step_.fields)
        addField(shown, slot++);

    auto* scale = new QHBoxLayout;
    auto* ledBox = new QWidget(this); // the display sizes itself to its text
    led = new TNeoNumLED(ledBox);
    led->setObjectName(step_.ledName);
    // Placed as every weight display of the program: six zeros, lit lime.
    led->setText("000000");
    led->setLightColor(QColor(0, 255, 0));
    ledBox->setFixedSize(led->autoSizeFor(kLedCharacters));
    weightEdit = new QLineEdit(this);
    weightEdit->setObjectName(step_.weightControl);
    auto* weightLabel = new QLabel(step_.weightLabel, this);
    weightLabel->setBuddy(weightEdit);
    scale->addWidget(ledBox);
    scale->addWidget(weightLabel);
    scale->addWidget(weightEdit);
    scale->addWidget(new QLabel("公斤", this));
    for (const ShownField& shown : step_.besideDisplay) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(shown.control);
        edit->setReadOnly(true);
        scale->addWidget(new QLabel(shown.label, this));
        scale->addWidget(edit);
    }
    scale->addStretch();
    const SearchControls search = addSearchControls(this, step_, "cxButton1");
    edtCondition = search.condition;
    edtValue = search.value;
    cxButton1 = search.button;
    scale->addWidget(edtCondition);
    scale->addWidget(edtValue);
    scale->addWidget(cxButton1);
    layout->addLayout(scale);

    auto* cameras = new QWidget(this);
    cameras->setFixedSize(kCameraWidth, kCameraHeight);
    FWork1 = new zv::TFWork(cameras);
    FWork1->setObjectName("FWork1");
    FWork1->setGeometry(0, 0, kCameraWidth, kCameraHeight);
    FWork1->setVideoSettings(zv::readVideoSettings(fmWait->QzIni()));
    // The two 350-wide labels at x 1 and x 351 split the 702-wide camera area side by side. FWork1
    // covers the same area but starts hidden.
    FWork1->hide();
    cxImage1 = new QLabel(cameras);
    cxImage1->setObjectName("cxImage1");
    cxImage1->setGeometry(1, 1, 350, 321);
    cxImage2 = new QLabel(cameras);
    cxImage2->setObjectName("cxImage2");
    cxImage2->setGeometry(351, 1, 350, 321);
    layout->addWidget(cameras, 0, Qt::AlignHCenter);

    MSComm1 = new zv::TMSComm(this);
    MSComm1->setObjectName("MSComm1");

    buttons_ = new QHBoxLayout;
    bbnControl = makeButton(this, "bbnControl", "打开监控");
    bbnSnap = makeButton(this, "bbnSnap", "确认采集");
    bbnOK = makeButton(this, "bbnOK", "确认有效返回");
    bbnOKNew = makeButton(this, "bbnOKNew", "确认有效继续");
    cxButton2 = makeButton(this, "cxButton2", "取消返回");
    for (QPushButton* button : {bbnControl, bbnSnap, bbnOK, bbnOKNew, cxButton2})
        buttons_->addWidget(button);
    layout->addLayout(buttons_);

    actPostBack = new QAction("确认有效返回", this);
    actPostBack->setObjectName("actPostBack");
    actContinue = new QAction("确认有效继续", this);
    actContinue->setObjectName("actContinue");
}

QLineEdit* WeighingWindowBase::addField(const ShownField& shown, int slot) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(shown.control);
    edit->setReadOnly(true);
    auto* label = new QLabel(shown.label, this);
    label->setBuddy(edit);
    // Example: slot 5 goes in row 1, with its label in column 2 and its edit in column 3.
    voucherGrid_->addWidget(label, slot / kFieldsPerRow, 2 * (slot % kFieldsPerRow));
    voucherGrid_->addWidget(edit, slot / kFieldsPerRow, 2 * (slot % kFieldsPerRow) + 1);
    return edit;
}

QLineEdit* WeighingWindowBase::field(const char* control) const {
    // Looks the edit up by object name and returns null when none matches. A control read this
    // way, such as edtCMBZ, must therefore be among the step's fields.
    return findChild<QLineEdit*>(control);
}

bool WeighingWindowBase::weighbridgeOn() const {
    // The read-only state of weightEdit marks a weight that comes from the scale. A writable box
    // means a typed weight, which storeStep flags in the typed column.
    return weightEdit->isReadOnly();
}

void WeighingWindowBase::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!std::exchange(shown_, true))
        zv::forms::guardWindowShow(*this, [this] { FormShow(); });
}

void WeighingWindowBase::FormShow() {
    // The record is shown before the scale port opens and the skin is applied. The camera button
    // is enabled only while the camera switch is on.
    ShowRecord();
    fmWait->OpenScalePort(MSComm1, weightEdit);
    if (step_.colorScheme)
        fmWait->ApplySkin(this);
    bbnControl->setEnabled(isSwitchOn(kCameraOn));
}

// On activation the live pictures come back when the cameras are on and the preview is closed. A
// camera that failed is not tried again here: its box takes the activation and gives it back.
void WeighingWindowBase::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isActiveWindow() || !shown_ || closing_ ||
        cameraFailed_)
        return;
    zv::forms::guard(this, [this] {
        if (isSwitchOn(kCameraOn) && !FWork1->isOpen())
            camera_->openPreview();
    });
}

void WeighingWindowBase::bbnControlClick() {
    // A click clears cameraFailed_, so after the clerk retries the camera, activation may reopen
    // the preview.
    cameraFailed_ = false;
    camera_->toggle();
}

void WeighingWindowBase::showField(const ShownField& shown) {
    QString text;
    if (!record_.isEmpty()) {
        const zv::odbc::Value& value = record_.fieldByName(shown.column).value();
        if (shown.form == FieldForm::Address)
            text = textOf(value) + "县" + textOf(record_.fieldByName("乡").value()) + "乡";
        else if (shown.form == FieldForm::Grouped)
            text = value.isNull() ? QString() : groupedText(value.toInteger().value_or(0));
        else
            text = textOf(value);
    }
    field(shown.control)->setText(text);
}

void WeighingWindowBase::ShowRecord() {
    record_.open(std::string("select * from ") + step_.flow.view + " where 分厂=? and 凭证号=?",
                 {qv(voucher_.branch), zv::odbc::Value(voucher_.number)});
    for (const auto* fields : {&step_.fields, &step_.besideDisplay})
        for (const ShownField& shown : *fields)
            showField(shown);
    bool ok = false;
    // Text that is not an integer counts as 0. Only 1 turns printing on and renames the confirm
    // buttons.
    PrintSwitch = readSystemParameter(step_.stage().printSwitch).trimmed().toInt(&ok);
    if (!ok)
        PrintSwitch = 0;
    const bool printing = PrintSwitch == 1;
    bbnOK->setText(printing ? "确认有效并打印" : step_.confirmCaption);
    bbnOKNew->setText(printing ? "确认有效打印并继续" : "确认有效并继续");
    // The weight of the voucher shown before is not this voucher's: the box starts empty, or with the
    // voucher's stored weight where the step shows it.
    weightEdit->setText(step_.showsStoredWeight && !record_.isEmpty()
                            ? textOf(record_.fieldByName(step_.columns().weight).value())
                            : QString());
    // The subclass hook sees the record after the base fields are filled. dropTake then voids any
    // take of the voucher shown before.
    showVoucher(record_);
    dropTake();
}

QString WeighingWindowBase::movedOnMessage() const {
    return "凭证" + voucherText() + "已经不在" + step_.caption + "的等待列表中！";
}

void WeighingWindowBase::enableConfirms(bool enabled) {
    actPostBack->setEnabled(enabled);
    actContinue->setEnabled(enabled);
    bbnOK->setEnabled(enabled);
    bbnOKNew->setEnabled(enabled);
}

void WeighingWindowBase::dropTake() {
    accepted_.reset();
    enableConfirms(false);
}

void WeighingWindowBase::bbnSnapClick() {
    // The old take is dropped before any check, so a failed check leaves nothing to confirm.
    dropTake();
    if (record_.isEmpty()) {
        zv::forms::showMessage(this, "没有要称重的凭证，请先搜索凭证！");
        return;
    }
    fmWait->LoadBranch();
    if (voucher_.branch != fmMain->Branch) {
        zv::forms::showMessage(this, "缺省的分厂和该记录的分厂不一致！");
        return;
    }
    // A voucher stored meanwhile (here or on another terminal) keeps its photos.
    const QString state = fmWait->QueryValue(
        QString("select 流程号 from %1 where 分厂=? and 凭证号=?").arg(step_.flow.counter.table),
        {qv(voucher_.branch), zv::odbc::Value(voucher_.number)});
    // Example: with stateBefore 1 the query must return "1". A voucher already at 2 gets the
    // moved-on message, and no weight is read.
    if (state != QString::number(step_.stage().stateBefore)) {
        zv::forms::showMessage(this, movedOnMessage());
        return;
    }
    takeWeight();
}

void WeighingWindowBase::takeWeight() {
    const std::optional<long long> weight = readWeight();
    if (!weight)
        return;
    if (isSwitchOn(kCameraOn)) {
        const bool taken = takeSnapshots(*weight);
        PhotoViewerBase* viewer = photoViewer(step_.flow.photos);
        const bool viewing = step_.viewer == PhotoViewing::AfterSnapshots ||
                             (step_.viewer == PhotoViewing::WithSnapshots && taken);
        if (viewing && viewer != nullptr) {
            viewer->VoucherNo = voucherText();
            zv::forms::showModal(*viewer, viewer->parentWidget()); // kept by its owner for the next take
        }
    }
    weightEdit->setText(step_.groupedWeight ? groupedText(*weight) : QString::number(*weight));
    // Only a weight that passes both the cart-type minimum and the subclass's check becomes
    // accepted_.
    if (!passesMinimum(*weight) || !takeAccepted(*weight))
        return;
    accepted_ = *weight;
    enableConfirms(true);
}

std::optional<long long> WeighingWindowBase::readWeight() {
    std::optional<long long> weight;
    // A window fed by the scale takes freshWeight and reports a missing or unreadable reading. A
    // window with a typed weight parses the box instead.
    if (weighbridgeOn()) {
        const std::optional<QString> reading = scale_->freshWeight();
        if (!reading) {
            zv::forms::showMessage(this, "地磅“" + currentScaleName(fmWait->QzIni()) +
                                             "”没有传来重量，请检查称重器和连接线！");
            return std::nullopt;
        }
        weight = positiveWeight(*reading);
        if (!weight)
            zv::forms::showMessage(this, "地磅读数“" + *reading + "”不是有效的重量，请检查称重器！");
    } else {
        weight = positiveWeight(weightEdit->text());
        if (!weight)
            zv::forms::showMessage(this, labelName(step_.weightLabel) + "必须是大于0的整数！");
    }
    // Both sources meet the INT limit: a weight of 3000000000 is refused with the column's
    // out-of-range text.
    if (weight && *weight > kLargestStoredWeight) {
        zv::forms::showMessage(this, zv::forms::outOfRangeText(step_.columns().weight));
        return std::nullopt;
    }
    return weight;
}

bool WeighingWindowBase::takeSnapshots(long long weight) {
    const QString number = voucherText();
    const QString suffix = step_.photoSuffix();
    // The snapshots are named <number><suffix>1.jpg and <number><suffix>2.jpg. Each is stamped
    // with the number and the weight, for example "123 24500".
    return camera_->snapshot(
        photoPath(step_.flow.photos, number, suffix + "1.jpg"),
        photoPath(step_.flow.photos, number, suffix + "2.jpg"), number + " " + QString::number(weight),
        [](const QString& path, const QString& caption) { fmWait->StampPhoto(path, caption); });
}

bool WeighingWindowBase::passesMinimum(long long weight) {
    const QString kind = field("edtCMBZ")->text();
    const QString minimum = fmWait->QueryValue("select 最小重量 from cartype where 车马标志=?", {qv(kind)});
    bool ok = false;
    long long least = minimum.trimmed().toLongLong(&ok);
    // A minimum that is unset or not a number becomes 0. The clerk is warned, but every weight
    // passes, because readWeight only gives weights above 0. Example: a minimum of 500 refuses 480
    // and accepts 500.
    if (!ok)
        least = 0;
    if (least == 0)
        zv::forms::showMessage(this, "提醒，" + kind + "没有设置最小斤数！");
    if (weight < least) {
        zv::forms::showMessage(this, "重量小于" + kind + "最小斤数" + minimum + "公斤！");
        return false;
    }
    return true;
}

bool WeighingWindowBase::SaveWeight() {
    // The confirms go off first, so a second click during the store cannot store the take twice.
    enableConfirms(false);
    if (!accepted_)
        return false;
    // A failed conditional update means the voucher has left the stage. The take is dropped so it
    // cannot be stored again.
    if (!storeStep()) {
        accepted_.reset();
        zv::forms::showMessage(this, movedOnMessage() + "本次称重没有保存！");
        return false;
    }
    // Printing comes only after the update has been made, and it runs under its own guard.
    if (PrintSwitch == 1)
        zv::forms::guard(this, [this] { printStep(); });
    if (step_.refresh == ListRefresh::AfterStore)
        refreshList();
    return true;
}

// The update of the step, conditional on the voucher still waiting for it, and its seal.
bool WeighingWindowBase::storeStep() {
    const StepColumns& c = step_.columns();
    StoreColumns update;
    update.set(c.weight, zv::odbc::Value(*accepted_));
    update.set(c.user, qv(fmMain->UserName));
    update.setExpression(QString("%1=now()").arg(c.time));
    update.set("流程号", zv::odbc::Value(step_.stage().stateAfter));
    if (step_.stage().marksUpload)
        update.set("flag1", zv::odbc::Value(1));
    update.set(c.terminal, qv(fmMain->TerminalMac));
    // An approved re-weigh ('批准') is used up as '是'; any other value is written back unchanged.
    update.setExpression(QString("%1=case when %1='批准' then '是' else %1 end").arg(c.reweigh));
    if (!weighbridgeOn())
        update.set(c.typed, qv("是"));
    addStoreColumns(update);

    // The where values go after every set value, in the same order as the ? marks in the statement
    // below.
    zv::odbc::Params params = update.params;
    params.insert(params.end(), {qv(voucher_.branch), zv::odbc::Value(voucher_.number),
                                 zv::odbc::Value(step_.stage().stateBefore)});
    const std::string sql = std::string("update ") + step_.flow.counter.table + " set " +
                            update.assignments.join(',').toStdString() +
                            " where 分厂=? and 凭证号=? and 流程号=?";
    bool stored = false;
    // The body may run again on a retry, so stored is set anew on each try. The seal is made in
    // the same body only when a row changed and sealKind is not 0.
    zv::odbc::withTransactionRetry(DM->ado, [&](int) {
        stored = DM->ado.exec(sql, params) > 0;
        if (stored && step_.stage().sealKind != 0)
            fmWait->SealRecord(voucher_.number, step_.stage().sealKind);
    });
    return stored;
}

void WeighingWindowBase::printStep() {
    fmWait->PrintVoucher(voucherText(), voucher_.branch, step_.stage().printKind);
}

void WeighingWindowBase::actPostBackExecute() {
    // The window closes only on a successful store; after a failed one it stays open with the
    // message shown.
    if (SaveWeight())
        done(QDialog::Accepted);
}

void WeighingWindowBase::actContinueExecute() {
    // The window stays open whether or not the store succeeded. The value box is cleared and
    // focused for the next truck's search.
    SaveWeight();
    edtValue->clear();
    edtValue->setFocus();
}

void WeighingWindowBase::actFindExecute() {
    // Searches the waiting view of the session branch only. With an empty value no condition is
    // added, and the first waiting voucher is taken.
    Statement statement{std::string("select 分厂,凭证号 from ") + step_.stage().waitingView + " where 分厂=?",
                        {qv(fmMain->Branch)}};
    addVoucherCondition(statement, step_, edtCondition->currentText(), edtValue->text());
    const zv::odbc::ResultSet found = DM->ado.query(statement.sql, statement.params);
    if (found.rows.empty()) {
        if (step_.searchMissClears) {
            // The window is shown again for voucher number 0 instead of keeping the previous
            // voucher.
            voucher_.number = 0;
            ShowRecord();
        }
        dropTake();
        return;
    }
    const auto& row = found.rows.front();
    voucher_ = {textOf(row.at(0)), row.at(1).toInteger().value_or(0)};
    ShowRecord();
}

void WeighingWindowBase::done(int result) {
    // closing_ makes FormClose run only once even if done is called again. It also stops
    // changeEvent from reopening the preview during the close.
    if (!std::exchange(closing_, true))
        FormClose();
    QDialog::done(result);
}

void WeighingWindowBase::FormClose() {
    zv::forms::guard(this, [this] {
        FWork1->CloseVideo();
        // Example: with OnCloseWhenFromList, a window opened from the list refreshes the list when
        // it closes; one opened elsewhere does not. For AfterStore, SaveWeight does the refresh
        // instead.
        if (step_.refresh == ListRefresh::OnClose ||
            (step_.refresh == ListRefresh::OnCloseWhenFromList && OpenedFrom == OpenedFromList))
            refreshList();
    });
}

void WeighingWindowBase::refreshList() {
    // The list is found by its instance name; when none is open, nothing is refreshed.
    if (const GlobalWindow<WeighingListBase> list(step_.listInstance); list)
        list->refreshFromWeighing();
}

} // namespace hestova::workflows
