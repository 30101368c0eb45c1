#pragma once

#include "CheckedSave.h"
#include "data/dataset.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QFormLayout;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;

namespace zv::forms {
class FieldLink;
}

namespace hestova {

// The editor pattern of the administration and base-data windows: a read-only grid over one
// table, an edit panel of bound fields and the buttons 添加, 修改, 删除, 取消, 保存, 关闭 driven by the
// dataset's state. Values are typed only after 添加 or 修改; the window closes with 关闭 or Escape only
// when nothing is being edited, and with the close box at any time, dropping an edit. A user below right
// level 2 on the window's module cannot add, change or delete, in any state. Saves and deletions run in a
// transaction under the one retry rule, so that another terminal saving at the same moment loses nothing.
class DatasetEditorWindow : public QDialog {
    Q_OBJECT

public:
    // `helpArea` ("base") gives F1 and F2 help on the caption, or on `helpTopic` where given; empty:
    // no help actions.
    DatasetEditorWindow(QWidget* owner, const QString& objectName, const QString& caption,
                        const QString& rightModule, const QString& helpArea = {},
                        const QString& helpTopic = {});
    ~DatasetEditorWindow() override;

    zv::data::Dataset& dataset() { return dataset_; }
    bool mayEdit() const { return mayEdit_; }

    QTableView* DBGrid1;
    QGroupBox* panEdit;
    QPushButton* btnAdd;
    QPushButton* btnUpdate;
    QPushButton* btnDel;
    QPushButton* btnCancel;
    QPushButton* btnSave;
    QPushButton* btnExit;

public slots:
    // Fills the combo lists, opens the table and asks for the right level (run on show).
    virtual void FormShow();
    void btnAddClick();
    void btnUpdateClick();
    void btnDelClick();
    void btnCancelClick();
    void btnSaveClick();
    void btnExitClick();

protected:
    // A row's fields as text (field name -> text form).
    using RowTexts = QHash<QString, QString>;

    // The statement, the table it writes to with its key, and the grid's columns with their headings.
    void setTable(const QString& sql, const QString& table, const QString& keyColumn,
                  std::vector<std::pair<QString, QString>> gridColumns);
    // A line edit in the edit panel bound to a field.
    QLineEdit* addField(const QString& name, const QString& label, const QString& field);
    // An editable combo box bound to a field whose items are the first column of `listSql`, read on
    // show; a typed value is stored as typed.
    QComboBox* addComboField(const QString& name, const QString& label, const QString& field,
                             const QString& listSql, int visibleItems = 0);
    // The columns that name a new row beside the key its insert got back, which later edits of other
    // clerks (a price changed) leave as typed: a lost insert is found by them (by every column when
    // none are named).
    void setIdentity(const QStringList& columns) { identity_ = columns; }
    // Columns whose values never go into the file of unresolved saves (a password's cipher): a lost
    // edit is found by the other columns it changed. The identity names none of them.
    void setSecret(const QStringList& columns) { secret_ = columns; }
    // A field that takes a value only while a new row is inserted (the row's identity).
    void setInsertOnly(QWidget* field);
    // A refused save shows this text (caption "提示", the database's reason on a second line) instead
    // of the standard error box, and a successful one "保存成功！".
    void setRefusedSaveMessage(const QString& text) { refusedSaveMessage_ = text; }
    // Moves the grid into the first tab of a tab widget, which takes the grid's place.
    QTabWidget* putGridInTab(const QString& caption);
    QFormLayout* editLayout() const { return editLayout_; }
    QHBoxLayout* buttonRow() const { return buttonRow_; }
    // The current row as text.
    RowTexts currentRowTexts();
    // Closes and reopens the table, keeping the current row where it is still there.
    void reopen();

    // The button and panel rule of the dataset state; windows with more buttons extend it.
    virtual void dsStateChange();
    void applyStandardStates();
    // Hooks of the buttons: before deleting or posting (false stops), after a row is added or edited.
    virtual bool canDelete() { return true; }
    virtual bool beforePost() { return true; }
    virtual void afterAppend() {}
    virtual void afterEdit() {}
    // 修改 on an empty table starts its first row.
    virtual bool editStartsFirstRow() const { return false; }
    // Inside the save's transaction, after the row is written (it may run again on a retry).
    virtual void afterPost() {}
    // After the save is committed.
    virtual void afterSave();
    // Inside the deletion's transaction, after the row is deleted; `row` as it was.
    virtual void afterDelete(const RowTexts& row) { Q_UNUSED(row); }
    // A save the database refused; the row stays in edit or insert state.
    virtual void saveRefused(const std::exception& error);
    // Another row became current.
    virtual void afterScroll() {}

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void save();
    // The columns an edit changes, with the text of what they held before.
    QMap<QString, QString> editedBefore(const zv::data::Dataset::PendingRow& pending);
    std::optional<QString> findStored(const QString& table, const CheckedSave::Written& written, bool show);
    void deleteCurrent();

    struct ComboList {
        QComboBox* combo;
        zv::forms::FieldLink* link;
        QString sql;
    };

    zv::data::Dataset dataset_;
    std::optional<CheckedSave> save_; // set with the table
    QString rightModule_;
    QString keyColumn_;
    QString table_;
    QString refusedSaveMessage_;
    QStringList identity_;
    QStringList secret_;
    bool keptAsStored_ = false; // the clerk kept what a lost edit left stored instead of saving again
    bool mayEdit_ = true;
    QFormLayout* editLayout_;
    QHBoxLayout* buttonRow_;
    std::vector<ComboList> comboLists_;
    std::vector<QWidget*> insertOnly_;
    std::vector<zv::data::Subscription> subscriptions_;
};

} // namespace hestova
