// The inbound tare weighing: the amounts on screen, in the voucher and in its view, the store, and
// the hand-over to the settlement.
#include "TfmRKFP1.h"
#include "TfmRKJS1.h"
#include "TfmRKJS2.h"
#include "TfmRKKJ1.h"
#include "TfmRKKJ2.h"
#include "WeighingFixture.h"
#include "forms/empty_text.h"
#include "forms/number_box.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QTableView>
#include <functional>

namespace weighing_testing {
namespace {

using hestova::OpenedFromList;
using hestova::workflows::TfmRKKJ2;

// Each test loads a voucher that waits for its tare and opens the tare window on it. It then
// checks the window, the foodin row and the view v_foodin.
class TareWeighing : public WeighingTest {
protected:
    std::unique_ptr<TfmRKKJ2> open(int number) {
        auto window =
            std::make_unique<TfmRKKJ2>(env.main.get(), hestova::VoucherKey{"一分厂", number}, OpenedFromList);
        // Shown before returning, since later checks read isVisible and isEnabled.
        window->show();
        return window;
    }

    // The worked example's voucher: gross 30000, moisture 16.5 against 14.
    void loadedVoucher(int number, const std::map<std::string, zv::odbc::Value>& more = {}) {
        std::map<std::string, zv::odbc::Value> columns{{"毛重", 30000}, {"毛重时间", "2026-12-01 08:00:00"}};
        // std::map::insert keeps keys already present, so more can add columns but cannot replace
        // the gross weight or its time.
        columns.insert(more.begin(), more.end());
        // Flow state 2 is the voucher before its tare; a stored take moves it to 3, as the tests
        // below check.
        voucher(number, 2, columns);
    }

