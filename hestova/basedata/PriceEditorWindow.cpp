/*
 * Extends the pattern editor for the price tables. The constructor moves the grid into a tab
 * beside a read-only import log and adds export and import to the button row. Buttons registered
 * through addWritingButton are re-enabled on each dataset state change only when mayEdit holds and
 * the dataset is browsing. afterAppend and afterEdit record whether the row is new and, for edits,
 * its texts before editing. afterPost compares those texts with the saved row and afterDelete logs
 * the removed row, all under logFunction_.
 */
#include "PriceEditorWindow.h"

#include "TfmWait.h"
#include "data/read_again.h"
#include "forms/dialogs.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

namespace hestova::basedata {

PriceEditorWindow::PriceEditorWindow(QWidget* owner, const EditorSpec& spec, const QString& logFunction,
                                     bool withGrade, const char* exportName, const char* importName)
    : PatternEditorWindow(owner, spec), Memo1(new QPlainTextEdit(this)), logFunction_(logFunction),
      table_(spec.table), withGrade_(withGrade) {
    QTabWidget* tabs = putGridInTab("水分等级单价列表");
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    tabs->addTab(Memo1, "导入日志");

    btnExport = new QPushButton("导出", this);
    btnExport->setObjectName(exportName);
    btnExport->setAutoDefault(false);
    // Import writes the table, so it is a writing button and starts disabled; export only reads
    // and stays enabled.
    btnImport = addWritingButton(importName, "导入");
    // Import went to index 0 first, so export lands before it and the stretch at 2 sits after
    // both.
    buttonRow()->insertWidget(0, btnExport);
    buttonRow()->insertStretch(2);
    connect(btnExport, &QPushButton::clicked, this, &PriceEditorWindow::exportClick);
    connect(btnImport, &QPushButton::clicked, this, &PriceEditorWindow::importClick);
}

QPushButton* PriceEditorWindow::addWritingButton(const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    button->setAutoDefault(false);
    buttonRow()->insertWidget(0, button);
    writingButtons_.push_back(button);
    button->setEnabled(false);
    return button;
}

void PriceEditorWindow::exportClick() {
    zv::forms::guard(this, [this] { fmWait->BackupTableToExcel(table_, Memo1); });
}

void PriceEditorWindow::importClick() {
    if (!mayEdit())
        return;
    zv::forms::guard(this, [this] {
        // The table is read again however the restore ends.
        zv::data::readAgainOnFailure([&] { fmWait->RestoreTableFromExcel(table_, Memo1); },
                                     [&] { reopen(); });
        reopen();
    });
}

void PriceEditorWindow::dsStateChange() {
    PatternEditorWindow::dsStateChange();
    // Not while a row is being edited: the table is read again afterwards.
    const bool browsing = dataset().state() == zv::data::DatasetState::Browse;
    for (QPushButton* button : writingButtons_)
        button->setEnabled(mayEdit() && browsing);
}

void PriceEditorWindow::afterAppend() {
    inserting_ = true;
}

void PriceEditorWindow::afterEdit() {
    // Taken from the state rather than cleared, so a flag left by an earlier append is reset.
    inserting_ = dataset().state() == zv::data::DatasetState::Insert;
    before_ = currentRowTexts();
}

std::vector<std::pair<QString, QString>> PriceEditorWindow::loggedFields() const {
    std::vector<std::pair<QString, QString>> fields{{"原粮品名", "品名"}, {"收购性质", "性质"}};
    if (withGrade_)
        fields.emplace_back("等级", "等级");
    fields.emplace_back("水分", "水分");
    fields.emplace_back("价格", "价格");
    return fields;
}

// ", 品名：玉米, 性质：议价, 水分：14, 单价：2084。" after the number of an added or deleted row.
QString PriceEditorWindow::rowText(const RowTexts& row) const {
    QString text = "编号：" + row.value("编号");
    for (const auto& [field, name] : loggedFields())
        text += ", " + (field == "价格" ? QString("单价") : name) + "：" + row.value(field);
    return text + "。";
}

void PriceEditorWindow::afterPost() {
    const RowTexts now = currentRowTexts();
    if (inserting_) {
        fmWait->WriteLog(logFunction_, "增加-> " + rowText(now));
        return;
    }
    QString text = "修改-> 编号：" + now.value("编号");
    for (const auto& [field, name] : loggedFields()) {
        const QString old = before_.value(field);
        const QString changed = now.value(field);
        // An unchanged field is written once, a changed one twice, e.g. ", 原水分：14, 新水分：15".
        text += old == changed ? ", " + name + "：" + old
                               : ", 原" + name + "：" + old + ", 新" + name + "：" + changed;
    }
    fmWait->WriteLog(logFunction_, text);
}

void PriceEditorWindow::afterDelete(const RowTexts& row) {
    fmWait->WriteLog(logFunction_, "删除-> " + rowText(row));
}

} // namespace hestova::basedata
