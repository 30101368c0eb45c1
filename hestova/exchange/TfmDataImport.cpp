/*
 * Runs the 数据恢复 window: the clerk checks tables, picks one of four modes and a workbook, and
 * bbnImportClick restores each checked table from its sheet through fmWait, while the grid below
 * shows past restores read from syslog, newest first. A click goes workbook, then restore locks,
 * then one question for all tables, then the tables in list order, each lock let go as soon as its
 * table is done or kept. Once a workbook is chosen, every way the click ends calls
 * WriteRestoreLog, and a restore that stops names the tables restored, possibly restored and not
 * restored.
 */
#include "TfmDataImport.h"

#include "GridHelpers.h"
#include "RestoreLocks.h"
#include "TDM.h"
#include "excel/xlsx.h"
#include "forms/dialogs.h"
#include "forms/error_text.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The object name is what findChild looks a mode button up by, e.g. "rbCover".
QRadioButton* modeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QRadioButton(caption, parent);
    button->setObjectName(name);
    return button;
}

// "已恢复的表：县乡、收购性质；未恢复的表：入库凭证。" for a restore that stopped; a table it may have
// restored is named apart.
QString restoredTablesText(const std::vector<std::pair<QString, QString>>& tables,
                           const QStringList& restored, const QString& mayBeRestored) {
    // Every table neither restored nor possibly restored counts as not restored, kept ones
    // included: 县乡, 原粮品名, 水分单价 with only 县乡 restored give "已恢复的表：县乡；未恢复的表：原粮品名、水分单价。".
    QStringList others;
    for (const auto& [caption, table] : tables)
        if (!restored.contains(caption) && caption != mayBeRestored)
            others.append(caption);
    // An empty list reads 无, e.g. "已恢复的表：无；可能已恢复的表（请核对）：批量表；未恢复的表：无。".
    const auto listed = [](const QStringList& captions) {
        return captions.isEmpty() ? QString("无") : captions.join("、");
    };
    const QString checked =
        mayBeRestored.isEmpty() ? QString() : "；可能已恢复的表（请核对）：" + mayBeRestored;
    return "已恢复的表：" + listed(restored) + checked + "；未恢复的表：" + listed(others) + "。";
}

} // namespace

TfmDataImport::TfmDataImport(QWidget* owner)
    : TableListWindow(owner, "TfmDataImport", "数据恢复", hestova::SysTableUse::Restore, "恢复情况："),
      qrLog_(DM->ado) {
    auto* modes = new QGroupBox("恢复方式", this);
    rbAppend = modeButton(modes, "rbAppend", "追加");
    rbCover = modeButton(modes, "rbCover", "覆盖");
    rbUpdate = modeButton(modes, "rbUpdate", "修改");
    rbDel = modeButton(modes, "rbDel", "删除");
    // 修改 is the default; chosenMode also falls back to Update when no button is checked.
    rbUpdate->setChecked(true);
    auto* modeRow = new QHBoxLayout(modes);
    for (QRadioButton* button : {rbAppend, rbCover, rbUpdate, rbDel})
        modeRow->addWidget(button);
    bbnImport = new QPushButton("恢复", this);
    bbnImport->setObjectName("bbnImport");
    bbnImport->setAutoDefault(false);
    DBGrid1 = hestova::makeGrid(this, "DBGrid1", qrLog_, {});
    controls()->addWidget(modes);
    controls()->addWidget(bbnImport);
    // Stretch factor 1 gives the log grid the leftover height.
    controls()->addWidget(DBGrid1, 1);
    connect(bbnImport, &QPushButton::clicked, this, &TfmDataImport::bbnImportClick);
}

void TfmDataImport::FormShow() {
    TableListWindow::FormShow();
    zv::forms::guard(this, [this] { openLog(); });
}

void TfmDataImport::openLog() {
    qrLog_.close();
    // Reopened so that the row just written shows at the top (编号 desc).
    qrLog_.open("select * from syslog where 功能描述 ='数据恢复' order by 编号 desc");
}

// Update is logged as "更新: ", not by its button's caption 修改.
std::pair<TfmWait::ImportMode, QString> TfmDataImport::chosenMode() const {
    if (rbAppend->isChecked())
        return {TfmWait::ImportMode::Append, "追加: "};
    if (rbCover->isChecked())
        return {TfmWait::ImportMode::Cover, "覆盖: "};
    if (rbDel->isChecked())
        return {TfmWait::ImportMode::Delete, "删除: "};
    return {TfmWait::ImportMode::Update, "更新: "};
}

