/*
 * Implements the service dialog: a progress window plus the database, ini, help, combo,
 * grid-sizing and record-sealing services that other windows call through the global fmWait. SQL
 * goes through DM->ado with ? placeholders. Session values such as branch, login, terminal MAC and
 * seal key are read from fmMain, so fmMain and DM must exist before those methods run. Progress is
 * driven as showProgress, then setProgress any number of times, then hideProgress. showProgress
 * blocks, up to five seconds, until the window is exposed, so the bar is on screen before the
 * caller's work holds the thread.
 */
#include "TfmWait.h"

#include "IdCardTexts.h"
#include "LocalNetwork.h"
#include "ProgramFolder.h"
#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "client/TQuillary.h"
#include "crypto/string_cipher.h"
#include "forms/dialogs.h"
#include "ini/ini_file.h"
#include "ipc/process_list.h"
#include "netinvoice/TNetInvoiceControls.h"
#include "odbc/transaction_retry.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHeaderView>
#include <QProgressBar>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <stdexcept>

// Set by each TfmWait constructor to the newest instance and cleared only by that same instance's
// destructor.
TfmWait* fmWait = nullptr;

namespace {

// Builds a new IniFile on each call for qz/qz.ini under the program path, with private
// permissions.
zv::IniFile qzIni() {
    return zv::IniFile(hestova::programPath("qz/qz.ini").toStdString(), zv::IniFile::privatePermissions);
}

// What each step kind seals: the seal column and the key fields of the step.
struct SealStep {
    const char* column;
    const char* fields;
};

// Maps a step kind to its seal column and the comma-separated fields read for it; kinds 11-13
// share the columns of 1-3, kind 4 has no external counterpart, and any other kind throws
// invalid_argument.
SealStep sealStep(int kind) {
    switch (kind) {
    case 1:
    case 11:
        return {"密码1", "凭证号,凭证录入时间"};
    case 2:
    case 12:
        return {"密码2", "凭证号,毛重,毛重时间"};
    case 3:
    case 13:
        return {"密码3", "凭证号,皮重,皮重时间"};
    case 4:
        return {"密码4", "凭证号,实付款,结算时间"};
    default:
        throw std::invalid_argument("unknown seal step kind " + std::to_string(kind));
    }
}

// Whether the window has been exposed (put on the screen) since the watch began.
class ExposeWatch : public QObject {
public:
    // Filters every application event from construction until destruction, so it must be created
    // before show() to catch the first expose.
    explicit ExposeWatch(const QWidget& window) : window_(window) { qApp->installEventFilter(this); }
    ~ExposeWatch() override { qApp->removeEventFilter(this); }
    bool exposed() const { return exposed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // An expose also arrives when the window is covered or unmapped, so only one that leaves
        // the handle exposed counts; returning false lets every event go on to its target.
        if (event->type() == QEvent::Expose && watched == window_.windowHandle() &&
            window_.windowHandle()->isExposed())
            exposed_ = true;
        return false;
    }

private:
    // Held by reference, so the watched widget must outlive the watch.
    const QWidget& window_;
    bool exposed_ = false;
};

QString missingHelpText(const QString& fileName) {
    return "找不到帮助文件\"" + fileName + "\",或者帮助文件已经被损坏！";
}

} // namespace

TfmWait::TfmWait(QWidget* owner) : QDialog(owner), pgb(new QProgressBar(this)) {
    fmWait = this;
    setObjectName("fmWait");
    setWindowTitle("Wait...");
    pgb->setObjectName("pgb");
    pgb->setRange(0, 100);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pgb);
    resize(360, 60);
    // The ID card reader is set up each time a dialog is constructed.
    hestova::setUpIdCardReader();
}

TfmWait::~TfmWait() {
    // A newer instance may have replaced fmWait; clearing only when it still points here keeps
    // that one reachable.
    if (fmWait == this)
        fmWait = nullptr;
}

zv::IniFile TfmWait::QzIni() const {
    return qzIni();
}

QString TfmWait::IniReadString(const QString& section, const QString& key,
                               const QString& defaultValue) const {
    return QString::fromStdString(
        qzIni().readString(section.toStdString(), key.toStdString(), defaultValue.toStdString()));
}

void TfmWait::IniWriteString(const QString& section, const QString& key, const QString& value) {
    qzIni().writeString(section.toStdString(), key.toStdString(), value.toStdString());
}

void TfmWait::ExecSQL(const QString& sql, const zv::odbc::Params& params) {
    // An empty statement returns before reaching the database.
    if (sql.isEmpty())
        return;
    zv::odbc::execAlone(DM->ado, sql.toStdString(), params);
}

QString TfmWait::QueryValue(const QString& sql, const zv::odbc::Params& params) {
    const auto value = DM->ado.queryValue(sql.toStdString(), params);
    return value ? hestova::textOf(*value) : QString();
}

