// The inbound gross weighing: list, take, store, seal, print and the list's opening rules.
#include "RibbonActions.h"
#include "ScaleFeed.h"
#include "TfmRKZJ1.h"
#include "TfmRKZJ2.h"
#include "WeighingFixture.h"
#include "WindowOpener.h"
#include "devices/fwork.h"
#include "devices/jpeg_codec.h"

#include <QComboBox>
#include <QFile>

namespace weighing_testing {
namespace {

using hestova::OpenedFromEntry;
using hestova::OpenedFromList;
using hestova::workflows::TfmRKZJ1;
using hestova::workflows::TfmRKZJ2;

// Gross weighing is tested through TfmRKZJ2, the weighing window, and TfmRKZJ1, the list window
// that opens it.
class GrossWeighing : public WeighingTest {
protected:
    // The window is opened as the entry window opens it: shown without being modal and owned by
    // the caller.
    std::unique_ptr<TfmRKZJ2> open(int number, const char* branch = "一分厂") {
        auto window =
            std::make_unique<TfmRKZJ2>(env.main.get(), hestova::VoucherKey{branch, number}, OpenedFromEntry);
        window->show();
        return window;
    }

    // Opens the list as the ribbon does; `run` works in it while it is shown. `onShow` expects what the
    // list's show opens.
    void withList(const std::function<void(TfmRKZJ1&)>& run, const std::function<void()>& onShow = {}) {
        // The handler is registered before the ribbon opens the list. It checks that the global
        // fmRKZJ1 points to the shown list, and returns 0 as the dialog's result.
        dialogs.expectModal("TfmRKZJ1", [&](QDialog& window) {
            EXPECT_EQ(fmRKZJ1.get(), &window);
            run(static_cast<TfmRKZJ1&>(window));
            return 0;
        });
        // Expectations for what the list's show opens are set before the list opens.
        if (onShow)
            onShow();
        // The list is opened through the ribbon's own actRKZJ action, as the program opens it.
        for (const hestova::RibbonAction& action : hestova::ribbonActions())
            if (action.name == "actRKZJ")
                hestova::openWindow(action, env.main.get());
        // Once the modal list has returned, its global pointer must have been cleared.
        EXPECT_EQ(fmRKZJ1.get(), nullptr);
    }

    const hestova::GlobalWindow<TfmRKZJ1> fmRKZJ1{"fmRKZJ1"};

