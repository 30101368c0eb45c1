/*
 * Dialog that shows one role's module rights as a three-level tree: group (模块父名), control (控制名)
 * and module (模块中文名). Each node holds a state in kStateRole (0 none, 1 partial, 2 full), and each
 * module also holds the state last stored, in kSavedRole. A press on a node's picture toggles it,
 * pushes the new state down its subtree and recomputes its ancestors. Saving writes only the
 * modules whose state differs from the stored one, in one retried transaction, and then takes the
 * new states as stored.
 */
#include "TfmAuth_Actor_Mod_Con.h"

#include "GridHelpers.h"
#include "HelpActions.h"
#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "forms/dialogs.h"
#include "odbc/transaction_retry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <array>

using hestova::qv;

namespace {

// Both values live in column 0 of each item; modules sit at depth 2.
constexpr int kStateRole = Qt::UserRole;
constexpr int kSavedRole = Qt::UserRole + 1;
constexpr int kLeafLevel = 2;

// A 16×16 picture: an empty box for 0, a grey square inside it for 1, a tick for 2.
QPixmap statePicture(int state) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(1, 1, 13, 13);
    if (state == 1)
        painter.fillRect(4, 4, 8, 8, Qt::darkGray);
    if (state == 2) {
        painter.setPen(QPen(Qt::black, 2));
        painter.drawPolyline(QPolygon({QPoint(4, 8), QPoint(7, 11), QPoint(12, 4)}));
    }
    return pixmap;
}

// The node's picture shows its state (the selected picture is the same).
const QIcon& stateIcon(int state) {
    // Built once; at() throws for a state outside 0 to 2.
    static const std::array<QIcon, 3> icons = {QIcon(statePicture(0)), QIcon(statePicture(1)),
                                               QIcon(statePicture(2))};
    return icons.at(state);
}

void setState(QTreeWidgetItem* node, int state) {
    node->setData(0, kStateRole, state);
    node->setIcon(0, stateIcon(state));
}

// Every node starts as none and saved as none; BuildTree marks granted modules afterwards.
QTreeWidgetItem* addNode(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& text) {
    auto* node = parent ? new QTreeWidgetItem(parent, {text}) : new QTreeWidgetItem(tree, {text});
    setState(node, 0);
    node->setData(0, kSavedRole, 0);
    return node;
}

// Counts ancestors: a group is 0, a control 1 and a module 2.
int level(const QTreeWidgetItem* node) {
    int depth = 0;
    for (const QTreeWidgetItem* p = node->parent(); p; p = p->parent())
        ++depth;
    return depth;
}

// A parent is none when every child is none, full when every child is full, partial otherwise.
int combinedState(int sum, int children) {
    // With every child at 2 the sum is twice the count. For three children at 2, 2 and 0 the sum
    // is 4, neither 0 nor 6, so the parent is partial (1).
    return sum == 0 ? 0 : sum == 2 * children ? 2 : 1;
}

// Derives the states of the groups and controls beneath a node from its modules.
int derivedState(QTreeWidgetItem* node) {
    // Childless nodes keep their own state; every other node is recomputed from its children,
    // bottom-up.
    if (node->childCount() == 0)
        return TfmAuth_Actor_Mod_Con::state(node);
    int sum = 0;
    for (int i = 0; i < node->childCount(); ++i)
        sum += derivedState(node->child(i));
    const int state = combinedState(sum, node->childCount());
    setState(node, state);
    return state;
}

// Only modules are collected, though the walk still descends through every node.
void collectLeaves(QTreeWidgetItem* node, QList<QTreeWidgetItem*>& leaves) {
    if (level(node) == kLeafLevel)
        leaves << node;
    for (int i = 0; i < node->childCount(); ++i)
        collectLeaves(node->child(i), leaves);
}

} // namespace

