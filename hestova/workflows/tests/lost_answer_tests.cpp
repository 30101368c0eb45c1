// The saves that add rows (the entry windows, a request, the return to stock, a base-data editor) with
// the connection dropped at each command of the save, before the server gets it or after it answered,
// with the server reachable again at once or only later (another terminal saving meanwhile): after the
// user presses again, as long as the window still offers the save, every row is stored exactly once, and
// a save that may be stored is never offered again with "retry" alone. A lost save is found out only once
// its session has ended, by what only it wrote, also after its window closed or the program ended.
#include "CheckedSave.h"
#include "HestovaEnvironment.h"
#include "PatternEditors.h"
#include "PriceEditors.h"
#include "RestoreLocks.h"
#include "TfmAuth_User.h"
#include "TfmLuRu.h"
#include "TfmMain.h"
#include "TfmOther_LuRu.h"
#include "TfmOut_LuRu.h"
#include "TfmOut_PZ2.h"
#include "TfmPZ2.h"
#include "UnresolvedSaves.h"
#include "forms/error_text.h"
#include "forms/testing/dialogs_in_front.h"
#include "forms/testing/scripted_dialogs.h"
#include "forms/testing/test_application.h"
#include "odbc/data_source.h"
#include "odbc/testing/dropping_proxy.h"
#include "odbc/transaction_retry.h"
#include "testing/wait_scale.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSysInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <optional>
#include <thread>

namespace {

using hestova::workflows::TfmEntryWindow;

using zv::odbc::testing::DroppingProxy;
using Drop = DroppingProxy::Drop;
using zv::forms::testing::DialogsInFront;
using zv::forms::testing::RecordingDialogs;

// A voucher kind's entry window and what a complete entry types beside the plate.
struct Kind {
    const char* name;
    const char* table;
    std::function<std::unique_ptr<TfmEntryWindow>(QWidget*, int)> open;
    std::vector<std::pair<const char*, const char*>> typed;
};

void PrintTo(const Kind& kind, std::ostream* out) {
    *out << kind.name;
}

template <typename Window>
std::unique_ptr<TfmEntryWindow> make(QWidget* owner, int rightLevel) {
    return std::make_unique<Window>(owner, rightLevel);
}

const Kind kKinds[] = {
    {"Inbound", "foodin", make<hestova::workflows::TfmLuRu>, {{"edtXM", "张三"}}},
    {"Outbound", "foodout", make<hestova::workflows::TfmOut_LuRu>, {{"edtXM", "王师傅"}}},
    {"External",
     "foodotherin",
     make<hestova::workflows::TfmOther_LuRu>,
     {{"edtYLLX", "玉米原粮"}, {"edtLYD", "河东"}}},
};

// One press of a save in a window made for it: `offered` while the window offers the save again,
// `stored` counts the rows it is to add, `meanwhile` is another terminal saving while the server is
// out of this program's reach.
struct Save {
    std::function<void()> press;
    std::function<bool()> offered;
    std::function<int()> stored;
    std::function<void()> meanwhile = [] {
    };
    // What the window shows, to be kept as it was by a press that is offered again.
    std::function<QString()> shown = [] {
        return QString();
    };
};

// A program of this computer that has ended (its id above the highest process id).
QString endedProgram() {
    return hestova::UnresolvedSaves::thisProgram().section('/', 0, -3) + "/4194305/1";
}

class LostAnswer : public ::testing::Test {
protected:
    LostAnswer() {
        env.addUser("li", "李四", "pw", {"301:录入员"});
        env.admin.exec("update 角色权限表 set 权限='1' where 角色名='301' and 控制编码 in ('read','edit')");
        env.addCornBaseData();
        for (const int code : {10011, 20011, 30011, 1004})
            env.admin.exec("update sysvexo set content='0' where code=?", {code});
        env.writeIni("录入", "水分", "16.5");
        for (const char* section : {"录入", "出库", "外购"})
            env.writeIni(section, "车马标志", "大货车");
        for (const char* section : {"出库", "外购"})
            env.writeIni(section, "收购性质", "议价");
        // The program reaches the server through the proxy.
        env.writeIni("登录", "server", "127.0.0.1");
        zv::odbc::writeUserDataSource("food", {{"PORT", std::to_string(proxy.port())}});
        EXPECT_TRUE(env.login("li", "pw"));
        env.main->Branch = "一分厂";
        env.main->TerminalMac = "00:1A:2B:3C:4D:5E";
        env.main->LoadPriceMode();
    }

    int count(const std::string& sql, const zv::odbc::Params& params) {
        return std::stoi(env.admin.queryText(sql, params));
    }

    // `into` gets what the file of unresolved saves holds as the next COMMIT passes the proxy, which
    // then drops the connection.
    void readFileAtCommit(const QString& path, QByteArray& into) {
        proxy.armAt("commit", Drop::After, [path, &into] {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                into = file.readAll();
        });
    }

    static void type(TfmEntryWindow& window, const char* control, const QString& text) {
        QLineEdit* line = window.list(control) ? window.list(control)->lineEdit() : window.edit(control);
        line->setText(text);
        emit line->textEdited(text);
    }
    // An entry window of the kind, shown, with a complete entry for the truck typed.
    std::shared_ptr<TfmEntryWindow> typedEntry(const Kind& kind, const std::string& plate) {
        std::shared_ptr<TfmEntryWindow> window = kind.open(env.main.get(), 2);
        window->show();
        for (const auto& [control, text] : kind.typed)
            type(*window, control, text);
        type(*window, "edtCPHM", QString::fromStdString(plate));
        return window;
    }
    // Every field of the window as it shows it.
    static QString shownFields(TfmEntryWindow& window) {
        QStringList texts;
        for (const auto& field : window.profile().fields)
            texts << QString(field.control) + "=" + window.text(field.control);
        return texts.join(" ");
    }
    int trucks(const Kind& kind, const std::string& plate) {
        return count(std::string("select count(*) from ") + kind.table + " where 车牌号=?", {plate});
    }
    // Presses with the COMMIT's connection dropped `when` and the server out of reach after it.
    template <class Press>
    void pressWithAnswerLost(Drop when, Press press) {
        proxy.armAt("commit", when);
        proxy.shut();
        RecordingDialogs dialogs;
        press();
    }