void TfmDataImport::bbnImportClick() {
    zv::forms::guard(this, [this] {
        const auto tables = checkedTables();
        // Nothing checked, or the file dialog cancelled below, ends the click without a log row.
        if (tables.empty()) {
            zv::forms::showMessage(this, "请至少选择一个数据表！");
            return;
        }
        const QString path = fmWait->AskExcelWorkbook(this);
        if (path.isEmpty())
            return;
        auto [mode, logText] = chosenMode();
        QStringList restored, unchanged;
        QString mayBeRestored;
        QStringList closing; // what the closing box names besides its outcome
        // The log row is written however the restore ends; `told`: what ended it.
        const auto finish = [&](const QString& told = {}) {
            // The try block's wait window is gone by the time finish runs from a catch or at the
            // end, so the log write shows its own.
            hestova::ShownProgress waiting(hestova::kWaitingForServer, 0);
            // Only a row actually written reopens the grid.
            if (fmWait->WriteRestoreLog(logText + path, told))
                openLog();
        };
        // A restore that stops says, in the memo and with its reason, which tables it has restored.
        const auto stopped = [&](const QString& reason) {
            // Records the outcome in the memo and returns the box text: reason, outcome, then the
            // closing lines, one per line.
            const QString outcome = restoredTablesText(tables, restored, mayBeRestored);
            Memo1->appendPlainText(outcome);
            return (QStringList{reason, outcome} + closing).join("\n");
        };
        std::unique_ptr<zv::excel::WorkbookReader> workbook;
        try {
            QStringList captions;
            for (const auto& [caption, table] : tables)
                captions.append(caption);
            // A refused workbook throws here and leaves workbook null, which the outer catch takes
            // to mean nothing was begun.
            workbook = fmWait->OpenWorkbookToRestore(path, captions, this);
            // Cleared only once the workbook is accepted, so a refusal leaves the memo as it was.
            Memo1->clear();
            // Shown from here on while the server is to answer: painted also when it is slow to.
            hestova::ShownProgress waiting(hestova::kWaitingForServer, 0);
            // No other restore of these tables runs from here until each one's COMMIT.
            hestova::RestoreLocks locks;
            // take fails when the clerk cancels the wait for another terminal's restore; the log
            // row is still written.
            if (!locks.take(tables, this)) {
                Memo1->appendPlainText("本次没有恢复。");
                finish();
                return;
            }
            const std::optional<TfmWait::RestoreAnswer> answer =
                fmWait->AskBeforeRestore(*workbook, tables, mode, this);
            // No answer means 取消: no table is touched.
            if (!answer) {
                Memo1->appendPlainText("本次没有恢复。");
                finish();
                return;
            }
            for (const auto& [caption, table] : tables) {
                // Tables answered 否 are released at once, so other terminals can take them while
                // the rest restore, and the closing box names them.
                if (answer->kept.contains(caption)) {
                    locks.release(table);
                    Memo1->appendPlainText(caption + "保持恢复前的数据。");
                    unchanged.append(caption);
                    continue;
                }
                // Named before its keys are checked, so a table that stops the restore here still
                // appears, e.g. "追加: 水分单价;" then the path; kept tables are never named.
                logText += caption + ";";
                const std::optional<hestova::SysTable> entry = hestova::findSysTable(table);
                // A missing entry or key list stops the whole restore, later tables untouched:
                // "水分单价没有发现关键字段。\n已恢复的表：无；未恢复的表：水分单价、用户表。".
                if (!entry || entry->keys.isEmpty()) {
                    zv::forms::showMessage(this, stopped(caption + "没有发现关键字段。"));
                    finish();
                    return;
                }
                try {
                    const bool done = fmWait->ImportExcelSheet(
                        *workbook, caption, Memo1, mode, entry->generated, entry->keys, entry->name, closing,
                        answer->rowsAsked.value(caption),
                        [&, caption = caption, table = table](const std::string& mark) {
                            // Each mark the import reports reaches checkHeld with this table's
                            // caption and name.
                            locks.checkHeld(caption, table, mark);
                        });
                    (done ? restored : unchanged).append(caption);
                    locks.release(table);
                } catch (const TfmWait::MayBeRestored&) {
                    mayBeRestored = caption;
                    throw;
                } catch (const TfmWait::RestoredEarlier&) {
                    restored.append(caption);
                    throw;
                }
            }
        } catch (const std::exception& error) {
            // The log row is written without a reason and the rethrown error is shown by guard.
            if (!workbook) { // a workbook refused: nothing was begun
                finish();
                throw;
            }
            // Told first: a log row that fails too is told after it by the guard, unless for the same.
            const QString told = stopped(zv::forms::errorText(error));
            zv::forms::showErrorBox(this, told);
            // The same text goes into the log row.
            finish(told);
            return;
        }
        // Reached when no table stopped the restore; the box names the unchanged tables and the
        // closing lines the imports added.
        zv::forms::showMessage(this, TfmWait::ClosingText(unchanged, closing));
        finish();
    });
}
