/*
 * Role editor on 角色表, keyed by 编号 and identified by 角色名, with the name, description and remark
 * fields and the active box, whose writing back is left to the base beforePost.
 */
#include "TfmAuth_Actor.h"

#include "TextForms.h"
#include "TfmWait.h"
#include "forms/dialogs.h"

#include <QGroupBox>

TfmAuth_Actor::TfmAuth_Actor(QWidget* owner) : AuthEditorWindow(owner, "fmAuth_Actor", "角色", "Sys_Actor") {
    setTable("select * from 角色表", "角色表", "编号", {});
    setIdentity({"角色名"});
    addField("edtActorName", "角色名", "角色名");
    addField("edtActorDesc", "角色描述", "角色描述");
    addField("edtMemo", "备注", "备注");
    addActiveBox();
}

void TfmAuth_Actor::dsStateChange() {
    // A missing key reads as "0", so the edit panel stays disabled unless the setting is present
    // and other than "0".
    if (fmWait->IniReadString("登录", "角色编辑", "0") != "0")
        applyStandardStates();
    else
        panEdit->setEnabled(false);
}

bool TfmAuth_Actor::beforePost() {
    // Only edits of a stored row are checked; an appended role skips the name check here.
    if (dataset().state() == zv::data::DatasetState::Edit) {
        const QString name = QString::fromStdString(dataset().fieldByName("角色名").asText());
        const QString stored = fmWait->QueryValue("select 角色名 from 角色表 where 编号=?",
                                                  {dataset().fieldByName("编号").value()});
        // The comparison ignores letter case, so changing "Admin" to "admin" is no rename and
        // skips the usage count.
        const bool renamed = name.compare(stored, Qt::CaseInsensitive) != 0;
        // A count above zero in the role table, the role rights view or the user role table
        // refuses the new name.
        if (renamed && fmWait->QueryValue("select count(*) from (select 角色名 from 角色表 where 角色名=? "
                                          "union all select 角色名 from v_actor_mod where 角色名=? "
                                          "union all select 角色名 from 用户角色表 where 角色名=?) used",
                                          {hestova::qv(name), hestova::qv(name), hestova::qv(name)})
                               .toInt() > 0) {
            zv::forms::showMessage(this, "角色名“" + name + "”已被使用，不能改用此名称！");
            return false;
        }
    }
    // The base class then writes the active box into 是否激活.
    return AuthEditorWindow::beforePost();
}