    // Runs the saves that `prepare` makes (given a new number each time) with the connection dropped at
    // command 1, 2, ... of each, until one passes every command.
    void dropAtEveryCommand(const std::function<Save(int)>& prepare,
                            std::initializer_list<Drop> drops = {Drop::After, Drop::Before}) {
        int number = 0;
        int commands = 0;
        for (const Drop when : drops)
            for (const bool serverStaysDown : {false, true})
                for (int command = 1;; ++command) {
                    SCOPED_TRACE(std::to_string(++number) + " drop " +
                                 std::to_string(static_cast<int>(when)) + " at command " +
                                 std::to_string(command) + (serverStaysDown ? ", server stays down" : ""));
                    const Save save = prepare(number);
                    const QString shown = save.shown();
                    RecordingDialogs dialogs;
                    proxy.arm(command, when);
                    if (serverStaysDown)
                        proxy.shut();
                    save.press();
                    proxy.disarm();
                    proxy.open();
                    const std::vector<QString> told = std::exchange(dialogs.texts, {});
                    if (!proxy.fired()) {
                        EXPECT_FALSE(save.offered());
                        EXPECT_EQ(save.stored(), 1);
                        commands = command - 1;
                        break;
                    }
                    if (!save.offered()) {
                        EXPECT_EQ(save.stored(), 1) << "done as saved";
                        continue;
                    }
                    // Offered again: the user was told why, and finds what he typed and the window looked up.
                    ASSERT_FALSE(told.empty());
                    EXPECT_EQ(save.shown().toStdString(), shown.toStdString());
                    if (save.stored() == 1) {
                        EXPECT_NE(told.back().toStdString(), zv::forms::lostConnectionText().toStdString())
                            << "it may be stored";
                    }
                    if (serverStaysDown)
                        save.meanwhile();
                    save.press();
                    EXPECT_FALSE(save.offered());
                    EXPECT_EQ(save.stored(), 1);
                    for (const QString& text : dialogs.texts)
                        EXPECT_FALSE(text.contains("连接") || text.startsWith("请输入"))
                            << text.toStdString();
                    if (HasFailure())
                        return;
                }
        EXPECT_GT(commands, 5) << "the saves pass through the proxy";
    }

    void everyTruckIsStoredOnce(const Kind& kind, std::initializer_list<Drop> drops);

    // The one save of `kind` left unresolved by the program, by what it keeps of it.
    static hestova::UnresolvedSave unresolved(const QString& kind) {
        const auto saves =
            hestova::UnresolvedSaves(hestova::UnresolvedSaves::ofProgram().filePath()).of(kind);
        return saves.size() == 1 ? saves.front() : hestova::UnresolvedSave{};
    }

    zv::forms::testing::ScriptedDialogs unexpectedBoxes; // below the boxes a test answers: any other fails
    hestova::testing::HestovaEnvironment env;
    DroppingProxy proxy{env.database.server().port};
};

class EntryKinds : public LostAnswer, public ::testing::WithParamInterface<Kind> {};

// The lost save was rolled back with a server crash (its commit never reached the server) and its key was
// handed out again: another terminal's truck took it. That row is not taken for the lost save: it is not
// stored, and the next press stores it once, without a word of "stored with other content".
TEST_F(LostAnswer, AKeyHandedOutAgainIsNotTakenForTheLostSave) {
    const Kind& kind = kKinds[0];
    auto window = typedEntry(kind, "鲁R1");
    pressWithAnswerLost(Drop::Before, [&] { window->bbnOK->click(); });
    const QString key = unresolved("录入/foodin").values.value("流水号");
    ASSERT_FALSE(key.isEmpty());
    env.admin.exec(
        "insert into foodin(流水号,分厂,凭证号,车牌号,姓名,原粮品名,收购性质,录入员,凭证录入时间,MAC,"
        "流程号) values (?,'一分厂',?,'鲁B9','张三','玉米','议价','王五',now(),'00:AA:BB:CC:DD:EE',1)",
        {key.toStdString(), window->shownVoucherNumber()});
    proxy.open();
    RecordingDialogs dialogs;
    window->bbnOK->click();
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(trucks(kind, "鲁R1"), 1);
    EXPECT_EQ(trucks(kind, "鲁B9"), 1);
    for (const QString& text : dialogs.texts)
        EXPECT_FALSE(text.contains("已经按第一次输入的内容保存")) << text.toStdString();
}

// The lost save was stored and, before it was found out, an approved quality change altered a typed
// value: it is still this save's row (found by what identifies the save, not by the typed values), so
// the next press stores nothing.
TEST_F(LostAnswer, ASaveChangedSinceByAnApprovedRequestIsStillFound) {
    const Kind& kind = kKinds[0];
    auto window = typedEntry(kind, "鲁R2");
    pressWithAnswerLost(Drop::After, [&] { window->bbnOK->click(); });
    ASSERT_EQ(trucks(kind, "鲁R2"), 1);
    env.admin.exec(std::string("update ") + kind.table + " set 车牌号='鲁R3' where 车牌号='鲁R2'");
    proxy.open();
    RecordingDialogs dialogs;
    window->bbnOK->click();
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(trucks(kind, "鲁R2"), 0);
    EXPECT_EQ(trucks(kind, "鲁R3"), 1);
}

// A window whose opening met a dropped connection, at any of its commands, leaves the next window of
// the terminal its defaults.
TEST_F(LostAnswer, AWindowOpenedAfterADropAtOpeningHasItsDefaults) {
    for (int command = 1; command <= 12; ++command) {
        SCOPED_TRACE(command);
        {
            proxy.arm(command, Drop::Before);
            RecordingDialogs dialogs;
            std::shared_ptr<TfmEntryWindow> broken = kKinds[0].open(env.main.get(), 2);
            broken->show();
            broken->bbnCancel->click();
            proxy.disarm();
        }
        RecordingDialogs dialogs;
        std::shared_ptr<TfmEntryWindow> next = kKinds[0].open(env.main.get(), 2);
        next->show();
        EXPECT_EQ(next->list("edtYLPM")->currentText().toStdString(), "玉米");
        EXPECT_TRUE(dialogs.texts.empty()) << dialogs.texts.front().toStdString();
        next->bbnCancel->click();
        if (HasFailure())
            return;
    }
}

// A window opened while the server cannot be reached would show empty lists and offer a save that can
// only fail: it says so each time, also twice in one outage, and closes. Back, the server serves the
// next opening, and the truck is stored once.
TEST_P(EntryKinds, AWindowOpenedWhileTheServerIsDownSaysSoAndCloses) {
    const Kind& kind = GetParam();
    proxy.arm(1, Drop::Before);
    proxy.shut();
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        RecordingDialogs dialogs;
        std::shared_ptr<TfmEntryWindow> window = kind.open(env.main.get(), 2);
        window->show();
        QCoreApplication::processEvents();
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(window->result(), QDialog::Rejected);
        ASSERT_EQ(dialogs.texts.size(), 1u);
        EXPECT_EQ(dialogs.texts.front().toStdString(), zv::forms::lostConnectionText().toStdString());
    }
    proxy.disarm();
    proxy.open();
    RecordingDialogs dialogs;
    const std::shared_ptr<TfmEntryWindow> window = typedEntry(kind, "鲁D1");
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->isVisible());
    window->bbnOK->click();
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(trucks(kind, "鲁D1"), 1);
}

