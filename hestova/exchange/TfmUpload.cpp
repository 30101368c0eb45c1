/*
 * Shows, for one of three voucher kinds, the vouchers listed by that kind's view with counts of
 * uploaded and pending rows, and hands an upload of v_foodin_add to fmWait->UploadTable. The three
 * grids share the local dataset qrLocal_, so a find reopens it with the chosen kind's statement
 * and shows that kind's grid alone. The server address is reread from the system parameters on
 * every show. The upload gets the memo for its output and both datasets, the remote one opened on
 * DM->adoRemoteServer.
 */
#include "TfmUpload.h"

#include "ReportGridModel.h"
#include "SysTables.h"
#include "SystemParameters.h"
#include "TDM.h"
#include "TfmWait.h"
#include "forms/dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using hestova::reports::GridColumnSpec;

// Number formats for weights (30123 as 30,123) and for yuan sums with two decimals.
constexpr const char* kWeight = "#,##0";
constexpr const char* kMoney = "￥#,##0.00";

// Columns for gridRK, gridCK and gridWG in turn; weights and sums take the formats above.
const std::vector<GridColumnSpec> kInboundColumns{
    {"分厂", nullptr, nullptr},    {"结算类型", nullptr, nullptr}, {"凭证号", nullptr, nullptr},
    {"姓名", nullptr, nullptr},    {"县", nullptr, nullptr},       {"乡", nullptr, nullptr},
    {"原粮品名", "品名", nullptr}, {"收购性质", "性质", nullptr},  {"水分", nullptr, nullptr},
    {"容重", nullptr, nullptr},    {"实际单价", "单价", nullptr},  {"净重", nullptr, kWeight},
    {"毛重", nullptr, kWeight},    {"皮重", nullptr, kWeight},     {"掺杂扣重", "掺杂", nullptr},
    {"应付款", nullptr, kMoney},   {"卸车费", nullptr, kMoney},    {"实付款", nullptr, kMoney}};

const std::vector<GridColumnSpec> kOutboundColumns{
    {"分厂", nullptr, nullptr},   {"凭证号", nullptr, nullptr},  {"司机姓名", nullptr, nullptr},
    {"目的地", nullptr, nullptr}, {"原粮品名", "品名", nullptr}, {"收购性质", "性质", nullptr},
    {"水分", nullptr, nullptr},   {"容重", nullptr, nullptr},    {"净重", nullptr, kWeight},
    {"毛重", nullptr, kWeight},   {"皮重", nullptr, kWeight},    {"身份证", nullptr, nullptr}};

const std::vector<GridColumnSpec> kExternalColumns{
    {"分厂", nullptr, nullptr},       {"凭证号", nullptr, nullptr},   {"收购性质", "性质", nullptr},
    {"原粮品名", "品名", nullptr},    {"原粮类型", nullptr, nullptr}, {"来源地", nullptr, nullptr},
    {"车牌号", nullptr, nullptr},     {"毛重", nullptr, kWeight},     {"皮重", nullptr, kWeight},
    {"净重", nullptr, kWeight},       {"司机姓名", nullptr, nullptr}, {"司机身份证", nullptr, nullptr},
    {"司机驾驶证", nullptr, nullptr}, {"司机电话", nullptr, nullptr}};

// A voucher kind: its list view (the statement text as it stands), its table and its grid.
struct UploadKind {
    // Must equal the combo's item text: actFindExecute finds the kind by it.
    const char* text;
    const char* listStatement;
    const char* listView;
    const char* table;
};

// The order must stay that of gridRK, gridCK, gridWG: actFindExecute shows grids[i] for kKinds[i].
const UploadKind kKinds[] = {
    {"入库记录", "select * from v_foodin_rkjs3", "v_foodin_rkjs3", "foodin"},
    {"出库记录", "select * from v_foodout_rkjs1", "v_foodout_rkjs1", "foodout"},
    {"外购记录", "select * from v_foodotherin_rkjs1 ", "v_foodotherin_rkjs1", "foodotherin"},
};

QTableView* uploadGrid(QWidget* parent, const char* name, zv::data::Dataset& rows,
                       const std::vector<GridColumnSpec>& columns) {
    // Read-only, its rows coming through its own ReportGridModel over the dataset passed in.
    auto* grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    zv::forms::attachGrid(grid, new hestova::reports::ReportGridModel(rows, columns, nullptr));
    return grid;
}

// The button shows only the action's caption; the action is returned so its triggered signal can
// be connected.
QAction* buttonAction(QWidget* parent, const char* name, const QString& caption, QHBoxLayout* row) {
    auto* action = new QAction(caption, parent);
    action->setObjectName(name);
    auto* button = new QToolButton(parent);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    row->addWidget(button);
    return action;
}

} // namespace

