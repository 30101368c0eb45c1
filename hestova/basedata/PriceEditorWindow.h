#pragma once

#include "PatternEditorWindow.h"

class QPlainTextEdit;
class QPushButton;

namespace hestova::basedata {

// The editors of the two price tables: the pattern plus a change log of every addition, edit and
// deletion under the table's function name, and the single-table export and import. Below right
// level 2 nothing that writes prices is enabled in any state.
class PriceEditorWindow : public PatternEditorWindow {
    Q_OBJECT

public:
    // `exportName` and `importName` are the component names of 导出 and 导入.
    PriceEditorWindow(QWidget* owner, const EditorSpec& spec, const QString& logFunction, bool withGrade,
                      const char* exportName, const char* importName);

    QPlainTextEdit* Memo1;
    QPushButton* btnExport;
    QPushButton* btnImport;

public slots:
    void exportClick();
    void importClick();

protected:
    const QString& logFunction() const { return logFunction_; }
    // A button before 添加 in the button row, enabled only for users who may edit and only while
    // no row is being edited.
    QPushButton* addWritingButton(const char* name, const QString& caption);

    void dsStateChange() override;
    void afterAppend() override;
    void afterEdit() override;
    void afterPost() override;
    void afterDelete(const RowTexts& row) override;

private:
    // The logged fields with their short names; the price is last.
    std::vector<std::pair<QString, QString>> loggedFields() const;
    QString rowText(const RowTexts& row) const;

    QString logFunction_;
    QString table_;
    bool withGrade_;
    bool inserting_ = false;
    RowTexts before_;
    std::vector<QPushButton*> writingButtons_;
};

} // namespace hestova::basedata