// The same for a request: the 编号 of the lost request taken by another terminal's request.
TEST_F(LostAnswer, ARequestKeyHandedOutAgainIsNotTakenForTheLostRequest) {
    env.admin.exec(
        "insert into foodin(分厂,凭证号,流程号,原粮品名,收购性质) values ('一分厂',7,2,'玉米','议价')");
    auto window = std::make_shared<hestova::workflows::TfmPZ2>(env.main.get());
    window->VoucherNo = "7";
    window->Branch = "一分厂";
    window->show();
    pressWithAnswerLost(Drop::Before, [&] { window->actReZJ->trigger(); });
    const QString key = unresolved("申请/syslog_apply").values.value("编号");
    ASSERT_FALSE(key.isEmpty());
    env.admin.exec("insert into syslog_apply(编号,分厂,凭证号,功能描述,状态,申请人,申请内容,申请时间) values "
                   "(?,'一分厂',8,'重检复称','申请','王五','重检复称',now())",
                   {key.toStdString()});
    proxy.open();
    RecordingDialogs dialogs;
    window->actReZJ->trigger();
    EXPECT_FALSE(window->actReZJ->isEnabled());
    EXPECT_EQ(count("select count(*) from syslog_apply where 凭证号=7 and 功能描述='重检复称'", {}), 1);
    EXPECT_EQ(count("select count(*) from syslog_apply where 凭证号=8", {}), 1);
}

// The 编号 of a lost quality change taken by another terminal's request of the same clerk, voucher and
// kind in the same second, with other text: it is not taken for the lost one, which the next press stores.
TEST_F(LostAnswer, ARequestKeyHandedOutAgainInTheSameSecondIsNotTakenForTheLostRequest) {
    env.admin.exec("insert into foodin(分厂,凭证号,流程号,原粮品名,收购性质,杂质) values "
                   "('一分厂',10,2,'玉米','议价',1.0)");
    auto window = std::make_shared<hestova::workflows::TfmPZ2>(env.main.get());
    window->VoucherNo = "10";
    window->Branch = "一分厂";
    window->show();
    auto* impurity = static_cast<QLineEdit*>(window->control("edtZZ"));
    impurity->setText("0.8");
    emit impurity->textEdited("0.8");
    pressWithAnswerLost(Drop::Before, [&] { window->actReLuru->trigger(); });
    const hestova::UnresolvedSave lost = unresolved("申请/syslog_apply");
    ASSERT_FALSE(lost.values.value("编号").isEmpty());
    env.admin.exec("insert into syslog_apply(编号,分厂,凭证号,功能描述,状态,申请人,申请内容,申请时间) values "
                   "(?,?,?,?,'申请',?,'杂质:1->0.9;',?)",
                   {lost.values.value("编号").toStdString(), lost.values.value("分厂").toStdString(),
                    lost.values.value("凭证号").toStdString(), lost.values.value("功能描述").toStdString(),
                    lost.values.value("申请人").toStdString(), lost.values.value("申请时间").toStdString()});
    proxy.open();
    RecordingDialogs dialogs;
    window->actReLuru->trigger();
    EXPECT_EQ(count("select count(*) from syslog_apply where 凭证号=10 and 申请内容='杂质:1->0.8;'", {}), 1);
    EXPECT_EQ(count("select count(*) from syslog_apply where 凭证号=10 and 申请内容='杂质:1->0.9;'", {}), 1);
    for (const QString& text : dialogs.texts)
        EXPECT_FALSE(text.contains("已经按第一次提交的内容保存")) << text.toStdString();
}

// The same for a base-data editor: the 编号 of the lost driver taken by another terminal's driver.
TEST_F(LostAnswer, ABaseDataKeyHandedOutAgainIsNotTakenForTheLostRow) {
    auto window = std::make_shared<TfmBase_Siji>(env.main.get());
    window->show();
    window->btnAdd->click();
    window->dataset().fieldByName("司机姓名").setText("司机甲");
    pressWithAnswerLost(Drop::Before, [&] { window->btnSave->click(); });
    const QString key = unresolved("基础数据/司机表").values.value("编号");
    ASSERT_FALSE(key.isEmpty());
    env.admin.exec("insert into 司机表(编号,司机姓名) values (?,'司机乙')", {key.toStdString()});
    proxy.open();
    RecordingDialogs dialogs;
    window->btnSave->click();
    EXPECT_NE(window->dataset().state(), zv::data::DatasetState::Insert);
    EXPECT_EQ(count("select count(*) from 司机表 where 司机姓名='司机甲'", {}), 1);
    EXPECT_EQ(count("select count(*) from 司机表 where 司机姓名='司机乙'", {}), 1);
}

