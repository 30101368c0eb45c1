/*
 * Backup window built on TableListWindow, adding one export button. A click checks that at least
 * one table is ticked, asks for an Excel file name and writes each ticked table to its own sheet
 * in list order. Progress is logged to Memo1, and the workbook is saved before the success
 * message.
 */
#include "TfmDataExport.h"

#include "TfmWait.h"
#include "excel/xlsx.h"
#include "forms/dialogs.h"

#include <QPushButton>
#include <QVBoxLayout>

TfmDataExport::TfmDataExport(QWidget* owner)
    : TableListWindow(owner, "TfmDataExport", "数据备份", hestova::SysTableUse::Backup, "备份日志："),
      bbnExport(new QPushButton("备份上面所选的表  ", this)) {
    bbnExport->setObjectName("bbnExport");
    bbnExport->setAutoDefault(false);
    controls()->addWidget(bbnExport);
    connect(bbnExport, &QPushButton::clicked, this, &TfmDataExport::bbnExportClick);
}

void TfmDataExport::bbnExportClick() {
    zv::forms::guard(this, [this] {
        const auto tables = checkedTables();
        // With no table ticked, the user is told before any file dialog appears.
        if (tables.empty()) {
            zv::forms::showMessage(this, "请至少选择一个数据表！");
            return;
        }
        const QString path = fmWait->AskExcelFileName(this, windowTitle());
        // An empty path ends the click without creating a workbook or clearing the log.
        if (path.isEmpty())
            return;
        zv::excel::WorkbookWriter workbook(path, hestova::backupFileRecord());
        Memo1->clear();
        for (const auto& [caption, table] : tables)
            fmWait->ExportTableToSheet(workbook, caption, Memo1, table);
        fmWait->SaveBackup(workbook);
        zv::forms::showMessage(this, "成功备份!");
    });
}
