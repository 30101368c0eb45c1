#pragma once

#include "data/dataset.h"

#include <QDialog>
#include <QString>

class QPushButton;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

// The rights of a role as a three-level tree: group (模块父名) -> control (控制名) -> module
// (模块中文名). A node's state is 0 none, 1 partial or 2 full, shown as its icon; a press on the icon
// toggles it. Saving writes the leaves whose state differs from the stored one, all or none.
class TfmAuth_Actor_Mod_Con : public QDialog {
    Q_OBJECT

public:
    explicit TfmAuth_Actor_Mod_Con(QWidget* owner = nullptr);
    ~TfmAuth_Actor_Mod_Con() override;

    zv::data::Dataset qrActor;
    zv::data::Dataset qrActorMod;
    QTableView* DBGrid2;
    QTreeWidget* tree;
    QPushButton* btnSave;
    QPushButton* btnExit;

    QString currentRole() const { return role_; }
    static int state(const QTreeWidgetItem* node);
    static int savedState(const QTreeWidgetItem* node);

    // Builds the tree of a role from v_actor_mod.
    void BuildTree(const QString& role);
    static void ToggleNode(QTreeWidgetItem* node);
    static void SetSubtree(QTreeWidgetItem* node, int state);
    static void UpdateParents(QTreeWidgetItem* node);

public slots:
    void FormShow();
    void FormDblClick();
    void DBGrid2DblClick();
    void btnSaveClick();

protected:
    void showEvent(QShowEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void treeMouseDown(const QPoint& position);
    void checkRight();

    QString role_;
};
