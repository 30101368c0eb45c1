#pragma once

#include "data/dataset.h"

#include <QDialog>
#include <QString>
#include <utility>
#include <vector>

class QCheckBox;
class QFormLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableView;

namespace hestova {

// The editor pattern of the administration and base-data windows: a read-only grid over one
// table, an edit panel of bound fields and the buttons 添加, 修改, 删除, 取消, 保存, 关闭 driven by the
// dataset's state. Values are typed only after 添加 or 修改; the window closes with 关闭 only when
// nothing is being edited. A user below right level 2 on the window's module cannot add, change
// or delete.
class DatasetEditorWindow : public QDialog {
    Q_OBJECT

public:
    DatasetEditorWindow(QWidget* owner, const QString& objectName, const QString& caption,
                        const QString& rightModule);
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
    // Opens the table and asks for the right level (run on show).
    virtual void FormShow();
    void btnAddClick();
    void btnUpdateClick();
    void btnDelClick();
    void btnCancelClick();
    void btnSaveClick();
    void btnExitClick();

protected:
    // The statement, the table it writes to with its key, and the grid's columns with their headings.
    void setTable(const QString& sql, const QString& table, const QString& keyColumn,
                  std::vector<std::pair<QString, QString>> gridColumns);
    // A line edit in the edit panel bound to a field.
    QLineEdit* addField(const QString& name, const QString& label, const QString& field);
    QFormLayout* editLayout() const { return editLayout_; }

    // The button and panel rule of the dataset state; windows with their own rule override it.
    virtual void dsStateChange();
    void applyStandardStates();
    // Hooks of the buttons: before deleting or posting (false stops), after a row is added or edited.
    virtual bool canDelete() { return true; }
    virtual bool beforePost() { return true; }
    virtual void afterAppend() {}
    virtual void afterEdit() {}
    // Another row became current.
    virtual void afterScroll() {}

    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    zv::data::Dataset dataset_;
    QString rightModule_;
    bool mayEdit_ = true;
    QFormLayout* editLayout_;
    std::vector<zv::data::Subscription> subscriptions_;
};

} // namespace hestova
