#pragma once

#include "RequestEngine.h"
#include "data/dataset.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <map>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QWidget;

namespace hestova::workflows {

// One field of a detail window: its control, label and column; editable fields are bound to the
// in-memory row, those with a list statement are drop-down lists filled at load.
struct DetailField {
    const char* control;
    const char* label;
    const char* column;
    bool editable = false;
    const char* listSql = nullptr;
};

// The detail window of one voucher: all its fields in an in-memory row that is never written back, and
// the requests the voucher allows (quality change as the difference between the row as loaded and as
// edited, re-weighs, reprints), deletion of vouchers not yet fully weighed and the photos. The three
// voucher kinds differ by their profile, their fields and the hooks below.
class VoucherDetailBase : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString VoucherNo MEMBER VoucherNo)
    Q_PROPERTY(QString Branch MEMBER Branch)

public:
    VoucherDetailBase(const DetailProfile& profile, std::vector<DetailField> fields, QWidget* owner);

    QString VoucherNo;
    QString Branch;

    void LoadVoucher();
    // Closing offers to find out a save whose answer was lost.
    void reject() override;
    int RequestState(RequestKind kind) const;
    void SubmitRequest(RequestKind kind, const QString& text);
    // The columns of the row as edited that differ from the row as loaded.
    std::vector<ColumnChange> QualityChanges();

    void bbnReLuruClick();
    void actReZJExecute();
    void actReKJExecute();
    void actRePZExecute();
    void actPZdeleteExecute();
    void actPhotoExecute();

    QAction* actReLuru;
    QAction* actReZJ;
    QAction* actReKJ;
    QAction* actRePZ;
    QAction* actPZdelete;
    QAction* actPhoto;

    const DetailProfile& profile() const { return profile_; }
    zv::data::Dataset& row() { return qrPZ; }
    QWidget* control(const char* name) const;
    // The control that shows a column, or null.
    QWidget* controlOf(const QString& column) const;
    // The label of the field that shows a column, as the window reads it; the column when none does.
    QString fieldLabel(const QString& column) const;
    QComboBox* list(const char* name) const;
    QString shown(const char* column);
    VoucherFacts facts() const { return facts_; }

protected:
    void showEvent(QShowEvent* event) override;
    // The window's saves beside its requests: offered to be found out on closing.
    virtual void offerToFindOutSaves() {}
    // The statement that reads the voucher (分厂 and 凭证号 bound).
    virtual QString selectStatement() const;
    // After the actions are set from the rules.
    virtual void afterLoad(const DetailActions& actions) { (void)actions; }
    // The text logged with a deletion.
    virtual QString deletionText() = 0;
    // A direct reprint of the voucher at the flow state: inbound approves it on the spot first.
    virtual void beforeDirectReprint() {}
    virtual void printVoucher(const FlowStage& stage);

    // An action with its button in the button row; the handler runs guarded.
    QAction* addButton(const char* name, const QString& caption, std::function<void()> handler);
    void setColumn(const char* column, const zv::odbc::Value& value);
    VoucherRef voucher() const { return {Branch, VoucherNo.toLongLong()}; }
    RequestEngine& engine() { return engine_; }
    bool requestAsked(const QString& question);

    zv::data::Dataset qrPZ;

private:
    void buildFields();
    void fillLists();
    void readFacts();

    const DetailProfile& profile_;
    std::vector<DetailField> fields_;
    RequestEngine engine_;
    VoucherFacts facts_;
    zv::odbc::Row loaded_;
    std::map<QString, QWidget*> controls_;
    std::vector<QAction*> buttonActions_;
    QGridLayout* grid_;
    QHBoxLayout* buttons_;
    bool shown_ = false;
};

} // namespace hestova::workflows