    // Reads one column of the voucher from v_foodin, where each price mode's amounts sit under
    // their own column names.
    std::string view(const std::string& column, int number) {
        return env.admin.queryText("select " + column + " from v_foodin where 分厂='一分厂' and 凭证号=?",
                                   {number});
    }
};

// One price mode: its name, the expected payable, drying and paid texts, and the view columns
// those amounts appear under in that mode.
struct Mode {
    const char* mode;
    const char* payable;
    const char* drying;
    const char* paid;
    const char* payableColumn;
    const char* dryingColumn;
    const char* paidColumn;
};

class TareAmounts : public TareWeighing, public ::testing::WithParamInterface<Mode> {};

TEST_P(TareAmounts, OnScreenInTheVoucherAndInItsView) {
    const Mode& mode = GetParam();
    env.main->PriceMode = mode.mode;
    loadedVoucher(201);
    switches({{1002, "1"}, {10013, "1"}});
    weighbridgeShowing(10000);
    auto window = open(201);
    EXPECT_EQ(window->field("edtMZ")->text(), "30,000");
    // The LED shows the weighbridge reading padded to six digits, so 10000 shows as 010000.
    ASSERT_TRUE(ledShows(*window, "010000"));

    // The snap opens the photo viewer modally. The handler checks that the photo is named after
    // the voucher number and a picture is loaded, then closes the viewer with 0.
    dialogs.expectModal("TfmRKKJ_Photo", [](QDialog& viewer) {
        auto& photos = static_cast<hestova::workflows::PhotoViewerBase&>(viewer);
        EXPECT_EQ(photos.VoucherNo, "201");
        EXPECT_TRUE(photos.pictureFile("_KJ1.jpg").endsWith("photo/201_KJ1.jpg"));
        EXPECT_FALSE(photos.cxImage3->pixmap().isNull());
        return 0;
    });
    window->bbnSnap->click();
    EXPECT_EQ(window->weightEdit->text(), "10,000");
    // Net is 30000 − 10000 = 20000. Moisture takes (16.5 − 14) × 1.2 % × 20000 = 600, leaving
    // 19400. At 1220 per 1000 kg the payable is 19.4 × 1220 = 23668.00, and paid is 23668 − 295.85
    // drying − 40 unloading = 23332.15.
    const std::pair<const char*, const char*> shown[] = {
        {"edtJZ", "20,000"},      {"edtSKZ", "600"},        {"edtCZ", "19400"},    {"edtXCF", "40.00"},
        {"edtYFK", mode.payable}, {"edtKZSF", mode.drying}, {"edtSFK", mode.paid}, {"edtBZSJ", "1220"}};
    for (const auto& [control, text] : shown)
        EXPECT_EQ(window->field(control)->text(), text) << control;
    EXPECT_EQ(window->NetWeight, 20000);
    EXPECT_EQ(window->WaterDeduction, 600);
    EXPECT_EQ(stored("扣整晒费", 201), mode.drying); // written at the take

    // OK stores the take, prints, and closes the window.
    window->bbnOK->click();
    EXPECT_FALSE(window->isVisible());
    // 是否皮重修改 stays 否 because the tare came from the weighbridge and was not typed.
    const std::pair<std::string, std::string> voucherColumns[] = {
        {"流程号", "3"},           {"flag1", "1"},
        {"皮重", "10000"},         {"掺杂扣重", "0"},
        {"水扣量", "600"},         {"卸车费", "40.00"},
        {"扣整晒费", mode.drying}, {"皮重员", "李四"},
        {"是否皮重修改", "否"},    {"空检MAC", "00:1A:2B:3C:4D:5E"}};
    for (const auto& [column, value] : voucherColumns)
        EXPECT_EQ(stored(column, 201), value) << column;
    EXPECT_EQ(view(mode.payableColumn, 201), mode.payable);
    EXPECT_EQ(view("卸车费2", 201), "40.00");
    EXPECT_EQ(view(mode.dryingColumn, 201), mode.drying);
    EXPECT_EQ(view(mode.paidColumn, 201), mode.paid);
    EXPECT_NE(stored("密码3", 201, "foodin_key"), "");
    EXPECT_NE(printedText().find("10,000"), std::string::npos) << printedText();
}

// In both modes the drying charge is 1.25 % of the payable: 23668 × 1.25 % = 295.85 and 23660 ×
// 1.25 % = 295.75.
INSTANTIATE_TEST_SUITE_P(
    PricingModes, TareAmounts,
    ::testing::Values(Mode{"标准单价", "23668.00", "295.85", "23332.15", "应付款2", "扣整晒费2", "实付款2"},
                      Mode{"实际单价", "23660.00", "295.75", "23324.25", "应付款", "扣整晒费1", "实付款"}),
    [](const ::testing::TestParamInfo<Mode>& info) {
        return std::string(info.index == 0 ? "StandardPrice" : "ActualPrice");
    });

TEST_F(TareWeighing, StateReserveWithoutUnloadingFee) {
    // A state reserve voucher with an unloading rate of 0 gets another OK caption, a locked
    // admixture box and no unloading fee.
    loadedVoucher(210, {{"收购性质", "国家临时存储"}, {"卸车费标准", 0}});
    auto window = open(210);
    EXPECT_EQ(window->bbnOK->text(), "确认有效关闭");
    EXPECT_FALSE(window->field("edtCZKZ")->isEnabled());
    typeInto(window->weightEdit, "10000");
    window->bbnSnap->click();
    EXPECT_EQ(window->field("edtXCF")->text(), "0.00");
    // Paid is 23668 − 295.85 − 0 = 23372.15, so only the drying charge is taken off.
    EXPECT_EQ(window->field("edtSFK")->text(), "23372.15");
    window->bbnOKNew->click();
    EXPECT_EQ(stored("卸车费", 210), "0.00");
    // A tare typed by hand is stored as 是, unlike the weighbridge reading in the pricing test.
    EXPECT_EQ(stored("是否皮重修改", 210), "是");

    // The ini switch unlocks the admixture box for state reserve vouchers; it is set back to 0 so
    // later tests start without it.
    env.writeIni("登录", "国家临时存储扣杂", "1");
    loadedVoucher(211, {{"收购性质", "国家临时存储"}});
    EXPECT_TRUE(open(211)->field("edtCZKZ")->isEnabled());
    env.writeIni("登录", "国家临时存储扣杂", "0");
}

// One refused take: the typed tare and admixture, the expected message, and optionally a column
// stored directly with a value the entry would refuse.
struct Refusal {
    const char* name;
    const char* tare;
    const char* admixture;
    const char* message;
    const char* column = nullptr; // a value of the voucher, stored without the entry's checks
    const char* value = nullptr;
};

class TareRefusal : public TareWeighing, public ::testing::WithParamInterface<Refusal> {};

TEST_P(TareRefusal, NothingIsWorkedOutOrWritten) {
    const Refusal& refusal = GetParam();
    // This local shares the fixture method's name, so the method is reached through this-> below.
    std::map<std::string, zv::odbc::Value> stored;
    if (refusal.column)
        stored[refusal.column] = refusal.value;
    loadedVoucher(220, stored);
    auto window = open(220);
    typeInto(window->field("edtCZKZ"), refusal.admixture);
    // Only 5kg is no number at all; -5 stays in the box and is refused at the take.
    EXPECT_EQ(zv::forms::holdsNumber(window->field("edtCZKZ")), refusal.admixture != std::string("5kg"))
        << "the box refuses a text that is no number when it is left";
    typeInto(window->weightEdit, refusal.tare);
    // Expected before the click, since the snap shows the message while refusing.
    dialogs.expectMessage(refusal.message);
    window->bbnSnap->click();
    EXPECT_FALSE(confirmsEnabled(*window));
    EXPECT_EQ(window->field("edtYFK")->text(), "0");
    EXPECT_EQ(window->field("edtSKZ")->text(), "0");
    EXPECT_EQ(this->stored("水扣量", 220), "");
    window->bbnOK->click();
    // OK after a refused take leaves the voucher at flow state 2.
    EXPECT_EQ(this->stored("流程号", 220), "2");
}

// A tare of 30000 equals the gross, and 10000 + 20000 admixture reaches it, so neither leaves a
// net weight; 4000 is under the 5000 kg minimum.
INSTANTIATE_TEST_SUITE_P(
    Takes, TareRefusal,
    ::testing::Values(
        Refusal{"TareNotBelowGross", "30000", "0", "净重必须大于0：皮重与掺杂之和不能达到毛重30,000公斤！"},
        Refusal{"AdmixtureReachesGross", "10000", "20000",
                "净重必须大于0：皮重与掺杂之和不能达到毛重30,000公斤！"},
        Refusal{"AdmixtureNotANumber", "10000", "5kg", "掺杂必须是不小于0的整数（公斤）！"},
        Refusal{"AdmixtureNegative", "10000", "-5", "掺杂必须是不小于0的整数（公斤）！"},
        Refusal{"TareBelowMinimum", "4000", "0", "重量小于大货车最小斤数5000公斤！"},
        // (100 - 14) × 1.2 % of the net weight: more than the net weight.
        Refusal{"MoistureDeductionAboveNet", "10000", "0",
                "水扣重20640公斤超过了净重20000公斤，不能保存！请检查该凭证的水分。", "水分", "100"},
        Refusal{"ImpossibleMoisture", "10000", "0",
                "该凭证“水分”的数值超出范围，不能计算金额！请先申请检质修改。", "水分", "99999"},
        Refusal{"NegativeMoisture", "10000", "0",
                "该凭证“水分”的数值超出范围，不能计算金额！请先申请检质修改。", "水分", "-3"},
        Refusal{"NegativePrice", "10000", "0",
                "该凭证“标准单价”的数值超出范围，不能计算金额！请先申请检质修改。", "标准单价", "-1220"},
        Refusal{"NegativeUnloadingRate", "10000", "0",
                "该凭证“卸车费标准”的数值超出范围，不能计算金额！请先申请检质修改。", "卸车费标准", "-2"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// A voucher stored before its values were checked is weighed as long as what its amounts are worked
// out from holds: its test weight, impurity, defect readings and the price of the other mode play no
// part.
TEST_F(TareWeighing, ValuesTheAmountsDoNotUseAreNotChecked) {
    // Each case puts out-of-range values only in columns its mode's amounts do not use, the other
    // mode's price among them.
    const struct {
        const char* mode;
        std::map<std::string, zv::odbc::Value> stored;
        const char* payable;
    } cases[] = {
        {"标准单价",
         {{"容重", 0}, {"杂质", -1}, {"生霉", 200}, {"实际单价", -5}, {"取值单价", -5}},
         "23668.00"},
        {"实际单价", {{"容重", 0}, {"整精米", 101}, {"标准单价", -1220}, {"取值单价", -5}}, "23660.00"},
    };
    int number = 250;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        env.main->PriceMode = c.mode;
        // Gives vouchers 251 and 252, a fresh one per case.
        loadedVoucher(++number, c.stored);
        auto window = open(number);
        typeInto(window->weightEdit, "10000");
        window->bbnSnap->click();
        // No pending dialog means no refusal message was shown.
        EXPECT_EQ(dialogs.pending(), 0u);
        EXPECT_TRUE(confirmsEnabled(*window));
        EXPECT_EQ(window->field("edtYFK")->text(), c.payable);
        window->bbnOK->click();
        EXPECT_EQ(stored("流程号", number), "3");
    }
}

// The gross weight is weighed again on another terminal while the window shows the voucher: the take
// works from the new one.
TEST_F(TareWeighing, TheTakeUsesTheGrossWeightAsItIsNow) {
    loadedVoucher(230);
    auto window = open(230);
    EXPECT_EQ(window->field("edtMZ")->text(), "30,000");
    // Changes the gross behind the open window; the snap reads it again, giving net 32000 − 10000
    // = 22000.
    env.admin.exec("update foodin set 毛重=32000 where 凭证号=230");
    typeInto(window->weightEdit, "10000");
    window->bbnSnap->click();
    EXPECT_EQ(window->field("edtMZ")->text(), "32,000");
    EXPECT_EQ(window->field("edtJZ")->text(), "22,000");
    EXPECT_EQ(window->NetWeight, 22000);
}

TEST_F(TareWeighing, VoucherWithoutPriceIsRefused) {
    // A missing standard price gets its own message, not the range message used for a negative
    // one.
    loadedVoucher(225, {{"标准单价", nullptr}});
    auto window = open(225);
    typeInto(window->weightEdit, "10000");
    dialogs.expectMessage("该凭证没有标准单价，不能计算金额！");
    window->bbnSnap->click();
    EXPECT_FALSE(confirmsEnabled(*window));
}

TEST_F(TareWeighing, SettlementOnlyForTheSettlementRole) {
    for (const bool settles : {false, true}) {
        // Each pass uses its own voucher: 230 for the weigher alone, 231 with the settlement role.
        const int number = settles ? 231 : 230;
        env.main->RoleText = settles ? " 皮重员 结算员" : " 皮重员";
        loadedVoucher(number);
        auto window = open(number);
        EXPECT_FALSE(window->bbnToJS->isEnabled());
        typeInto(window->weightEdit, "10000");
        window->bbnSnap->click();
        EXPECT_EQ(window->bbnToJS->isEnabled(), settles);
        // Changing the admixture after the take withdraws the hand-over.
        typeInto(window->field("edtCZKZ"), "10");
        EXPECT_FALSE(window->bbnToJS->isEnabled());
    }
}

TEST_F(TareWeighing, ToSettlementStoresFirst) {
    env.main->RoleText = " 皮重员 结算员";
    loadedVoucher(240);
    auto window = open(240);
    typeInto(window->weightEdit, "10000");
    window->bbnSnap->click();
    // Settlement must open modally, marked as opened from the entry, on the same voucher number.
    dialogs.expectModal("TfmRKJS2", [](QDialog& settlement) {
        auto& opened = static_cast<hestova::workflows::TfmRKJS2&>(settlement);
        EXPECT_EQ(opened.OpenedFrom, hestova::OpenedFromEntry);
        EXPECT_EQ(opened.field("edtPZH")->text(), "240");
        return 0;
    });
    window->bbnToJS->click();
    EXPECT_EQ(stored("流程号", 240), "3");
    EXPECT_FALSE(window->isVisible());
}

// The text a list's grid shows in the first row under a column's caption.
QString cell(const hestova::workflows::WeighingListBase& list, const QString& caption) {
    const QAbstractItemModel* model = list.dbgrid1->model();
    for (int column = 0; column < model->columnCount(); ++column)
        if (model->headerData(column, Qt::Horizontal).toString() == caption)
            return model->index(0, column).data().toString();
    return "no column " + caption;
}

TEST_F(TareWeighing, ListsShowWeightsGroupedAndSayWhenTheyAreEmpty) {
    using hestova::workflows::WeighingListBase;
    struct Case {
        std::function<std::unique_ptr<WeighingListBase>()> make;
        int flowState;                                  // of the vouchers it lists
        std::vector<std::pair<QString, QString>> cells; // caption, text
        const char* whenEmpty;
    };
    // Turns a list type into a factory: the null pointer only carries the type, and each list is
    // built when its case runs, after the table is emptied.
    const auto make = [this]<typename List>(List*) {
        return [this] {
            return std::unique_ptr<WeighingListBase>(new List(env.main.get()));
        };
    };
    const std::vector<std::pair<QString, QString>> weighed{
        {"毛重", "30,000"}, {"皮重", "10,000"}, {"掺杂扣重", "1,000"}, {"净重", "19,000"}};
    // The first list shows flow state 2 with only the gross. The other two show state 3 with all
    // four weights, net 30000 − 10000 − 1000 = 19000. The second list has no empty text.
    const Case cases[] = {
        {make(static_cast<hestova::workflows::TfmRKKJ1*>(nullptr)), 2, {{"毛重", "30,000"}}, "没有数据"},
        {make(static_cast<hestova::workflows::TfmRKJS1*>(nullptr)), 3, weighed, ""},
        {make(static_cast<hestova::workflows::TfmRKFP1*>(nullptr)), 3, weighed, "没有数据"},
    };
    for (const Case& c : cases) {
        // Each list starts from an empty table so its empty text shows.
        env.admin.exec("delete from foodin");
        auto list = c.make();
        SCOPED_TRACE(list->objectName().toStdString());
        list->show();
        EXPECT_EQ(list->vouchers().recordCount(), 0);
        EXPECT_EQ(zv::forms::emptyText(list->dbgrid1), c.whenEmpty);
        for (const int number : {250, 251}) // two, so that the search opens none
            voucher(number, c.flowState, {{"毛重", 30000}, {"皮重", 10000}, {"掺杂扣重", 1000}});
        // The search reloads the grid with the two vouchers written after the list opened.
        list->actFindExecute();
        ASSERT_EQ(list->vouchers().recordCount(), 2);
        for (const auto& [caption, text] : c.cells)
            EXPECT_EQ(cell(*list, caption), text) << caption.toStdString();
    }
}

} // namespace
} // namespace weighing_testing
