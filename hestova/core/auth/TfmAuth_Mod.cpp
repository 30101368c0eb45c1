/*
 * Sets up the shared editor window over 模块表 under the Sys_Mod right, with one line edit per
 * column, 模块名 as identity and an active box.
 */
#include "TfmAuth_Mod.h"

TfmAuth_Mod::TfmAuth_Mod(QWidget* owner) : AuthEditorWindow(owner, "fmAuth_Mod", "功能模块", "Sys_Mod") {
    setTable("select * from 模块表", "模块表", "编号", {});
    setIdentity({"模块名"});
    addField("edtModName", "模块名", "模块名");
    addField("edtOrder", "排序", "排序");
    addField("edtBar", "模块描述", "模块描述");
    addField("edtParent", "模块父名", "模块父名");
    addField("edtCaption", "模块中文名", "模块中文名");
    addField("edtMemo", "备注", "备注");
    addActiveBox();
}