// A base-data row whose insert's answer was lost, changed since by another clerk (the driver's phone, the
// bulk update of the moisture prices) before it is found out: it is still that save's row, and the next
// press stores nothing.
TEST_F(LostAnswer, ABaseDataRowChangedSinceTheLostSaveIsStillFound) {
    const struct {
        const char* name;
        std::function<std::shared_ptr<hestova::DatasetEditorWindow>()> open;
        const char* table;
        std::vector<std::pair<const char*, const char*>> typed; // the first names the row
        std::string changedSince;
    } cases[] = {
        {"driver",
         [&] { return std::make_shared<TfmBase_Siji>(env.main.get()); },
         "司机表",
         {{"司机姓名", "司机丙"}},
         "update 司机表 set 司机电话='13900000000'"},
        {"moisture price",
         [&] { return std::make_shared<TfmBase_SF_DJ>(env.main.get()); },
         "wetprice",
         {{"水分", "15"}, {"原粮品名", "玉米"}, {"收购性质", "议价"}, {"价格", "2.1"}},
         "update wetprice set 价格=3+(50-水分)*0.01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto window = c.open();
        window->show();
        window->btnAdd->click();
        for (const auto& [field, text] : c.typed)
            window->dataset().fieldByName(field).setText(text);
        pressWithAnswerLost(Drop::After, [&] { window->btnSave->click(); });
        ASSERT_EQ(window->dataset().state(), zv::data::DatasetState::Insert);
        env.admin.exec(c.changedSince);
        proxy.open();
        RecordingDialogs dialogs;
        window->btnSave->click();
        EXPECT_NE(window->dataset().state(), zv::data::DatasetState::Insert);
        EXPECT_EQ(count(std::string("select count(*) from ") + c.table + " where " + c.typed[0].first + "=?",
                        {c.typed[0].second}),
                  1);
    }
}

// A new user or a changed password whose answer was lost: the password's cipher never goes into the file
// of unresolved saves (a new user is kept by its login name, an edit by what else it changed).
TEST_F(LostAnswer, ALostUserKeepsNoPasswordInTheFile) {
    env.admin.exec("insert into 用户表(登录名,姓名,密码) values ('qian','钱七','x')");
    for (const bool added : {true, false}) {
        SCOPED_TRACE(added ? "new user" : "password and phone changed");
        auto window = std::make_shared<TfmAuth_User>(env.main.get());
        window->show();
        if (added) {
            window->btnAdd->click();
            window->dataset().fieldByName("登录名").setText("zhao");
            window->dataset().fieldByName("姓名").setText("赵六");
        } else {
            ASSERT_TRUE(window->dataset().locate("登录名", zv::odbc::Value(std::string("qian"))));
            window->btnUpdate->click();
            window->dataset().fieldByName("电话").setText("13800000000");
        }
        window->edtPasswd1->setText("secret");
        window->edtPasswd2->setText("secret");
        pressWithAnswerLost(Drop::Before, [&] { window->btnSave->click(); });
        const hestova::UnresolvedSave lost = unresolved("基础数据/用户表");
        EXPECT_FALSE(lost.values.isEmpty());
        QFile file(hestova::UnresolvedSaves::ofProgram().filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(QString::fromUtf8(file.readAll()).contains("密码"));
        proxy.open();
        RecordingDialogs dialogs;
        window->btnSave->click();
        EXPECT_EQ(window->dataset().state(), zv::data::DatasetState::Browse);
    }
}

// A quality change whose answer was lost, pressed again with other text: the first one is stored, and
// the window says that the stored text differs from this one.
TEST_F(LostAnswer, ARequestTypedAgainWithOtherTextIsTold) {
    env.admin.exec("insert into foodin(分厂,凭证号,流程号,原粮品名,收购性质,杂质) values "
                   "('一分厂',9,2,'玉米','议价',1.0)");
    auto window = std::make_shared<hestova::workflows::TfmPZ2>(env.main.get());
    window->VoucherNo = "9";
    window->Branch = "一分厂";
    window->show();
    const auto typeImpurity = [&](const QString& text) {
        auto* box = static_cast<QLineEdit*>(window->control("edtZZ"));
        box->setText(text);
        emit box->textEdited(text);
    };
    typeImpurity("0.8");
    pressWithAnswerLost(Drop::After, [&] { window->actReLuru->trigger(); });
    proxy.open();
    typeImpurity("0.7");
    RecordingDialogs dialogs;
    window->actReLuru->trigger();
    EXPECT_EQ(count("select count(*) from syslog_apply where 凭证号=9", {}), 1);
    EXPECT_EQ(env.admin.queryText("select 申请内容 from syslog_apply where 凭证号=9"), "杂质:1->0.8;");
    ASSERT_FALSE(dialogs.texts.empty());
    const QString told = dialogs.texts.back();
    EXPECT_TRUE(told.contains("已经按第一次提交的内容保存")) << told.toStdString();
    EXPECT_TRUE(told.contains("杂质:1->0.8;") && told.contains("杂质:1->0.7;")) << told.toStdString();
}

// A damaged file of unresolved saves is set aside: the press that finds it stores nothing and tells what
// could be read of it and where it was kept; the next press stores the truck, and later saves go on
// without a word.
TEST_F(LostAnswer, ADamagedFileOfUnresolvedSavesIsToldBeforeAnythingIsStored) {
    const QString path = hestova::UnresolvedSaves::ofProgram().filePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"saves\":[{\"id\":\"x\",\"kind\":\"录入/foodin\",\"values\":{\"流水号\":\"4");
    file.close();
    auto window = typedEntry(kKinds[0], "鲁F1");
    {
        RecordingDialogs dialogs;
        window->bbnOK->click();
        EXPECT_NE(window->result(), QDialog::Accepted);
        EXPECT_EQ(trucks(kKinds[0], "鲁F1"), 0);
        ASSERT_EQ(dialogs.texts.size(), 1u);
        const QStringList aside =
            QDir(QFileInfo(path).absolutePath()).entryList({"unresolved-saves.json.damaged-*"});
        ASSERT_EQ(aside.size(), 1);
        const QString told = dialogs.texts[0];
        EXPECT_TRUE(told.contains("流水号=4") && told.contains(aside[0]) && told.contains("本次没有保存"))
            << told.toStdString();
    }
    for (const char* plate : {"鲁F1", "鲁F2"}) {
        SCOPED_TRACE(plate);
        const auto again = plate == std::string("鲁F1") ? window : typedEntry(kKinds[0], plate);
        RecordingDialogs dialogs;
        again->bbnOK->click();
        EXPECT_EQ(again->result(), QDialog::Accepted);
        EXPECT_EQ(trucks(kKinds[0], plate), 1);
        EXPECT_TRUE(dialogs.texts.empty()) << dialogs.texts.front().toStdString();
    }
}

// The program ends while its COMMIT is on the way (the server stores the truck, the program leaves only
// what its file held at that moment): the save is in the file before the COMMIT is sent, so that the same
// truck typed after the restart is found stored and not stored again.
TEST_F(LostAnswer, ASaveEndedAtItsCommitIsFoundAfterTheRestart) {
    const Kind& kind = kKinds[0];
    const QString path = hestova::UnresolvedSaves::ofProgram().filePath();
    QByteArray atCommit;
    auto window = typedEntry(kind, "鲁K1");
    readFileAtCommit(path, atCommit);
    {
        RecordingDialogs dialogs;
        window->bbnOK->click();
    }
    ASSERT_EQ(trucks(kind, "鲁K1"), 1);
    const QByteArray program = hestova::UnresolvedSaves::thisProgram().toUtf8();
    ASSERT_TRUE(atCommit.contains("录入/foodin") && atCommit.contains(program)) << atCommit.toStdString();
    window.reset();
    QFile file(path); // after the restart: what the ended program left
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(atCommit).replace(program, endedProgram().toUtf8()));
    file.close();

    RecordingDialogs dialogs;
    auto next = typedEntry(kind, "鲁K1");
    next->bbnOK->click();
    EXPECT_NE(next->result(), QDialog::Accepted);
    EXPECT_EQ(trucks(kind, "鲁K1"), 1);
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_TRUE(dialogs.texts[0].contains("已经保存")) << dialogs.texts[0].toStdString();
}