TfmAuth_Actor_Mod_Con::TfmAuth_Actor_Mod_Con(QWidget* owner)
    : QDialog(owner), qrActor(DM->ado), qrActorMod(DM->ado) {
    setObjectName("fmAuth_Actor_Mod_Con");
    setWindowTitle("角色->模块 分配管理");
    hestova::addHelpActions(this, "auth");
    qrActor.setSql("select * from 角色表 where 是否激活='1'");
    DBGrid2 = hestova::makeGrid(this, "DBGrid2", qrActor, {{"角色名", ""}, {"角色描述", ""}});
    connect(DBGrid2, &QTableView::doubleClicked, this, &TfmAuth_Actor_Mod_Con::DBGrid2DblClick);
    tree = new QTreeWidget(this);
    tree->setObjectName("tree");
    tree->setHeaderHidden(true);
    // The filter on the viewport sees mouse presses on the tree's nodes.
    tree->viewport()->installEventFilter(this);
    btnSave = new QPushButton("保存", this);
    btnSave->setObjectName("btnSave");
    btnExit = new QPushButton("关闭", this);
    btnExit->setObjectName("btnExit");
    connect(btnSave, &QPushButton::clicked, this, &TfmAuth_Actor_Mod_Con::btnSaveClick);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::close);

    auto* lists = new QHBoxLayout;
    auto* roles = new QVBoxLayout;
    roles->addWidget(new QLabel("角色（双击显示权限）", this));
    roles->addWidget(DBGrid2);
    lists->addLayout(roles, 1);
    lists->addWidget(tree, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnExit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(buttons);
    resize(760, 520);
}

TfmAuth_Actor_Mod_Con::~TfmAuth_Actor_Mod_Con() = default;

void TfmAuth_Actor_Mod_Con::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    zv::forms::guardWindowShow(*this, [this] { FormShow(); });
}

void TfmAuth_Actor_Mod_Con::checkRight() {
    // Saving needs at least level 2 on module Sys_User_Mod_Con.
    btnSave->setEnabled(fmMain->GetModuleRight("Sys_User_Mod_Con") >= 2);
}

void TfmAuth_Actor_Mod_Con::FormShow() {
    qrActor.close();
    // Reopening the query each time the dialog is shown picks up roles added or activated since.
    qrActor.open();
    checkRight();
}

void TfmAuth_Actor_Mod_Con::FormDblClick() {
    // A double-click on the dialog rechecks the right, so a changed right counts without
    // reopening.
    zv::forms::guard(this, [this] { checkRight(); });
}

void TfmAuth_Actor_Mod_Con::mouseDoubleClickEvent(QMouseEvent* event) {
    QDialog::mouseDoubleClickEvent(event);
    FormDblClick();
}

void TfmAuth_Actor_Mod_Con::DBGrid2DblClick() {
    zv::forms::guard(this, [this] {
        // With no current role (recNo below 0) the tree is left as it is.
        if (qrActor.recNo() >= 0)
            BuildTree(hestova::currentText(qrActor, "角色名"));
    });
}

int TfmAuth_Actor_Mod_Con::state(const QTreeWidgetItem* node) {
    return node->data(0, kStateRole).toInt();
}

int TfmAuth_Actor_Mod_Con::savedState(const QTreeWidgetItem* node) {
    return node->data(0, kSavedRole).toInt();
}

void TfmAuth_Actor_Mod_Con::BuildTree(const QString& role) {
    // Kept for the WHERE clause of the save, which must match the role the tree shows.
    role_ = role;
    // The ordering keeps the rows of one group and of one control next to each other, which the
    // loop relies on to start a new node only when the text changes.
    qrActorMod.open("select * from v_actor_mod where 角色名=? order by 模块父名,控制名,模块中文名",
                    {qv(role)});
    tree->clear();
    fmWait->showProgress("正在生成树，请稍候...", 0);
    QTreeWidgetItem* group = nullptr;
    QTreeWidgetItem* control = nullptr;
    QString groupText, controlText;
    for (qrActorMod.first(); !qrActorMod.eof(); qrActorMod.next()) {
        const QString rowGroup = hestova::currentText(qrActorMod, "模块父名");
        const QString rowControl = hestova::currentText(qrActorMod, "控制名");
        // A new group always starts a new control, even when the control's name repeats the one
        // before.
        if (!group || rowGroup != groupText) {
            group = addNode(tree, nullptr, rowGroup);
            control = addNode(tree, group, rowControl);
        } else if (rowControl != controlText) {
            control = addNode(tree, group, rowControl);
        }
        groupText = rowGroup;
        controlText = rowControl;
        QTreeWidgetItem* leaf = addNode(tree, control, hestova::currentText(qrActorMod, "模块中文名"));
        // ToggleNode turns a granted module from 0 to 2 and updates its parents; marking it saved
        // as 2 keeps it out of the changed modules.
        if (hestova::currentText(qrActorMod, "权限") == "1") {
            tree->setCurrentItem(leaf);
            ToggleNode(leaf);
            leaf->setData(0, kSavedRole, 2);
        }
        // The bar advances one step per row and wraps: after 98 the next value is 0, not 99.
        const int position = fmWait->pgb->value() + 1;
        fmWait->setProgress(position > 98 ? 0 : position);
    }
    // Every group and control shows all of its modules, not only those read before its last grant.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        derivedState(tree->topLevelItem(i));
    tree->expandAll();
    fmWait->hideProgress();
    fmWait->setWindowTitle("Wait...");
    fmWait->setProgress(0);
}

