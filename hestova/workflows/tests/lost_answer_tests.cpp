// The entry windows' saves with the connection dropped at each command of the save, before the server
// gets it or after it answered, with the server reachable again at once or only later (another terminal
// saving meanwhile): after the user presses save again, as long as the window still shows the truck,
// every truck is stored exactly once, and a truck that may be stored is never offered with "retry" alone.
#include "HestovaEnvironment.h"
#include "ServerGate.h"
#include "TfmLuRu.h"
#include "TfmMain.h"
#include "TfmOther_LuRu.h"
#include "TfmOut_LuRu.h"
#include "forms/error_text.h"
#include "forms/testing/test_application.h"
#include "odbc/data_source.h"
#include "odbc/testing/dropping_proxy.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

using hestova::workflows::TfmEntryWindow;
using zv::odbc::testing::DroppingProxy;
using Drop = DroppingProxy::Drop;

// Answers every box with OK and keeps its text.
class RecordingDialogs final : public zv::forms::DialogService {
public:
    RecordingDialogs() : previous_(zv::forms::setDialogService(this)) {}
    ~RecordingDialogs() override { zv::forms::setDialogService(previous_); }
    int messageBox(QWidget*, const QString& text, const QString&, unsigned) override {
        texts.push_back(text);
        return zv::forms::IDOK;
    }
    std::optional<QString> inputQuery(QWidget*, const QString&, const QString&, const QString&,
                                      bool) override {
        ADD_FAILURE() << "input box";
        return std::nullopt;
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&, const QString&) override {
        return {};
    }
    int runModal(QDialog&) override { return 0; }

    std::vector<QString> texts;

private:
    DialogService* previous_;
};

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

class LostAnswer : public ::testing::TestWithParam<Kind> {
protected:
    LostAnswer() {
        env.addUser("li", "李四", "pw", {"301:录入员"});
        env.admin.exec("update 角色权限表 set 权限='1' where 角色名='301' and 控制编码 in ('read','edit')");
        env.admin.exec("insert into foodkind values ('玉米')");
        env.admin.exec("insert into buykind(收购性质) values ('议价')");
        env.admin.exec("insert into foodtype(原粮类型) values ('玉米原粮')");
        env.admin.exec("insert into foodwet(水分,顺序) values (14.0,1),(16.5,2)");
        env.admin.exec("insert into foodvolume(容重,顺序) values (660,1)");
        env.admin.exec("insert into cartype(车马标志,最小重量) values ('大货车',5000)");
        env.admin.exec("insert into stock(原粮品名,收购性质,型态,最小水分,最大水分) values "
                       "('玉米','议价','半干粮',14.1,20)");
        env.admin.exec("insert into foodlevel(原粮品名,收购性质,等级,最大容重,最小容重) values "
                       "('玉米','议价','三等',689.9,650)");
        env.admin.exec("insert into wetprice(原粮品名,收购性质,水分,价格) values ('玉米','议价',14.0,1220)");
        env.admin.exec("update sysvexo set content='水分' where code=1025");
        for (const int code : {10011, 20011, 30011, 1004})
            env.admin.exec("update sysvexo set content='0' where code=?", {code});
        env.writeIni("录入", "水分", "16.5");
        for (const char* section : {"录入", "出库", "外购"})
            env.writeIni(section, "车马标志", "大货车");
        for (const char* section : {"出库", "外购"})
            env.writeIni(section, "收购性质", "议价");
        // The program reaches the server through the gate and the proxy.
        env.writeIni("登录", "server", "127.0.0.1");
        zv::odbc::writeUserDataSource("food", {{"PORT", std::to_string(gate.port())}});
        EXPECT_TRUE(env.login("li", "pw"));
        env.main->Branch = "一分厂";
        env.main->TerminalMac = "00:1A:2B:3C:4D:5E";
        env.main->LoadPriceMode();
    }

    int stored(const std::string& plate) {
        return std::stoi(env.admin.queryText(
            std::string("select count(*) from ") + GetParam().table + " where 车牌号=?", {plate}));
    }

    // Another terminal stores the branch's next voucher.
    void otherTerminalSaves() {
        const std::string table = GetParam().table;
        env.admin.exec(
            "insert into " + table +
            "(分厂,凭证号,车牌号,MAC,流程号) select '一分厂',coalesce(max(凭证号),0)+1,'其他','other',1 "
            "from " +
            table + " where 分厂='一分厂'");
    }

    static void type(TfmEntryWindow& window, const char* control, const QString& text) {
        QLineEdit* line = window.list(control) ? window.list(control)->lineEdit() : window.edit(control);
        line->setText(text);
        emit line->textEdited(text);
    }

    hestova::testing::HestovaEnvironment env;
    DroppingProxy proxy{env.database.server().port};
    hestova::testing::ServerGate gate{proxy.port()};
};

TEST_P(LostAnswer, EveryTruckIsStoredOnceWhereverTheConnectionDrops) {
    const Kind& kind = GetParam();
    int truck = 0;
    int commands = 0;
    for (const Drop when : {Drop::After, Drop::Before})
        for (const bool serverStaysDown : {false, true})
            for (int command = 1;; ++command) {
                const std::string plate = "鲁A" + std::to_string(++truck);
                SCOPED_TRACE(plate + (when == Drop::Before ? " before" : " after") + " command " +
                             std::to_string(command) + (serverStaysDown ? ", server stays down" : ""));
                auto window = kind.open(env.main.get(), 2);
                window->show();
                for (const auto& [control, text] : kind.typed)
                    type(*window, control, text);
                type(*window, "edtCPHM", QString::fromStdString(plate));

                RecordingDialogs dialogs;
                proxy.arm(command, when);
                if (serverStaysDown)
                    gate.shut();
                window->bbnOK->click();
                proxy.disarm();
                gate.open();
                if (!proxy.fired()) {
                    EXPECT_TRUE(dialogs.texts.empty()) << dialogs.texts.front().toStdString();
                    EXPECT_EQ(window->result(), QDialog::Accepted);
                    EXPECT_EQ(stored(plate), 1);
                    commands = std::max(commands, command - 1);
                    break;
                }
                const bool shown = window->result() != QDialog::Accepted;
                if (!shown) {
                    EXPECT_EQ(stored(plate), 1) << "closed as saved";
                    continue;
                }
                // The entry is kept and the user was told why.
                ASSERT_EQ(dialogs.texts.size(), 1u);
                if (stored(plate) == 1)
                    EXPECT_NE(dialogs.texts.front().toStdString(),
                              zv::forms::lostConnectionText().toStdString())
                        << "it may be stored";
                if (serverStaysDown)
                    otherTerminalSaves();

                dialogs.texts.clear();
                window->bbnOK->click();
                EXPECT_EQ(window->result(), QDialog::Accepted);
                EXPECT_EQ(stored(plate), 1);
                for (const QString& text : dialogs.texts)
                    EXPECT_TRUE(text.startsWith("请注意，原凭证号已经被抢占")) << text.toStdString();
                if (HasFailure())
                    return;
            }
    EXPECT_GT(commands, 5) << "the saves pass through the proxy";
    // Every voucher carries its own number once.
    EXPECT_EQ(env.admin.queryText(std::string("select count(*)-count(distinct 凭证号) from ") + kind.table),
              "0");
}

INSTANTIATE_TEST_SUITE_P(Kinds, LostAnswer, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