void TfmWait::WriteLog(const QString& function, const QString& content) {
    // Reads Branch and LoginName from fmMain, so fmMain must be set; the time comes from the
    // server's now(), not the terminal's clock.
    ExecSQL("insert into syslog(分厂,功能描述,修改人,修改时间,修改内容) values(?,?,?,now(),?)",
            {hestova::qv(fmMain->Branch), hestova::qv(function), hestova::qv(fmMain->LoginName),
             hestova::qv(content)});
}

void TfmWait::fillCombo(const QString& sql, QComboBox* list, const QStringList& leading,
                        const zv::odbc::Params& params) {
    const auto rows = DM->ado.query(sql.toStdString(), params);
    // The current text is saved before clearing; afterwards an editable list gets it back as edit
    // text, while a fixed list reselects it by search, and if the new items lack it, findText
    // gives -1 and no item is current.
    const QString current = list->currentText();
    // Signals are blocked while the list is rebuilt, so no change handler sees the emptied or
    // half-filled states.
    const QSignalBlocker blocker(list);
    list->clear();
    list->addItems(leading);
    for (const auto& row : rows.rows)
        list->addItem(hestova::textOf(row.at(0)));
    // Adding to an empty list makes its first item current; the current text stays as it was.
    if (list->isEditable())
        list->setEditText(current);
    else
        list->setCurrentIndex(list->findText(current));
}

void TfmWait::FillComboAll(const QString& sql, QComboBox* list, const zv::odbc::Params& params) {
    // The leading items come before the query rows, e.g. a query returning A and B gives 所有, A, B.
    fillCombo(sql, list, {"所有"}, params);
}

void TfmWait::FillComboAllGroups(const QString& sql, QComboBox* list, const zv::odbc::Params& params) {
    fillCombo(sql, list, {"所有", "所有分组"}, params);
}

void TfmWait::FillDBCombo(const QString& sql, QComboBox* list, const zv::odbc::Params& params) {
    fillCombo(sql, list, {}, params);
}

int TfmWait::IsProcessRunning(const QString& fileName) const {
    return zv::isProcessRunning(fileName.toStdString()) ? 1 : 0;
}

void TfmWait::ShowVideoHelp(const QString& topic) {
    // Video help is an executable under qz/video opened with the desktop's handler; a missing file
    // shows the help-missing message naming it.
    const QString path = hestova::programPath("qz/video/" + topic + ".exe");
    if (QFileInfo::exists(path))
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    else
        zv::forms::showMessage(this, missingHelpText(topic + ".exe"));
}

void TfmWait::ShowChmHelp(const QString& topic) {
    // The compiled help is kept unpacked beside it: qz/rice/<topic>.htm.
    const QString page = hestova::programPath("qz/rice/" + topic + ".htm");
    // A page that is missing and one the desktop fails to open give the same message, which names
    // rice.chm rather than the page.
    if (!QFileInfo::exists(page) || !QDesktopServices::openUrl(QUrl::fromLocalFile(page)))
        zv::forms::showMessage(this, missingHelpText("rice.chm"));
}

QString TfmWait::GetLocalMac() const {
    return hestova::terminalIdentity(hestova::readLocalNetwork());
}

void TfmWait::TidyGridColumns(QTableView* view) const {
    // Fitted to the header and the first rows: Qt's own fit measures every row of a view that is not
    // shown yet, which takes seconds for a large result.
    constexpr int fittedRows = 200;
    const QAbstractItemModel* model = view->model();
    if (!model)
        return;
    QHeaderView* header = view->horizontalHeader();
    // Only the first 200 rows are measured; e.g. a 50 000-row model is fitted to rows 0-199 plus
    // the header.
    const int rows = std::min(model->rowCount(), fittedRows);
    // One extra pixel per cell leaves room for the grid line when it is drawn.
    const int grid = view->showGrid() ? 1 : 0;
    for (int column = 0; column < model->columnCount(); ++column) {
        // Hidden columns keep whatever width they had.
        if (view->isColumnHidden(column))
            continue;
        // The header's hint is the floor, so a column is never narrower than its title; e.g.
        // header 80 and widest cell 95 with the grid shown gives 96.
        int width = header->sectionSizeHint(column);
        for (int row = 0; row < rows; ++row)
            width = std::max(width, view->sizeHintForIndex(model->index(row, column)).width() + grid);
        header->resizeSection(column, width);
    }
    header->setDefaultAlignment(Qt::AlignCenter);
}

void TfmWait::LoadBranch() {
    // Falls back to kDefaultBranch when [登录] has no 分厂 key.
    fmMain->Branch = IniReadString("登录", "分厂", hestova::kDefaultBranch);
}

bool TfmWait::UserHasRole(const QString& role) const {
    return fmMain->RoleText.contains(role);
}

