/*
 * A dialog for the weighbridge scales kept in the ini. It has a checkable list of scales (the
 * ticked ones form usecount), a form with the selected scale's settings, and a debug panel.
 * Showing the dialog reloads the list and form from the ini, and clicking a scale refills the
 * form. Saving writes the form into the selected scale's section and rebuilds usecount. Debugging
 * opens the port with the typed settings, shows each received chunk raw along with its live
 * reading, and on ending cuts the weight from the last chunk.
 */
#include "TfmComSet.h"

#include "ScalePort.h"
#include "ScaleSettings.h"
#include "WeightFrame.h"
#include "forms/dialogs.h"
#include "forms/number_box.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace hestova {
namespace {

// The flag is file-wide, so every dialog instance and debugMode() share one debug state. It is set
// when a run starts and cleared when it ends.
bool debugFlag = false;

const char instructions[] =
    "调试步骤：\n"
    "1. 选择串口号、波特率等参数，按\"开始调试\"，下方窗口显示称重仪表发来的数据。\n"
    "2. 仪表显示 34560 公斤时收到 0000|+003456000000|+ ，重量从第 8 位开始，共 6 位：起始位置填 8，长度填 "
    "6。\n"
    "3. 数据中有固定的关键字符（如逗号）时，填入关键字符，起始位置从关键字符算起（关键字符为第 1 位）。\n"
    "4. 仪表倒序发送时（如 065430+），顺序选\"反序\"。\n"
    "5. 按\"结束调试\"，截取的重量显示在下方，确认无误后按\"保存当前设置\"。";

QString qs(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// The received bytes for display: printable ASCII as is, other bytes as \xHH.
QString visible(const std::string& bytes) {
    QString text;
    // Bytes 0x20 to 0x7E are shown as characters and the rest as two lowercase hex digits, so a
    // carriage return shows as \x0d.
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F)
            text += QLatin1Char(static_cast<char>(c));
        else
            text += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    return text;
}

int strictInteger(const QLineEdit* field) {
    const auto value = parseInteger(field->text().toStdString());
    // Unlike integerOr, a non-integer is an error here, so ending a debug run with a bad start or
    // length stops before anything changes.
    if (!value)
        throw zv::DeviceError("'" + field->text().toStdString() + "' is not a valid integer value");
    return *value;
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

} // namespace

bool TfmComSet::debugMode() {
    return debugFlag;
}

TfmComSet::TfmComSet(zv::IniFile ini, QWidget* parent) : QDialog(parent), ini_(std::move(ini)) {
    setObjectName(QStringLiteral("fmComSet"));
    setWindowTitle(QStringLiteral("称重仪器设置"));
    buildLayout();

    // These values are shown only until the first showEvent, which replaces them with the current
    // scale's settings.
    edtComSet1->setCurrentText(QStringLiteral("9600"));
    edtComPort->setCurrentText(QStringLiteral("1"));
    edtThreshold->setText(QStringLiteral("20"));
    edtStart->setText(QStringLiteral("8"));
    edtLen->setText(QStringLiteral("6"));
    cbxFZ->setCurrentText(QStringLiteral("正序"));

    // Each handler below runs inside zv::forms::guard with the dialog; the two help actions
    // connect directly.
    connect(cbList2, &QListWidget::itemClicked, this,
            [this] { zv::forms::guard(this, [&] { cbList2Click(); }); });
    connect(cxButton2, &QPushButton::clicked, this,
            [this] { zv::forms::guard(this, [&] { cxButton2Click(); }); });
    connect(actSave, &QAction::triggered, this,
            [this] { zv::forms::guard(this, [&] { actSaveExecute(); }); });
    connect(actDebug, &QAction::triggered, this,
            [this] { zv::forms::guard(this, [&] { actDebugExecute(); }); });
    connect(CHMHelp, &QAction::triggered, this, &TfmComSet::CHMHelpExecute);
    connect(VideoHelp, &QAction::triggered, this, &TfmComSet::VideoHelpExecute);
    // The buttons only trigger the actions, so each operation has a single handler.
    connect(bbnSave, &QPushButton::clicked, actSave, &QAction::trigger);
    connect(bbnDebug, &QPushButton::clicked, actDebug, &QAction::trigger);
    // Every event from the port is passed to the debug display, which ignores all but receive
    // events.
    connect(MSComm1, &zv::TMSComm::OnComm, this,
            [this] { zv::forms::guard(this, [&] { actCommExecute(); }); });
}

TfmComSet::~TfmComSet() = default;

void TfmComSet::buildLayout() {
    // Object names match the member names, so widgets can be found by name.
    auto named = [](auto* widget, const char* name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    cbList2 = named(new QListWidget, "cbList2");
    edtCurrent = named(new QLineEdit, "edtCurrent");
    edtCurrent->setReadOnly(true);
    edtName = named(new QLineEdit, "edtName");
    edtComPort = named(new QComboBox, "edtComPort");
    edtComPort->setEditable(true);
    for (int i = 1; i <= 10; ++i)
        edtComPort->addItem(QString::number(i));
    edtComSet1 = named(new QComboBox, "edtComSet1");
    edtComSet1->setEditable(true);
    edtComSet1->addItems(
        {QStringLiteral("9600"), QStringLiteral("4800"), QStringLiteral("2400"), QStringLiteral("1200")});
    edtComSet2 = named(new QLineEdit, "edtComSet2");
    edtComSet3 = named(new QLineEdit, "edtComSet3");
    edtComSet4 = named(new QLineEdit, "edtComSet4");
    edtThreshold = named(new QLineEdit, "edtThreshold");
    edtStart = named(new QLineEdit, "edtStart");
    edtLen = named(new QLineEdit, "edtLen");
    edtKeyChar = named(new QLineEdit, "edtKeyChar");
    cbxFZ = named(new QComboBox, "cbxFZ");
    cbxFZ->addItems({QStringLiteral("正序"), QStringLiteral("反序")});
    edtTmp = named(new QLineEdit, "edtTmp");
    // Holds the last chunk as readable text, reversed when that order is chosen, but is never
    // shown.
    edtTmp->setVisible(false);
    edtNumber = named(new QLineEdit, "edtNumber");
    edtNumber->setReadOnly(true);
    cxMemo1 = named(new QPlainTextEdit, "cxMemo1");
    cxMemo1->setReadOnly(true);
    cxMemo2 = named(new QPlainTextEdit, "cxMemo2");
    cxMemo2->setReadOnly(true);
    cxMemo2->setPlainText(QString::fromUtf8(instructions));
    NeoMZ = named(new TNeoNumLED, "NeoMZ");
    NeoMZ->setText(QStringLiteral("000000"));
    NeoMZ->setLightColor(QColor(0, 255, 0));
    MSComm1 = named(new zv::TMSComm(this), "MSComm1");
    actSave = named(new QAction(QStringLiteral("保存当前设置"), this), "actSave");
    actDebug = named(new QAction(QStringLiteral("开始调试"), this), "actDebug");
    CHMHelp = named(new QAction(this), "CHMHelp");
    CHMHelp->setShortcut(Qt::Key_F1);
    VideoHelp = named(new QAction(this), "VideoHelp");
    VideoHelp->setShortcut(Qt::Key_F2);
    addActions({CHMHelp, VideoHelp});
    cxButton2 = named(new QPushButton(QStringLiteral("设置当前称为默认称")), "cxButton2");
    bbnSave = named(new QPushButton(actSave->text()), "bbnSave");
    bbnDebug = named(new QPushButton(actDebug->text()), "bbnDebug");
    // The debug action's text switches between start and end, and the button copies it on every
    // change.
    connect(actDebug, &QAction::changed, bbnDebug, [this] { bbnDebug->setText(actDebug->text()); });

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("当前默认称:"), edtCurrent);
    form->addRow(QStringLiteral("名称:"), edtName);
    form->addRow(QStringLiteral("串口号:"), edtComPort);
    form->addRow(QStringLiteral("波特率:"), edtComSet1);
    form->addRow(QStringLiteral("校验位:"), edtComSet2);
    form->addRow(QStringLiteral("数据位:"), edtComSet3);
    form->addRow(QStringLiteral("停止位:"), edtComSet4);
    form->addRow(QStringLiteral("接收字符数:"), edtThreshold);
    form->addRow(QStringLiteral("起始位置:"), edtStart);
    form->addRow(QStringLiteral("长度:"), edtLen);
    form->addRow(QStringLiteral("关键字符:"), edtKeyChar);
    form->addRow(QStringLiteral("顺序:"), cbxFZ);
    using zv::forms::NumberKind;
    // These fields become number boxes, which checkNumberBoxes validates before saving or
    // debugging; stop bits are a decimal box.
    for (QWidget* integer :
         std::initializer_list<QWidget*>{edtComPort, edtComSet1, edtComSet3, edtThreshold, edtStart, edtLen})
        zv::forms::makeNumberBox(integer, NumberKind::Integer);
    zv::forms::makeNumberBox(edtComSet4, NumberKind::Decimal);

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("称重仪器列表")));
    left->addWidget(cbList2);
    left->addWidget(cxButton2);

    auto* debug = new QVBoxLayout;
    debug->addWidget(cxMemo1, 2);
    auto* result = new QHBoxLayout;
    result->addWidget(new QLabel(QStringLiteral("截取结果:")));
    result->addWidget(edtNumber);
    result->addWidget(NeoMZ);
    debug->addLayout(result);
    debug->addWidget(cxMemo2, 1);
    debug->addWidget(edtTmp);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbnDebug);
    buttons->addWidget(bbnSave);

    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(form, 1);
    top->addLayout(debug, 2);
    auto* whole = new QVBoxLayout(this);
    whole->addLayout(top);
    whole->addLayout(buttons);
    resize(900, 460);
}