void TfmAuth_Actor_Mod_Con::ToggleNode(QTreeWidgetItem* node) {
    // Both none and partial turn full, so a press on a partial node grants everything beneath it.
    const int current = state(node);
    int next;
    if (current == 0 || current == 1)
        next = 2;
    else if (current == 2)
        next = 0;
    else
        return;
    // Parents are computed from their children, so the subtree must be set first.
    SetSubtree(node, next);
    UpdateParents(node);
}

void TfmAuth_Actor_Mod_Con::SetSubtree(QTreeWidgetItem* node, int newState) {
    setState(node, newState);
    for (int i = 0; i < node->childCount(); ++i)
        SetSubtree(node->child(i), newState);
}

void TfmAuth_Actor_Mod_Con::UpdateParents(QTreeWidgetItem* node) {
    // The walk starts at the nearest parent, so each parent sums direct children that are already
    // up to date.
    for (QTreeWidgetItem* parent = node->parent(); parent; parent = parent->parent()) {
        int sum = 0;
        for (int i = 0; i < parent->childCount(); ++i)
            sum += state(parent->child(i));
        setState(parent, combinedState(sum, parent->childCount()));
    }
}

bool TfmAuth_Actor_Mod_Con::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tree->viewport() && event->type() == QEvent::MouseButtonPress)
        treeMouseDown(static_cast<QMouseEvent*>(event)->position().toPoint());
    return QDialog::eventFilter(watched, event);
}

void TfmAuth_Actor_Mod_Con::treeMouseDown(const QPoint& position) {
    QTreeWidgetItem* node = tree->itemAt(position);
    if (!node)
        return;
    // Only a press on the node's picture toggles it.
    const QRect row = tree->visualItemRect(node);
    // The hit area is the icon's width plus 4 pixels, or 20 when the tree has no valid icon size,
    // across the full row height.
    const QRect icon(row.left(), row.top(), tree->iconSize().isValid() ? tree->iconSize().width() + 4 : 20,
                     row.height());
    if (!icon.contains(position))
        return;
    ToggleNode(node);
    tree->viewport()->update();
}

void TfmAuth_Actor_Mod_Con::btnSaveClick() {
    zv::forms::guard(this, [this] {
        fmWait->LoadBranch();
        QList<QTreeWidgetItem*> changed;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            collectLeaves(tree->topLevelItem(i), changed);
        // A module toggled and toggled back equals its saved state and is not written.
        changed.removeIf([](QTreeWidgetItem* leaf) { return state(leaf) == savedState(leaf); });
        if (!changed.isEmpty()) {
            // All changed leaves or none: a failure leaves the stored rights as they were.
            zv::odbc::withTransactionRetry(DM->ado, [&](int) {
                // A module's row is identified by its own text, its control, its group and the
                // role.
                for (QTreeWidgetItem* leaf : changed)
                    fmWait->ExecSQL(
                        "update v_actor_mod set 权限=? where 模块中文名=? and 控制名=? and 模块父名=? "
                        "and 角色名=?",
                        {qv(state(leaf) == 2 ? "1" : "0"), qv(leaf->text(0)), qv(leaf->parent()->text(0)),
                         qv(leaf->parent()->parent()->text(0)), qv(role_)});
            });
            // Reached only after the transaction succeeds; if it fails, the saved states stay old
            // and the next save writes the same modules again.
            for (QTreeWidgetItem* leaf : changed)
                leaf->setData(0, kSavedRole, state(leaf));
        }
        // The message is shown also when nothing had changed.
        zv::forms::showMessage(this, "当前设置已经保存！");
    });
}
