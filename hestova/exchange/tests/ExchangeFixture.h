#pragma once

#include "HestovaEnvironment.h"
#include "TableListWindow.h"
#include "forms/testing/scripted_dialogs.h"

#include <QCheckBox>
#include <QListWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A depot database with the two moisture prices 7 (玉米 议价 14: 2000) and 8 (小麦 保护价 30: 1500),
// an administrator logged in, and a folder for workbooks.
class ExchangeTest : public ::testing::Test {
protected:
    ExchangeTest() {
        env.addUser("admin", "管理员甲", "adminpw", {"101"});
        EXPECT_TRUE(env.login("admin", "adminpw"));
        env.admin.exec("insert into wetprice(编号,原粮品名,收购性质,水分,价格) values"
                       "(7,'玉米','议价',14,2000),(8,'小麦','保护价',30,1500)");
    }

    std::string value(const std::string& sql, const zv::odbc::Params& params = {}) {
        return env.admin.queryText(sql, params);
    }
    // The moisture prices as "品名/性质/水分/价格" in name order, joined by "|".
    std::string prices() {
        return value(
            "select group_concat(concat_ws('/',原粮品名,收购性质,cast(水分 as signed),cast(价格 as signed))"
            " order by 原粮品名,收购性质,水分 separator '|') from wetprice");
    }
    QString file(const QString& name) const { return folder.filePath(name); }

    // Checks the entries of a table list by their display names.
    static void check(hestova::exchange::TableListWindow& w, const QStringList& captions) {
        for (int i = 0; i < w.clb->count(); ++i)
            w.clb->item(i)->setCheckState(captions.contains(w.clb->item(i)->text()) ? Qt::Checked
                                                                                    : Qt::Unchecked);
    }

    hestova::testing::HestovaEnvironment env;
    zv::forms::testing::ScriptedDialogs dialogs;
    QTemporaryDir folder;
};
