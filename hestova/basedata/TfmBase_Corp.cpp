/*
 * Edits the single company row with the grid, 添加 and 删除 hidden; the logged-in branch name fills
 * 公司名, and a saved name goes to the ini.
 */
#include "TfmBase_Corp.h"

#include "EditorSpecs.h"
#include "TfmMain.h"
#include "TfmWait.h"

#include <QPushButton>
#include <QTableView>

TfmBase_Corp::TfmBase_Corp(QWidget* owner) : PatternEditorWindow(owner, hestova::basedata::specs::Base_Corp) {
    DBGrid1->hide();
    btnAdd->hide();
    btnDel->hide();
}

void TfmBase_Corp::afterEdit() {
    // Runs once 修改 has started, so the row being edited takes the current branch before the user
    // changes anything.
    dataset().fieldByName("公司名").setText(fmMain->Branch.toStdString());
}

// Only a stored name renames the branch.
void TfmBase_Corp::afterSave() {
    fmWait->IniWriteString("登录", "分厂", QString::fromStdString(dataset().fieldByName("公司名").asText()));
}