// A program killed while its COMMIT is on the way (the server stores the truck) leaves its save in the
// file; the clerk types the truck again on a computer sharing the folder. Whether that save is still in
// flight is told by what is certain: a program of this computer by its process, one of another computer
// (also a clone under the same name) by its session's mark on the server. A mark still held is left to
// its program, its session untouched, and the new save goes on; a free mark, or an ended program of
// this computer (its session left idle is ended first), is found out: the truck is not stored twice.
TEST_F(LostAnswer, ASaveLeftAtItsCommitIsFoundOutByWhatIsCertain) {
    const Kind& kind = kKinds[0];
    const QString path = hestova::UnresolvedSaves::ofProgram().filePath();
    const QString program = hestova::UnresolvedSaves::thisProgram();
    const struct {
        const char* name;
        QString waitingIn;
        bool markHeld;
        bool foundOut;
    } cases[] = {
        {"another computer's, its session ended", "another-" + program, false, true},
        {"another computer's, its session holds the mark", "another-" + program, true, false},
        {"a clone's under the same name, its session holds the mark",
         QSysInfo::machineHostName() + "/other-boot/" + program.section('/', 2), true, false},
        {"an ended program's of this computer, its session idle", endedProgram(), true, true},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        const std::string plate = "鲁V" + std::to_string(++number);
        QByteArray atCommit;
        auto window = typedEntry(kind, plate);
        readFileAtCommit(path, atCommit);
        {
            RecordingDialogs dialogs;
            window->bbnOK->click();
        }
        window.reset();
        ASSERT_EQ(trucks(kind, plate), 1);
        QFile file(path); // what the killed program left
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(atCommit).replace(program.toUtf8(), c.waitingIn.toUtf8()));
        file.close();
        const std::string mark = unresolved("录入/foodin").values.value("会话标记").toStdString();
        ASSERT_FALSE(mark.empty());

        // The mark, once the lost session has let it go: held on by a session of its own, or left free.
        zv::odbc::Connection holder = env.database.connect();
        ASSERT_EQ(holder.queryText("select get_lock(concat(database(),'/session/',?),600)", {mark}), "1");
        const std::string holderId = holder.queryText("select connection_id()");
        if (!c.markHeld)
            holder.queryText("select release_lock(concat(database(),'/session/',?))", {mark});

        RecordingDialogs dialogs;
        auto next = typedEntry(kind, plate);
        next->bbnOK->click();
        if (c.foundOut) {
            EXPECT_NE(next->result(), QDialog::Accepted);
            EXPECT_EQ(trucks(kind, plate), 1);
            ASSERT_EQ(dialogs.texts.size(), 1u);
            EXPECT_TRUE(dialogs.texts[0].contains("已经保存")) << dialogs.texts[0].toStdString();
        } else {
            EXPECT_EQ(next->result(), QDialog::Accepted);
            EXPECT_EQ(trucks(kind, plate), 2);
            EXPECT_TRUE(dialogs.texts.empty()) << dialogs.texts.front().toStdString();
        }
        EXPECT_EQ(hestova::UnresolvedSaves(path).of("录入/foodin").size(), c.foundOut ? 0u : 1u);
        EXPECT_EQ(
            env.admin.queryText("select coalesce(is_used_lock(concat(database(),'/session/',?)),'')", {mark}),
            c.markHeld && !c.foundOut ? holderId : "")
            << "only the session of an ended program is ended";
    }
}

// A stored save leaves the file before its session's mark is released: a free mark with the save still
// in the file means that its session ended without its answer.
TEST_F(LostAnswer, AStoredSaveLeavesTheFileBeforeItsMarkIsFree) {
    const QString path = hestova::UnresolvedSaves::ofProgram().filePath();
    std::optional<QByteArray> atRelease;
    proxy.armAt(std::string("select release_lock(") + zv::odbc::sessionMarkLock(), Drop::After, [&] {
        QFile file(path);
        atRelease = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    });
    auto window = typedEntry(kKinds[0], "鲁W1");
    RecordingDialogs dialogs;
    window->bbnOK->click();
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(trucks(kKinds[0], "鲁W1"), 1);
    ASSERT_TRUE(atRelease);
    EXPECT_FALSE(atRelease->contains("录入/foodin")) << atRelease->toStdString();
}