TfmUpload::TfmUpload(QWidget* owner)
    : QDialog(owner), edtTbl(new QComboBox(this)), edtServer(new QLineEdit(this)),
      lbl_stat(new QLabel("查询结果：入库共有xx条，完成皮重xx条，其中xx条已经上传，xx条尚未上传", this)),
      Memo1(new QPlainTextEdit(this)), qrLocal_(DM->ado), qrRemote_(DM->adoRemoteServer) {
    setObjectName("TfmUpload");
    setWindowTitle("数据上传");
    edtTbl->setObjectName("edtTbl");
    // Editable, so text matching no kind can be typed; actFindExecute then returns without change.
    edtTbl->setEditable(true);
    for (const UploadKind& kind : kKinds)
        edtTbl->addItem(kind.text);
    edtTbl->setCurrentText("入库记录");
    edtServer->setObjectName("edtServer");
    lbl_stat->setObjectName("lbl_stat");
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setMaximumHeight(120);
    gridRK = uploadGrid(this, "gridRK", qrLocal_, kInboundColumns);
    gridCK = uploadGrid(this, "gridCK", qrLocal_, kOutboundColumns);
    gridWG = uploadGrid(this, "gridWG", qrLocal_, kExternalColumns);
    // The default kind 入库记录 goes with gridRK, the one grid left visible.
    gridCK->hide();
    gridWG->hide();

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("上传服务器地址：", this));
    top->addWidget(edtServer);
    top->addWidget(edtTbl);
    actFind = buttonAction(this, "actFind", "查找未上传", top);
    actUpload = buttonAction(this, "actUpload", "上传数据", top);
    top->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lbl_stat);
    for (QTableView* grid : {gridRK, gridCK, gridWG})
        layout->addWidget(grid, 1);
    layout->addWidget(Memo1);
    resize(900, 600);

    connect(actFind, &QAction::triggered, this, &TfmUpload::actFindExecute);
    connect(actUpload, &QAction::triggered, this, &TfmUpload::actUploadExecute);
}

void TfmUpload::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Called on every show, not only the first, so the address is reread each time.
    actFormShowExecute();
}

void TfmUpload::actFormShowExecute() {
    zv::forms::guardWindowShow(
        *this, [this] { edtServer->setText(hestova::readSystemParameter(hestova::kUploadServer)); });
}

void TfmUpload::actFindExecute() {
    zv::forms::guard(this, [this] {
        const UploadKind* kind = nullptr;
        // The texts are distinct, so at most one kind matches.
        for (const UploadKind& candidate : kKinds)
            if (edtTbl->currentText() == candidate.text)
                kind = &candidate;
        if (!kind)
            return;
        QTableView* const grids[] = {gridRK, gridCK, gridWG};
        for (std::size_t i = 0; i < std::size(kKinds); ++i)
            grids[i]->setVisible(&kKinds[i] == kind);
        // Closed first so the new statement replaces the previous kind's rows.
        qrLocal_.close();
        qrLocal_.open(kind->listStatement);

        const QString view = kind->listView;
        const QString table = kind->table;
        // Four separate counts, each returned as text straight into the label: the view's rows,
        // the table's rows, those marked 已上传, and the rest.
        const QString listed = fmWait->QueryValue("select count(*) from " + view);
        const QString all = fmWait->QueryValue("select count(*) from " + table);
        const QString uploaded = fmWait->QueryValue("select count(*) from " + table + " where f1='已上传'");
        // "or f1 is null" is needed because f1<>'已上传' is not true for NULL in SQL, so unmarked
        // rows would go uncounted.
        const QString pending =
            fmWait->QueryValue("select count(*) from " + table + "  where f1<>'已上传' or f1 is null");
        lbl_stat->setText("查询结果：入库共有 " + listed + " 条，完成皮重 " + all + " 条，其中 " + uploaded +
                          " 条已经上传，" + pending + " 条尚未上传.");
        fmWait->TidyGridColumns(gridRK);
    });
}

void TfmUpload::actUploadExecute() {
    zv::forms::guard(this, [this] {
        const std::optional<hestova::SysTable> entry = hestova::findSysTable("v_foodin_add");
        // value_or makes a missing systbl entry look like one without keys, so both stop at the
        // message.
        const hestova::SysTable row = entry.value_or(hestova::SysTable{});
        if (row.keys.isEmpty()) {
            zv::forms::showMessage(this, row.caption + "没有发现关键字段。");
            return;
        }
        // Uploads v_foodin_add whatever kind the combo shows.
        fmWait->UploadTable(row.caption, "v_foodin_add", row.keys, row.generated, Memo1, qrLocal_, qrRemote_);
    });
}