void TfmComSet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only a show requested by the program reloads the ini; a window restored by the system keeps
    // the edits on screen.
    if (!event->spontaneous())
        zv::forms::guard(this, [&] { actFormShowExecute(); });
}

void TfmComSet::actFormShowExecute() {
    const int count = scaleCount(ini_);
    const int current = currentScale(ini_);
    // usecount "1,3," ticks the first and third scales; a missing key ticks only scale 1.
    const std::set<int> used = parseUseCount(ini_.readString(scaleListSection, "usecount", "1"));
    cbList2->clear();
    for (int i = 1; i <= count; ++i) {
        auto* item =
            new QListWidgetItem(QString::fromStdString(ini_.readString(scaleSection(i), "name", "xx")));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(used.contains(i) ? Qt::Checked : Qt::Unchecked);
        cbList2->addItem(item);
    }
    // The shown fields are the current scale's, so the list selects it and saving writes it.
    if (current >= 1 && current <= count)
        cbList2->setCurrentRow(current - 1);
    // The name and form come from the current scale's section even when no row is selected because
    // current lies outside the list. A missing section reads as the defaults, such as the name
    // "xx".
    edtCurrent->setText(QString::fromStdString(readScaleSettings(ini_, current).name));
    fillFields(current);
}

void TfmComSet::fillFields(int scale) {
    const ScaleSettings s = readScaleSettings(ini_, scale);
    edtName->setText(qs(s.name));
    edtComPort->setCurrentText(qs(s.comport));
    edtComSet1->setCurrentText(qs(s.baud));
    edtComSet2->setText(qs(s.parity));
    edtComSet3->setText(qs(s.dataBits));
    edtComSet4->setText(qs(s.stopBits));
    edtThreshold->setText(qs(s.threshold));
    edtStart->setText(qs(s.start));
    edtLen->setText(qs(s.length));
    edtKeyChar->setText(qs(s.keychar));
    cbxFZ->setCurrentText(s.reversed ? QStringLiteral("反序") : QStringLiteral("正序"));
}