// A program killed while its COMMIT is on the way to the server, which stores the row: the save was kept
// in the file before the COMMIT was sent, so that the same save run by the next program finds it stored
// and stores nothing.
TEST_F(LostAnswer, AProgramKilledAtItsCommitLeavesItsSaveToBeFound) {
    QTemporaryDir folder;
    const QString store = QDir(folder.path()).filePath("unresolved-saves.json");
    auto attributes = env.database.server().attributes(env.database.name());
    for (auto& [name, value] : attributes)
        if (name == "PORT")
            value = std::to_string(proxy.port());
    const QString throughProxy = QString::fromStdString(zv::odbc::connectionString(attributes));
    const auto runner = [&](QProcess& process) {
        process.start(CHECKED_SAVE_RUNNER, {throughProxy, store, "司机戊"});
        EXPECT_TRUE(process.waitForStarted());
    };

    QProcess killed;
    std::atomic<qint64> pid{0};
    proxy.armAt("commit", Drop::After, [&] {
        for (int i = 0; i < 60000 && pid.load() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::kill(static_cast<pid_t>(pid.load()), SIGKILL);
        const QString stat = QString("/proc/%1/stat").arg(pid.load());
        for (int i = 0; i < 60000; ++i) { // dead once a zombie or gone
            QFile file(stat);
            if (!file.open(QIODevice::ReadOnly) || file.readAll().contains(") Z "))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    runner(killed);
    pid = killed.processId();
    ASSERT_TRUE(killed.waitForFinished(zv::scaledWait(120000)));
    EXPECT_EQ(killed.exitStatus(), QProcess::CrashExit);
    ASSERT_TRUE(proxy.fired());
    const auto drivers = [&] {
        return count("select count(*) from 司机表 where 司机姓名='司机戊'", {});
    };
    // The server may still be running the COMMIT it got.
    const auto deadline = std::chrono::steady_clock::now() + zv::scaledWait(std::chrono::seconds(60));
    while (drivers() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(drivers(), 1);

    QProcess next;
    runner(next);
    ASSERT_TRUE(next.waitForFinished(zv::scaledWait(120000)));
    EXPECT_EQ(next.exitCode(), 3) << next.readAllStandardError().toStdString();
    EXPECT_TRUE(next.readAllStandardOutput().startsWith("编号为"));
    EXPECT_EQ(drivers(), 1);
}

// A step after the save's commit fails (the print, with the server gone at each of its commands): the
// truck is stored once and the window says it is saved, never that the save failed.
TEST_F(LostAnswer, AStepAfterTheCommitNeverSaysTheSaveFailed) {
    env.admin.exec("update sysvexo set content='1' where code=10011");
    env.printIntoPdfFolder();
    for (int command = 1;; ++command) {
        SCOPED_TRACE("command " + std::to_string(command) + " after the commit");
        const std::string plate = "鲁P" + std::to_string(command);
        auto window = typedEntry(kKinds[0], plate);
        proxy.armAfter("commit", command, Drop::ShutdownBefore);
        proxy.shut();
        RecordingDialogs dialogs;
        window->bbnOK->click();
        proxy.disarm();
        proxy.open();
        EXPECT_EQ(trucks(kKinds[0], plate), 1);
        EXPECT_EQ(window->result(), QDialog::Accepted);
        for (const QString& text : dialogs.texts)
            EXPECT_TRUE(!text.contains("连接") || text.contains("已经保存，请不要重复录入"))
                << text.toStdString();
        if (!proxy.fired() || HasFailure()) {
            EXPECT_GT(command, 3) << "the print runs after the save";
            return;
        }
    }
}

TEST_P(EntryKinds, EveryTruckIsStoredOnce) {
    everyTruckIsStoredOnce(GetParam(), {Drop::After, Drop::Before});
}

INSTANTIATE_TEST_SUITE_P(Kinds, EntryKinds, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// The server shuts down at each command of the save, just after running it: the client gets the server's
// shutdown error in place of its answer. The truck is stored once, and a save that may be stored is never
// told as failed.
TEST_F(LostAnswer, AServerShuttingDownDuringTheSaveStoresTheTruckOnce) {
    everyTruckIsStoredOnce(kKinds[0], {Drop::ShutdownAfter});
}

// The answer of the statement that took the branch's save lock is lost, and its session stays on the
// server holding the lock, as after a cut the server does not notice: the save runs again at once on
// the connection opened anew, which ends that session first. Nothing is told.
TEST_F(LostAnswer, ASaveLockTakenByALostSessionIsFreedForTheSaveAtOnce) {
    const Kind& kind = kKinds[0];
    auto window = typedEntry(kind, "鲁S1");
    proxy.leaveServerSessions(true);
    proxy.armAt("select get_lock(concat(database(),'/',?), least(", Drop::After);
    RecordingDialogs dialogs;
    window->bbnOK->click();
    EXPECT_TRUE(proxy.fired());
    EXPECT_TRUE(dialogs.texts.empty()) << dialogs.texts.front().toStdString();
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(trucks(kind, "鲁S1"), 1);
    EXPECT_EQ(
        env.admin.queryText("select coalesce(is_used_lock(concat(database(),'/foodin/一分厂')),'free')"),
        "free");
}

// Another terminal holds the branch's save lock, or a restore holds the table's rows, and does not let
// go: the save ends once its time is spent (shortened here), says why and stores nothing; once they are
// free the next press stores. A restore is named only where the server gave up waiting for rows of the
// save's table while it holds them.
TEST_F(LostAnswer, ASaveStalledBehindAnotherTerminalEndsWithinItsTime) {
    const Kind& kind = kKinds[0];
    const auto budget = zv::odbc::saveBudget();
    zv::odbc::setSaveBudget(std::chrono::seconds(2));
    struct Case {
        const char* name;
        std::function<void(zv::odbc::Connection&)> hold; // on the other terminal's connection
        std::string told;
    };
    std::optional<hestova::RestoreLocks> restore;
    const auto restoring = [&](const QString& caption, const QString& table) {
        restore.emplace();
        ASSERT_TRUE(restore->take({{caption, table}}, nullptr));
    };
    const auto saveLock = [](zv::odbc::Connection& other) {
        other.queryText("select get_lock(concat(database(),'/foodin/一分厂'),0)");
    };
    const auto rows = [](zv::odbc::Connection& other) {
        other.exec("begin");
        other.exec("delete from foodin");
    };
    const std::string saving = "其他终端正在保存同一数据，请稍后再试。";
    const Case cases[] = {
        {"a save", saveLock, saving},
        {"a restore",
         [&](zv::odbc::Connection& other) {
             restoring("入库凭证", "foodin");
             rows(other);
         },
         "其他终端正在恢复数据：入库凭证（李四，终端00:1A:2B:3C:4D:"
         "5E），本次可能因此没能保存。请等恢复结束后再试。"},
        {"a save, while a restore holds the table",
         [&](zv::odbc::Connection& other) {
             restoring("入库凭证", "foodin");
             saveLock(other);
         },
         saving},
        {"a save's rows, while a restore holds another table",
         [&](zv::odbc::Connection& other) {
             restoring("等级", "foodlevel");
             rows(other);
         },
         saving},
    };
    int plate = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string truck = "鲁S" + std::to_string(++plate);
        auto window = typedEntry(kind, truck);
        zv::odbc::Connection other = env.database.connect();
        c.hold(other);
        RecordingDialogs dialogs;
        const auto start = std::chrono::steady_clock::now();
        window->bbnOK->click();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
        EXPECT_EQ(QStringList(dialogs.texts.begin(), dialogs.texts.end()).join(" | ").toStdString(), c.told);
        EXPECT_NE(window->result(), QDialog::Accepted);
        EXPECT_EQ(trucks(kind, truck), 0);

        other.close();
        restore.reset();
        window->bbnOK->click();
        EXPECT_EQ(window->result(), QDialog::Accepted);
        EXPECT_EQ(trucks(kind, truck), 1);
    }
    zv::odbc::setSaveBudget(budget);
}

void LostAnswer::everyTruckIsStoredOnce(const Kind& kind, std::initializer_list<Drop> drops) {
    const std::string table = kind.table;
    dropAtEveryCommand(
        [&](int truck) {
            const std::string plate = "鲁A" + std::to_string(truck);
            std::shared_ptr<TfmEntryWindow> window = typedEntry(kind, plate);
            // The moisture, and with it the price, chosen by the clerk.
            if (QComboBox* moisture = window->list("edtSF")) {
                moisture->setCurrentIndex(0);
                emit moisture->textActivated(moisture->currentText());
            }
            return Save{
                .press = [window] { window->bbnOK->click(); },
                .offered = [window] { return window->result() != QDialog::Accepted; },
                .stored = [=, this] { return trucks(kind, plate); },
                .meanwhile =
                    [=, this] {
                        env.admin.exec(
                            "insert into " + table +
                            "(分厂,凭证号,车牌号,MAC,流程号) select '一分厂',coalesce(max(凭证号),0)+1,"
                            "'其他','other',1 from " +
                            table + " where 分厂='一分厂'");
                    },
                .shown = [window] { return shownFields(*window); },
            };
        },
        drops);
    // Every voucher carries its own number once.
    EXPECT_EQ(env.admin.queryText("select count(*)-count(distinct 凭证号) from " + table), "0");
}

TEST_F(LostAnswer, EveryRequestIsAddedOnce) {
    dropAtEveryCommand([&](int number) {
        env.admin.exec(
            "insert into foodin(分厂,凭证号,流程号,原粮品名,收购性质) values ('一分厂',?,2,'玉米','议价')",
            {number});
        auto window = std::make_shared<hestova::workflows::TfmPZ2>(env.main.get());
        window->VoucherNo = QString::number(number);
        window->Branch = "一分厂";
        window->show();
        return Save{
            .press = [window] { window->actReZJ->trigger(); },
            .offered = [window] { return window->actReZJ->isEnabled(); },
            .stored =
                [=, this] {
                    return count("select count(*) from syslog_apply where 凭证号=? and 功能描述='重检复称'",
                                 {number});
                },
        };
    });
}

TEST_F(LostAnswer, EveryReturnToStockIsBookedOnce) {
    dropAtEveryCommand([&](int run) {
        const int number = 100000 - run; // below the copies, which take the numbers above
        env.admin.exec("insert into foodout(分厂,凭证号,流程号,原粮品名,毛重,皮重) values "
                       "('一分厂',?,3,'玉米',30000,10000)",
                       {number});
        auto window = std::make_shared<hestova::workflows::TfmOut_PZ2>(env.main.get());
        window->VoucherNo = QString::number(number);
        window->Branch = "一分厂";
        window->show();
        return Save{
            .press = [window] { window->actTK->trigger(); },
            .offered = [window] { return window->result() != QDialog::Accepted; },
            .stored =
                [=, this] {
                    return count("select count(*) from foodout where f5=? and 凭证号<>f5", {number});
                },
            .meanwhile =
                [this] {
                    env.admin.exec("insert into foodout(分厂,凭证号,流程号) select '一分厂',max(凭证号)+1,1 "
                                   "from foodout where 分厂='一分厂'");
                },
        };
    });
}

TEST_F(LostAnswer, EveryDriverIsAddedOnce) {
    dropAtEveryCommand([&](int number) {
        const std::string name = "司机" + std::to_string(number);
        auto window = std::make_shared<TfmBase_Siji>(env.main.get());
        window->show();
        window->btnAdd->click();
        window->dataset().fieldByName("司机姓名").setText(name);
        return Save{
            .press = [window] { window->btnSave->click(); },
            .offered = [window] { return window->dataset().state() == zv::data::DatasetState::Insert; },
            .stored = [=, this] { return count("select count(*) from 司机表 where 司机姓名=?", {name}); },
            .meanwhile = [this] { env.admin.exec("insert into 司机表(司机姓名) values ('其他')"); },
        };
    });
}

// Answers the question whether to find out a lost save on closing with `answer`; keeps every text.
class ClosingDialogs final : public DialogsInFront {
public:
    explicit ClosingDialogs(int answer) : answer_(answer) {}
    int messageBox(QWidget*, const QString& text, const QString&, unsigned flags) override {
        texts.push_back(text);
        return (flags & zv::forms::MB_YESNO) == zv::forms::MB_YESNO ? answer_ : zv::forms::IDOK;
    }
    std::vector<QString> texts;

private:
    int answer_;
};

// An edit of a base-data row whose answer was lost: found stored when the row holds what it wrote, saved
// again when the row holds what it replaced; when another clerk changed the row since, nothing is certain:
// pressed again, the clerk decides whether the edit is saved again or the row kept as stored; found out
// on closing, the clerk is told to check the row.
TEST_F(LostAnswer, ALostEditIsSavedAgainOnlyWhereItIsNotStored) {
    const struct {
        const char* name;
        Drop when;
        const char* changedSince; // by another clerk; nullptr: nothing
        bool closes;              // the window is closed and the edit found out at once
        int answer;
        const char* phone;
        bool asked; // whether to save again
        bool toldToCheck;
        bool toldSaved;
    } cases[] = {
        {"stored", Drop::After, nullptr, false, zv::forms::IDNO, "200", false, false, true},
        {"not stored", Drop::Before, nullptr, false, zv::forms::IDNO, "200", false, false, true},
        {"changed since, kept", Drop::After, "300", false, zv::forms::IDNO, "300", true, false, false},
        {"changed since, saved again", Drop::After, "300", false, zv::forms::IDYES, "200", true, false, true},
        {"changed since, window closed", Drop::After, "300", true, zv::forms::IDYES, "300", false, true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.admin.exec("delete from 司机表");
        env.admin.exec("insert into 司机表(司机姓名,司机电话) values ('司机丁','100')");
        auto window = std::make_shared<TfmBase_Siji>(env.main.get());
        window->show();
        ASSERT_TRUE(window->dataset().locate("司机姓名", zv::odbc::Value(std::string("司机丁"))));
        window->btnUpdate->click();
        window->dataset().fieldByName("司机电话").setText("200");
        pressWithAnswerLost(c.when, [&] { window->btnSave->click(); });
        ASSERT_EQ(window->dataset().state(), zv::data::DatasetState::Edit);
        if (c.changedSince)
            env.admin.exec("update 司机表 set 司机电话=? where 司机姓名='司机丁'", {c.changedSince});
        proxy.open();
        ClosingDialogs dialogs(c.answer);
        if (c.closes)
            window->close();
        else
            window->btnSave->click();
        EXPECT_EQ(window->dataset().state(), zv::data::DatasetState::Browse);
        EXPECT_EQ(env.admin.queryText("select 司机电话 from 司机表 where 司机姓名='司机丁'"), c.phone);
        if (!c.closes) {
            EXPECT_EQ(window->dataset().fieldByName("司机电话").asText(), c.phone);
        }
        const auto told = [&](const char* text) {
            return std::count_if(dialogs.texts.begin(), dialogs.texts.end(),
                                 [&](const QString& shown) { return shown.contains(text); });
        };
        EXPECT_EQ(told("是否按屏幕上的内容再次保存"), c.asked ? 1 : 0);
        EXPECT_EQ(told("请核对这条记录"), c.toldToCheck ? 1 : 0);
        EXPECT_EQ(told("经核对没有保存"), 0);
        EXPECT_EQ(told("保存成功"), c.toldSaved ? 1 : 0);
        EXPECT_TRUE(hestova::UnresolvedSaves(hestova::UnresolvedSaves::ofProgram().filePath())
                        .of("基础数据/司机表")
                        .empty());
    }
}

// The lost session's commit is held up on the server (behind a backup lock taken as the COMMIT passes the
// proxy, which closes the connection at once): the check waits for that session to end before it looks.
TEST_F(LostAnswer, TheCheckWaitsUntilTheLostCommitHasFinished) {
    const Kind& kind = kKinds[0];
    const std::string plate = "鲁L1";
    auto window = typedEntry(kind, plate);
    zv::odbc::Connection blocker = env.database.connect();
    std::atomic<bool> blocked{false};
    std::atomic<bool> pressed{false};
    proxy.armAt("commit", Drop::Passed, [&] {
        blocker.exec("backup stage start");
        blocker.exec("backup stage block_commit");
        blocked = true;
    });
    std::thread release([&] {
        zv::odbc::Connection watcher = env.database.connect();
        // The check waits for the lost session in this database; other test programs' waits on the same
        // server count for nothing.
        while (!pressed &&
               !(blocked && watcher.queryText("select count(*) from information_schema.processlist "
                                              "where state='User lock' and db=database()") != "0"))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (blocked)
            blocker.exec("backup stage end");
    });
    RecordingDialogs dialogs;
    window->bbnOK->click();
    pressed = true;
    release.join();
    ASSERT_TRUE(blocked);
    if (window->result() != QDialog::Accepted)
        window->bbnOK->click();
    EXPECT_EQ(trucks(kind, plate), 1);
    EXPECT_EQ(window->result(), QDialog::Accepted);
}

// Window A's answer is lost before the server got its commit, while the server stays out of reach; B, on
// the same terminal with the same user, stores another truck under the same number with the same stamp.
// A finds out its own save by its 流水号, not B's by the stamp, and stores its truck.
TEST_F(LostAnswer, AnotherSaveWithTheSameStampIsNotTakenForTheLostOne) {
    const Kind& kind = kKinds[0];
    auto window = typedEntry(kind, "鲁T1");
    pressWithAnswerLost(Drop::Before, [&] { window->bbnOK->click(); });
    proxy.open();
    const auto lost =
        hestova::UnresolvedSaves(hestova::UnresolvedSaves::ofProgram().filePath()).of("录入/foodin");
    ASSERT_EQ(lost.size(), 1u);
    const QString stamp = lost[0].values.value("凭证录入时间");
    ASSERT_FALSE(stamp.isEmpty());
    env.admin.exec("insert into foodin(分厂,凭证号,车牌号,录入员,凭证录入时间,MAC,流程号) values "
                   "('一分厂',?,'鲁B2','李四',?,'00:1A:2B:3C:4D:5E',1)",
                   {window->shownVoucherNumber(), stamp.toStdString()});
    RecordingDialogs dialogs;
    window->bbnOK->click();
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(trucks(kind, "鲁T1"), 1);
    EXPECT_EQ(trucks(kind, "鲁B2"), 1);
}

// A save left unresolved (stored, its answer lost, the server out of reach to find out) by a window that
// closed, or by a program that ended, is found out by the next window of the kind before it stores
// anything: it names the voucher it found and stores nothing in that press.
TEST_F(LostAnswer, AnUnresolvedSaveOutlivesItsWindowAndTheProgram) {
    for (const Kind& kind : kKinds) {
        for (const bool closed : {true, false}) {
            SCOPED_TRACE(std::string(kind.name) + (closed ? ", window closed" : ", program ended"));
            const std::string plate = std::string("鲁U") + (closed ? "1" : "2");
            auto window = typedEntry(kind, plate);
            pressWithAnswerLost(Drop::After, [&] { window->bbnOK->click(); });
            ClosingDialogs dialogs(zv::forms::IDNO);
            if (closed) {
                window->bbnCancel->click();
                ASSERT_EQ(dialogs.texts.size(), 1u);
                EXPECT_TRUE(dialogs.texts[0].contains("可能已经保存")) << dialogs.texts[0].toStdString();
            }
            window.reset(); // the program ends: only the file keeps the save
            proxy.open();
            EXPECT_EQ(hestova::UnresolvedSaves(hestova::UnresolvedSaves::ofProgram().filePath())
                          .of(QString("录入/") + kind.table)
                          .size(),
                      1u);
            const qint64 stored = std::stoll(env.admin.queryText(
                std::string("select 凭证号 from ") + kind.table + " where 车牌号=?", {plate}));

            auto next = typedEntry(kind, plate);
            next->bbnOK->click();
            EXPECT_NE(next->result(), QDialog::Accepted);
            EXPECT_EQ(trucks(kind, plate), 1);
            ASSERT_FALSE(dialogs.texts.empty());
            EXPECT_TRUE(dialogs.texts.back().contains("凭证号" + QString::number(stored)))
                << dialogs.texts.back().toStdString();
            next->bbnOK->click(); // the clerk decides it is another truck
            EXPECT_EQ(next->result(), QDialog::Accepted);
            EXPECT_EQ(trucks(kind, plate), 2);
        }
    }
}

// Closing offers to find out the save at once.
TEST_F(LostAnswer, ClosingFindsTheSaveOutWhenAsked) {
    const Kind& kind = kKinds[1];
    auto window = typedEntry(kind, "鲁C1");
    pressWithAnswerLost(Drop::After, [&] { window->bbnOK->click(); });
    proxy.open();
    ClosingDialogs dialogs(zv::forms::IDYES);
    window->bbnCancel->click();
    ASSERT_EQ(dialogs.texts.size(), 2u);
    EXPECT_TRUE(dialogs.texts[1].startsWith("经核对已经保存：凭证号")) << dialogs.texts[1].toStdString();
    auto next = typedEntry(kind, "鲁C2");
    next->bbnOK->click();
    EXPECT_EQ(next->result(), QDialog::Accepted);
    EXPECT_EQ(trucks(kind, "鲁C1"), 1);
}

// The clerk changed a value before pressing again: the voucher stays as first typed, and the window says
// which values differ and shows the stored voucher.
TEST_F(LostAnswer, AChangeAfterALostAnswerIsToldNotDropped) {
    const Kind& kind = kKinds[0];
    auto window = typedEntry(kind, "鲁D1");
    pressWithAnswerLost(Drop::After, [&] { window->bbnOK->click(); });
    proxy.open();
    type(*window, "edtXM", "李四");
    RecordingDialogs dialogs;
    window->bbnOK->click();
    const QString number = env.admin.queryText("select 凭证号 from foodin where 车牌号='鲁D1'").c_str();
    EXPECT_EQ(env.admin.queryText("select 姓名 from foodin where 车牌号='鲁D1'"), "张三");
    ASSERT_FALSE(dialogs.texts.empty());
    const QString told = dialogs.texts.front();
    EXPECT_TRUE(told.contains("凭证号" + number + "已经按第一次输入的内容保存")) << told.toStdString();
    EXPECT_TRUE(told.contains("姓名：已保存“张三”，屏幕上“李四”")) << told.toStdString();
    EXPECT_EQ(window->text("edtXM"), "张三");
    EXPECT_EQ(trucks(kind, "鲁D1"), 1);
}

// Finding out an earlier save of the kind, before the save itself runs, shows that the save waits.
TEST(CheckedSaveSign, ShowsWhileAnEarlierSaveIsFoundOut) {
    hestova::testing::HestovaEnvironment env;
    QTemporaryDir folder;
    hestova::UnresolvedSaves store(folder.filePath("unresolved"));
    store.remember({.kind = "测试/司机表"});
    std::optional<bool> waitCursor;
    hestova::CheckedSave save(
        "测试/司机表", env.admin,
        [&](const hestova::CheckedSave::Written&, bool) -> std::optional<QString> {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            waitCursor = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
            return std::nullopt;
        },
        store);
    save.run([](int) { return hestova::CheckedSave::Written{}; });
    EXPECT_EQ(waitCursor, true);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