QString TfmWait::EncryptString(const QString& plain, const QString& key) const {
    return QString::fromStdString(zv::encryptString(plain.toStdString(), key.toStdString()));
}

QString TfmWait::DecryptString(const QString& cipher, const QString& key) const {
    const auto plain = zv::decryptString(cipher.toStdString(), key.toStdString());
    return plain ? QString::fromStdString(*plain) : QString();
}

void TfmWait::SealRecord(qint64 voucherNumber, int kind) {
    const SealStep step = sealStep(kind);
    // Kinds 1-4 use v_foodin and foodin_key; 11-13 use the other view and seal table.
    const bool inbound = kind <= 4;
    const QString view = inbound ? "v_foodin" : "v_foodotherin";
    const QString sealTable = inbound ? "foodin_key" : "foodotherin_key";
    const zv::odbc::Params key{hestova::qv(fmMain->Branch), voucherNumber};

    // The first step creates the seal row for branch, terminal MAC and voucher; later steps only
    // update that row, so their update matches nothing unless step 1 or 11 ran before.
    if (kind == 1 || kind == 11)
        ExecSQL("insert into " + sealTable + "(分厂,MAC,凭证号) values (?,?,?)",
                {hestova::qv(fmMain->Branch), hestova::qv(fmMain->TerminalMac), voucherNumber});

    // The step's fields are selected in the order listed, so index i in the row matches the i-th
    // name in step.fields.
    const auto result = DM->ado.query(
        QString("select %1 from %2 where 分厂=? and 凭证号=?").arg(step.fields, view).toStdString(), key);
    // Fields are counted by commas; e.g. kind 2 lists three, giving value1xxvalue2xxvalue3xx, or
    // xxxxxx when the voucher has no row.
    const int fieldCount = QString(step.fields).count(',') + 1;
    QString sealText;
    for (int i = 0; i < fieldCount; ++i) {
        if (!result.rows.empty())
            sealText += hestova::textOf(result.rows.front().at(i));
        sealText += "xx";
    }
    // The joined text is encrypted with the session seal key and written into the step's column of
    // the seal row.
    ExecSQL(
        QString("update %1 set %2=? where 分厂=? and 凭证号=?").arg(sealTable, step.column),
        {hestova::qv(EncryptString(sealText, fmMain->SealKey)), hestova::qv(fmMain->Branch), voucherNumber});
}

void TfmWait::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Without fmMain the skin is skipped.
    if (fmMain)
        zv::forms::guard(this, [this] { fmMain->ApplyFormSkin(this); });
}

void TfmWait::showProgress(const QString& caption, int position) {
    setWindowTitle(caption);
    // The percent sign is doubled because the bar's format gives % a meaning of its own (%p, %v,
    // %m).
    pgb->setFormat(QString(caption).replace('%', "%%")); // the words also where no title bar shows them
    pgb->setValue(position);
    // A window already visible skips placement and the expose wait and is only repainted.
    if (!isVisible()) {
        // over the window at work, not where the window manager puts a new one
        // (just after a box has closed no window is active yet: the modal window at work, if any)
        const QWidget* over = QApplication::activeWindow()        ? QApplication::activeWindow()
                              : QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                                  : parentWidget();
        // With nothing to centre over, or only itself, placement is left to the window manager.
        if (over && over != this) {
            move(over->frameGeometry().center() - rect().center());
            // Kept above it: a window manager puts a window mapped while another is active below that one.
            create();
            // The create() above makes windowHandle() non-null before it is used here.
            windowHandle()->setTransientParent(over->window()->windowHandle());
        }
        // A window manager puts the window on the screen in its own time, and an expose that comes while
        // the work holds the thread is never answered: it is waited for (bounded), then painted.
        constexpr std::chrono::seconds exposeBound{5};
        // Installed before show() so an expose sent during show() is not missed.
        const ExposeWatch watch(*this);
        show();
        QTimer bound;
        bound.setSingleShot(true);
        bound.start(exposeBound);
        // WaitForMoreEvents sleeps until an event arrives, and the single-shot timer's timeout is
        // one, so the loop ends within five seconds even if no expose comes; user input is held
        // back meanwhile.
        while (!watch.exposed() && bound.isActive())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                            QEventLoop::WaitForMoreEvents);
    }
    // repaint() paints at once rather than queueing, so the new caption and value are drawn even
    // when the caller then blocks.
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); // sent to the display
}

void TfmWait::setProgress(int position) {
    // Changes only the value; the caption from the last showProgress stays.
    pgb->setValue(position);
}

void TfmWait::hideProgress() {
    setWindowTitle("...");
    // Restores the bar's default percentage format so the caption set by showProgress does not
    // linger into the next use.
    pgb->setFormat("%p%");
    close();
}