int TfmComSet::selectedScale() const {
    // currentRow is -1 when nothing is selected, which gives 0; callers treat anything below 1 as
    // no selection.
    return cbList2->currentRow() + 1;
}

void TfmComSet::cbList2Click() {
    if (selectedScale() > 0)
        fillFields(selectedScale());
}

void TfmComSet::cxButton2Click() {
    const int n = selectedScale();
    if (n < 1)
        return; // no scale selected: nothing to make current
    ini_.writeString(scaleListSection, "current", std::to_string(n));
    // This takes the name as typed in the form, which may not have been saved yet.
    edtCurrent->setText(edtName->text());
    // The new current scale is ticked, so it is in usecount at the next save.
    cbList2->item(n - 1)->setCheckState(Qt::Checked);
}

void TfmComSet::actSaveExecute() {
    const int n = selectedScale();
    if (n < 1 || !zv::forms::checkNumberBoxes(this))
        return; // no scale selected: there is no section to write
    ScaleSettings s;
    s.name = utf8(edtName->text());
    s.comport = utf8(edtComPort->currentText());
    s.baud = utf8(edtComSet1->currentText());
    s.parity = utf8(edtComSet2->text());
    s.dataBits = utf8(edtComSet3->text());
    s.stopBits = utf8(edtComSet4->text());
    s.threshold = utf8(edtThreshold->text());
    s.start = utf8(edtStart->text());
    s.length = utf8(edtLen->text());
    s.keychar = utf8(edtKeyChar->text());
    // Any text other than 正序 is saved as reversed.
    s.reversed = cbxFZ->currentText() != QStringLiteral("正序");
    writeScaleSettings(ini_, n, s);
    cbList2->item(n - 1)->setText(edtName->text());

    // The current scale is re-ticked before the ticks are collected, so usecount contains it
    // whenever it is in the list. With current 2 and only row 3 ticked, usecount becomes "2,3,".
    const int current = currentScale(ini_);
    if (current >= 1 && current <= cbList2->count())
        cbList2->item(current - 1)->setCheckState(Qt::Checked);
    std::vector<int> ticked;
    for (int i = 0; i < cbList2->count(); ++i)
        if (cbList2->item(i)->checkState() == Qt::Checked)
            ticked.push_back(i + 1);
    ini_.writeString(scaleListSection, "usecount", formatUseCount(ticked));
    zv::forms::showMessage(this, QStringLiteral("保存成功！"));
}

