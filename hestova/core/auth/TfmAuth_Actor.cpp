#include "TfmAuth_Actor.h"

#include "TfmWait.h"

#include <QGroupBox>

TfmAuth_Actor::TfmAuth_Actor(QWidget* owner) : AuthEditorWindow(owner, "fmAuth_Actor", "角色", "Sys_Actor") {
    setTable("select * from 角色表", "角色表", "编号", {});
    addField("edtActorName", "角色名", "角色名");
    addField("edtActorDesc", "角色描述", "角色描述");
    addField("edtMemo", "备注", "备注");
    addActiveBox();
}

void TfmAuth_Actor::dsStateChange() {
    if (fmWait->IniReadString("登录", "角色编辑", "0") != "0")
        applyStandardStates();
    else
        panEdit->setEnabled(false);
}
