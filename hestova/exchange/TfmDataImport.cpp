#include "TfmDataImport.h"

#include "GridHelpers.h"
#include "TDM.h"
#include "excel/xlsx.h"
#include "forms/dialogs.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QRadioButton* modeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QRadioButton(caption, parent);
    button->setObjectName(name);
    return button;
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
    controls()->addWidget(DBGrid1, 1);
    connect(bbnImport, &QPushButton::clicked, this, &TfmDataImport::bbnImportClick);
}

void TfmDataImport::FormShow() {
    TableListWindow::FormShow();
    zv::forms::guard(this, [this] { openLog(); });
}

void TfmDataImport::openLog() {
    qrLog_.close();
    qrLog_.open("select * from syslog where 功能描述 ='数据恢复' order by 编号 desc");
}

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
        if (tables.empty()) {
            zv::forms::showMessage(this, "请至少选择一个数据表！");
            return;
        }
        const QString path = fmWait->AskExcelWorkbook(this);
        if (path.isEmpty())
            return;
        auto [mode, logText] = chosenMode();
        // The log row is written however the restore ends.
        const auto finish = [&] {
            fmWait->WriteLog("数据恢复", logText + path);
            openLog();
        };
        try {
            QStringList captions;
            for (const auto& [caption, table] : tables)
                captions.append(caption);
            const auto workbook = fmWait->OpenWorkbookToRestore(path, captions);
            Memo1->clear();
            for (const auto& [caption, table] : tables) {
                logText += caption + ";";
                const std::optional<hestova::SysTable> entry = hestova::findSysTable(table);
                if (!entry || entry->keys.isEmpty()) {
                    zv::forms::showMessage(this, caption + "没有发现关键字段。");
                    finish();
                    return;
                }
                fmWait->ImportExcelSheet(*workbook, caption, Memo1, mode, entry->generated, entry->keys,
                                         entry->name);
            }
        } catch (...) {
            finish();
            throw;
        }
        finish();
        zv::forms::showMessage(this, "导入结束！");
    });
}