void TfmComSet::actDebugExecute() {
    if (!zv::forms::checkNumberBoxes(this))
        return;
    // One action toggles the run; the shared flag tells whether the run is starting or ending.
    if (debugFlag)
        endDebug();
    else
        startDebug();
}

void TfmComSet::startDebug() {
    // The port is closed first so a new run applies any changed settings.
    if (MSComm1->PortOpen())
        MSComm1->setPortOpen(false);
    cxMemo1->clear();
    const QString settings = edtComSet1->currentText() + QLatin1Char(',') + edtComSet2->text() +
                             QLatin1Char(',') + edtComSet3->text() + QLatin1Char(',') + edtComSet4->text();
    // A setting the control refuses throws here, before the flag is set, so the dialog stays out
    // of debug mode.
    configureScalePort(*MSComm1, edtComPort->currentText(), settings, edtThreshold->text());
    // Partial frames from an earlier run are dropped.
    liveReceiver_.reset();
    try {
        MSComm1->setPortOpen(true);
        zv::forms::showMessage(this, QStringLiteral("端口打开成功"));
    } catch (const zv::DeviceError&) {
        // A failed open still enters debug mode, so the run can be ended; ending then cuts from
        // received_ as it stands.
        zv::forms::showMessage(this, QStringLiteral("端口打开失败"));
    }
    actDebug->setText(QStringLiteral("结束调试"));
    debugFlag = true;
}

void TfmComSet::endDebug() {
    // The key conversion and the strict integer parses run before anything changes, so a bad key,
    // start or length leaves the port open and debug mode on.
    const FrameCut cut{keyBytes(utf8(edtKeyChar->text())), strictInteger(edtStart), strictInteger(edtLen)};
    // The weight is cut from the last chunk only, which is already in reading order when 反序 is
    // chosen.
    const QString weight = QString::fromLatin1(extractWeight(received_, cut));
    edtNumber->setText(weight);
    NeoMZ->setText(weight);
    if (MSComm1->PortOpen())
        MSComm1->setPortOpen(false);
    actDebug->setText(QStringLiteral("开始调试"));
    debugFlag = false;
}

void TfmComSet::CHMHelpExecute() {
    // The help topic is the window title under /sys/.
    emit chmHelpRequested(QStringLiteral("/sys/") + windowTitle());
}

void TfmComSet::VideoHelpExecute() {
    emit videoHelpRequested(windowTitle());
}

void TfmComSet::actCommExecute() {
    if (MSComm1->CommEvent() != zv::TMSComm::comEvReceive)
        return;
    const std::string bytes = MSComm1->Input();
    cxMemo1->appendPlainText(visible(bytes));
    const bool backwards = cbxFZ->currentText() == QStringLiteral("反序");
    // Each event overwrites received_, so it holds only the latest chunk, not the whole run.
    received_ = backwards ? reversed(bytes) : bytes;
    edtTmp->setText(visible(received_));

    // The live reading with the typed cut, through the same rule as the weighing windows.
    std::string key;
    try {
        key = keyBytes(utf8(edtKeyChar->text()));
    } catch (const zv::DeviceError&) {
        return; // key characters a frame cannot hold: no live reading
    }
    // Here a start or length that is not an integer counts as 0, unlike when the run ends.
    const FrameCut cut{key, integerOr(utf8(edtStart->text()), 0), integerOr(utf8(edtLen->text()), 0)};
    // The raw bytes go in with the reversed flag in the frame fields, leaving reversal to the
    // receiver, just as ScaleFeed passes them.
    const auto outcome =
        liveReceiver_.receive(bytes, {cut.start, cut.length, backwards ? 1 : 0}, cut, MSComm1->InputGaps());
    // Any other outcome, including bad settings, leaves the LED at its previous reading.
    if (outcome.action == WeightReceiver::Action::ShowWeight)
        NeoMZ->setText(QString::fromLatin1(outcome.weight));
}

} // namespace hestova