    // A weighing window the list opens: typed weight and stored when `weight` is given, else cancelled.
    void expectWeighing(int number, std::optional<int> weight = std::nullopt) {
        // Given a weight, the window types it, takes it and confirms with bbnOK, which stores the
        // voucher and closes the window. Without a weight, cxButton2 closes the window and nothing
        // is stored.
        dialogs.expectModal("TfmRKZJ2", [this, number, weight](QDialog& shown) {
            auto& window = static_cast<TfmRKZJ2&>(shown);
            EXPECT_EQ(window.voucher().number, number);
            EXPECT_EQ(window.OpenedFrom, OpenedFromList);
            if (weight) {
                typeInto(window.weightEdit, QString::number(*weight));
                window.bbnSnap->click();
                window.bbnOK->click();
            } else {
                window.cxButton2->click();
            }
            return 0;
        });
    }
};

// With the weighbridge showing 34560, the LED shows it zero-padded to six digits, "034560". The
// weight field is read-only and the confirms stay disabled until a take. The take writes two
// stamped snapshots and leaves FWork1 closed. The store advances 流程号 from 1 to 2, records 是否毛重修改
// as 否 because the weight came from the weighbridge, seals 密码2 and prints the weight grouped as
// 34,560.
TEST_F(GrossWeighing, TakeStampsSealsStoresAndPrints) {
    voucher(101, 1);
    switches({{1002, "1"}, {10012, "1"}});
    weighbridgeShowing(34560);
    auto window = open(101);
    EXPECT_EQ(window->field("edtDZ")->text(), "东山县河口乡");
    EXPECT_EQ(window->bbnOK->text(), "确认有效并打印");
    ASSERT_TRUE(ledShows(*window, "034560"));
    EXPECT_TRUE(window->weightEdit->isReadOnly());
    EXPECT_FALSE(confirmsEnabled(*window));

    window->bbnSnap->click();
    EXPECT_EQ(window->weightEdit->text(), "34560");
    EXPECT_TRUE(confirmsEnabled(*window));
    for (const char* file : {"101_ZJ1.jpg", "101_ZJ2.jpg"})
        EXPECT_FALSE(zv::readJpegFile(photo(file).toStdString()).isNull()) << file;
    EXPECT_FALSE(window->FWork1->isOpen());

    window->bbnOK->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(stored("流程号", 101), "2");
    EXPECT_EQ(stored("毛重", 101), "34560");
    EXPECT_EQ(stored("毛重员", 101), "李四");
    EXPECT_EQ(stored("重检MAC", 101), "00:1A:2B:3C:4D:5E");
    EXPECT_EQ(stored("是否毛重修改", 101), "否");
    EXPECT_NE(stored("密码2", 101, "foodin_key"), "");
    EXPECT_NE(printedText().find("34,560"), std::string::npos) << printedText();
}

// With the weighbridge off, the LED rests at "000000" in green.
TEST_F(GrossWeighing, GradeAndMoistureBesideTheLedAtRest) {
    voucher(102, 1);
    auto window = open(102);
    for (const auto& [control, text] : {std::pair{"edtDJ2", "二等"}, {"edtSF2", "16.5"}}) {
        ASSERT_NE(window->field(control), nullptr) << control;
        EXPECT_EQ(window->field(control)->text(), text);
    }
    EXPECT_EQ(window->led->Text(), "000000");
    EXPECT_EQ(window->led->LightColor(), QColor(0, 255, 0));
}

// A typed weight is recorded as 是否毛重修改 是. For this 收购性质, the print shows "25,000" twice, once for
// each copy. bbnOKNew keeps the window open. The 报表打印 ini value is put back because the
// constructor does not reset it.
TEST_F(GrossWeighing, StateReserveVoucherPrintsTheTwoCopyLayout) {
    voucher(102, 1, {{"收购性质", "国家临时存储"}});
    switches({{10012, "1"}});
    env.writeIni("登录", "报表打印", "1");
    auto window = open(102);
    typeInto(window->weightEdit, "25000");
    window->bbnSnap->click();
    window->bbnOKNew->click();
    env.writeIni("登录", "报表打印", "0");
    const std::string text = printedText();
    const auto first = text.find("25,000");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find("25,000", first + 1), std::string::npos) << text;
    EXPECT_EQ(stored("是否毛重修改", 102), "是");
    EXPECT_TRUE(window->isVisible());
}

struct Take {
    const char* name;
    const char* vehicle;
    const char* typed;
    std::vector<QString> messages;
    bool passes;
};

class GrossTake : public GrossWeighing, public ::testing::WithParamInterface<Take> {};

// Each listed message is expected before the take. When a take passes, a later edit of the weight
// disables the confirms again.
TEST_P(GrossTake, WeightAndMinimum) {
    const Take& take = GetParam();
    voucher(110, 1, {{"车马标志", take.vehicle}});
    auto window = open(110);
    for (const QString& message : take.messages)
        dialogs.expectMessage(message);
    typeInto(window->weightEdit, take.typed);
    window->bbnSnap->click();
    EXPECT_EQ(confirmsEnabled(*window), take.passes);
    if (take.passes) {
        typeInto(window->weightEdit, "9000"); // an edit after the take needs a new take
        EXPECT_FALSE(confirmsEnabled(*window));
    }
}

// 5000 is exactly the 大货车 minimum and passes, while 4999 is refused. 拖拉机 has no minimum, so it
// warns and still passes. Non-numbers and zero are refused. An 11-digit weight exceeds the 毛重
// column's range.
INSTANTIATE_TEST_SUITE_P(
    Takes, GrossTake,
    ::testing::Values(Take{"AboveMinimum", "大货车", "5000", {}, true},
                      Take{"BelowMinimum", "大货车", "4999", {"重量小于大货车最小斤数5000公斤！"}, false},
                      Take{"NoMinimum", "拖拉机", "800", {"提醒，拖拉机没有设置最小斤数！"}, true},
                      Take{"NotANumber", "大货车", "12a00", {"重检斤数必须是大于0的整数！"}, false},
                      Take{"Zero", "拖拉机", "0", {"重检斤数必须是大于0的整数！"}, false},
                      Take{"BeyondTheColumn", "大货车", "99999999999", {"“毛重”的数值超出范围！"}, false}),
    [](const ::testing::TestParamInfo<Take>& info) { return std::string(info.param.name); });

TEST_F(GrossWeighing, UnreadableWeighbridgeReading) {
    voucher(111, 1);
    weighbridgeShowing(0);
    auto window = open(111);
    // Clearing the LED makes the wait below see the reading from the weighbridge rather than the
    // LED's own rest zeros.
    window->led->setText({}); // it rests at 000000: wait for the indicator's own zeros
    ASSERT_TRUE(ledShows(*window, "000000"));
    dialogs.expectMessage("地磅读数“000000”不是有效的重量，请检查称重器！");
    window->bbnSnap->click();
    EXPECT_FALSE(confirmsEnabled(*window));
}

// The indicator stops in the middle of a weighing: the LED says so and the last weight is not taken.
TEST_F(GrossWeighing, SilentWeighbridgeIsNotWeighed) {
    // The configured name appears in the failure message. It is overwritten afterwards because the
    // ini outlives the test.
    voucher(113, 1);
    env.writeIni("称重器1", "name", "1号地磅");
    weighbridgeShowing(34560);
    auto window = open(113);
    ASSERT_TRUE(ledShows(*window, "034560"));
    simulator.terminate();
    simulator.waitForFinished(3000);
    EXPECT_TRUE(ledShows(*window, hestova::noWeightText));
    dialogs.expectMessage("地磅“1号地磅”没有传来重量，请检查称重器和连接线！");
    window->bbnSnap->click();
    env.writeIni("称重器1", "name", "xx");
    EXPECT_EQ(window->weightEdit->text(), "");
    EXPECT_FALSE(confirmsEnabled(*window));
}

// 二分厂 differs from the default branch 一分厂, so the take is refused.
TEST_F(GrossWeighing, VoucherOfAnotherBranchIsRefused) {
    voucher(112, 1, {}, "二分厂");
    auto window = open(112, "二分厂");
    typeInto(window->weightEdit, "20000");
    dialogs.expectMessage("缺省的分厂和该记录的分厂不一致！");
    window->bbnSnap->click();
    EXPECT_FALSE(confirmsEnabled(*window));
}

// After the take, the row moves on to 流程号 3. The conditional store then changes nothing, seals
// nothing and prints nothing, keeps the window open and drops the take. With cameras on, a second
// take is refused before any snapshot is written.
TEST_F(GrossWeighing, VoucherThatMovedOnIsNotStoredAgain) {
    voucher(120, 1);
    switches({{10012, "1"}});
    auto window = open(120);
    typeInto(window->weightEdit, "20000");
    window->bbnSnap->click();
    env.admin.exec("update foodin set 流程号=3,毛重=18000 where 凭证号=120");
    dialogs.expectMessage("凭证120已经不在入库重检的等待列表中！本次称重没有保存！");
    window->bbnOK->click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(stored("流程号", 120), "3");
    EXPECT_EQ(stored("毛重", 120), "18000");
    EXPECT_EQ(stored("密码2", 120, "foodin_key"), "");
    EXPECT_EQ(printedText(), "printed 0 files");
    EXPECT_FALSE(confirmsEnabled(*window));

    // A new take on it is refused before its photos are taken again.
    switches({{1002, "1"}});
    dialogs.expectMessage("凭证120已经不在入库重检的等待列表中！");
    window->bbnSnap->click();
    EXPECT_FALSE(QFile::exists(photo("120_ZJ1.jpg")));
    EXPECT_FALSE(confirmsEnabled(*window));
}

// 131 is an approved reweigh. A search for "复称" finds it alone, which opens it; storing 29000
// turns 是否重新毛重 into 是, while 130 keeps 否.
TEST_F(GrossWeighing, ApprovedReweighIsFoundAndUsedUp) {
    voucher(130, 1);
    voucher(131, 1, {{"是否重新毛重", "批准"}, {"毛重", 30000}});
    withList([&](TfmRKZJ1& list) {
        EXPECT_EQ(list.vouchers().recordCount(), 2);
        list.edtLX->setCurrentText("复称");
        expectWeighing(131, 29000);
        list.btnFind->click();
        // The close's refresh found nothing, so the next single hit (130, never re-weighed) is held back.
        EXPECT_EQ(list.SkipAutoOpen, 1);
        list.edtLX->setCurrentText("正常");
        list.btnFind->click();
        EXPECT_EQ(list.vouchers().recordCount(), 1);
        EXPECT_EQ(list.SkipAutoOpen, 0);
    });
    EXPECT_EQ(stored("是否重新毛重", 131), "是");
    EXPECT_EQ(stored("毛重", 131), "29000");
    EXPECT_EQ(stored("是否重新毛重", 130), "否");
}

// The list's show finds 140 alone and opens it; that weighing is cancelled. The search that was
// held back clears edtValue. At the end, no scripted dialog may still be waiting.
TEST_F(GrossWeighing, SingleHitsOpenUnlessHeldBack) {
    voucher(140, 1);
    withList(
        [&](TfmRKZJ1& list) {
            // The close's refresh found the one voucher again and did not reopen it.
            EXPECT_EQ(list.SkipAutoOpen, 0);
            voucher(141, 1);
            list.edtValue->setText("140");
            expectWeighing(140);
            list.btnFind->click();
            // That refresh found two: the next single hit is held back, the one after opens.
            EXPECT_EQ(list.SkipAutoOpen, 1);
            list.edtValue->setText("141");
            list.btnFind->click();
            EXPECT_EQ(list.SkipAutoOpen, 0);
            EXPECT_EQ(list.edtValue->text(), "");
            list.edtValue->setText("141");
            expectWeighing(141, 21000);
            list.btnFind->click();
            // 141 stored: the refresh finds 140 alone and holds it back; the next search opens it.
            EXPECT_EQ(list.vouchers().recordCount(), 1);
            expectWeighing(140);
            list.btnFind->click();
        },
        [&] { expectWeighing(140); }); // the show finds one voucher and opens it
    EXPECT_EQ(dialogs.pending(), 0u);
}

// A take on 150 does not follow a search that moves the window to 151: the weight field empties
// and the confirms are disabled. A search with no hit keeps the window on 151.
TEST_F(GrossWeighing, WindowSearchMovesToAnotherVoucher) {
    voucher(150, 1);
    voucher(151, 1, {{"姓名", "王小明"}});
    auto window = open(150);
    EXPECT_EQ(window->bbnOK->text(), "确认有效");
    EXPECT_EQ(window->bbnOKNew->text(), "确认有效并继续");
    typeInto(window->weightEdit, "20000");
    window->bbnSnap->click();
    window->edtCondition->setCurrentText("姓名");
    window->edtValue->setText("小明");
    window->cxButton1->click();
    EXPECT_EQ(window->voucher().number, 151);
    EXPECT_EQ(window->field("edtXM")->text(), "王小明");
    EXPECT_EQ(window->weightEdit->text(), ""); // 150's weight is not 151's
    EXPECT_FALSE(confirmsEnabled(*window));
    window->edtValue->setText("没有这个人");
    window->cxButton1->click();
    EXPECT_EQ(window->voucher().number, 151);
    EXPECT_FALSE(confirmsEnabled(*window));
}

} // namespace
} // namespace weighing_testing
