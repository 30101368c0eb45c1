// The detail and approval windows offscreen: requests from the detail window, their approval, and the
// approval window's history.
#include "ApprovalWindows.h"
#include "PhotoViewers.h"
#include "RequestText.h"
#include "RequestsFixture.h"
#include "TfmLog_Print.h"
#include "TfmOut_PZ2.h"
#include "TfmPZ1.h"
#include "TfmPZ2.h"
#include "TfmRKZJ1.h"
#include "TfmRKZJ2.h"
#include "excel/testing/openpyxl.h"
#include "forms/testing/scripted_dialogs.h"
#include "forms/testing/user_input.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace requests_testing;
using zv::excel::testing::openpyxlDump;
using zv::forms::IDNO;
using zv::forms::IDYES;
using zv::forms::testing::ScriptedDialogs;

// RequestsTest supplies env (database, main window, ini file, printing) and the helpers voucher(),
// stored() and request() used below.
class RequestWindows : public RequestsTest {
protected:
    // VoucherNo and Branch are set as properties before show(), so they are already in place when
    // the window first shows.
    template <typename Window>
    std::unique_ptr<Window> open(int number, const char* branch = kBranch) {
        auto window = std::make_unique<Window>(env.main.get());
        window->setProperty("VoucherNo", QString::number(number));
        window->setProperty("Branch", QString::fromUtf8(branch));
        window->show();
        return window;
    }
    // Approves the one pending request in the approval window.
    void approveTheRequest() {
        // The approval window is parented to the main window like the detail windows. Its pending
        // list is read when the window is shown.
        TfmApply_Accept approval(env.main.get());
        approval.show();
        // The scripted answer IDYES must be registered before trigger(), or the confirmation would
        // have no reply.
        ScriptedDialogs dialogs;
        dialogs.expectMessage("确信批准该申请？", IDYES);
        approval.actApply->trigger();
    }
};

TEST_F(RequestWindows, GrossReweighRequestIsApprovedAndSendsTheVoucherBack) {
    const DetailProfile& in = inboundDetail();
    voucher(in, 12, 2);
    {
        auto detail = open<TfmPZ2>(12);
        // At flow state 2 only the gross reweigh can be requested; the reprint is offered as a
        // request ("申请…") because the reprint column is still "否".
        ASSERT_TRUE(detail->actReZJ->isEnabled());
        EXPECT_FALSE(detail->actReKJ->isEnabled());
        EXPECT_FALSE(detail->actReJS->isEnabled());
        EXPECT_EQ(detail->actRePZ->text(), "申请凭证复打");
        ScriptedDialogs dialogs;
        dialogs.expectMessage("申请已经提交！");
        detail->actReZJ->trigger();
        // Submitting sets the gross column to "申请", which both disables the action and shows in
        // the edtCJFC box.
        EXPECT_FALSE(detail->actReZJ->isEnabled());
        EXPECT_EQ(static_cast<QLineEdit*>(detail->control("edtCJFC"))->text(), "申请");
    }
    EXPECT_EQ(stored(in, "是否重新毛重", 12), "申请");
    // The log row records the function, state "申请", the logged-in applicant and the fixed content
    // "重检复称", joined by "|".
    EXPECT_EQ(env.admin.queryText("select concat_ws('|',功能描述,状态,申请人,申请内容) from syslog_apply"),
              "重检复称|申请|沈审批|重检复称");
    // A freshly opened window reads the stored "申请" and keeps the action disabled, so the request
    // cannot be sent twice.
    EXPECT_FALSE(open<TfmPZ2>(12)->actReZJ->isEnabled());

    TfmApply_Accept approval(env.main.get());
    approval.show();
    ASSERT_EQ(approval.qrApply.recordCount(), 1);
    EXPECT_TRUE(approval.DBMemo1->isReadOnly());
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("确信批准该申请？", IDYES);
        approval.actApply->trigger();
    }
    // Approval removes the request from the pending list and sends the voucher back to flow state
    // 1 with the column "批准" and flag1 reset to 0.
    EXPECT_EQ(approval.qrApply.recordCount(), 0);
    EXPECT_EQ(stored(in, "流程号,是否重新毛重,flag1", 12), "1|批准|0");
    EXPECT_EQ(env.admin.queryText("select 凭证号 from v_foodin_rkzj1 where 是否重新毛重='批准'"), "12");
}

TEST_F(RequestWindows, FromTheBrowserAReweighIsRequestedApprovedAndWeighedAgain) {
    const DetailProfile& in = inboundDetail();
    voucher(in, 12, 2, {{"凭证录入时间", "2026-03-01 09:00:00"}, {"姓名", "张三"}, {"车马标志", "大货车"}});
    // The vehicle type is replaced with a known minimum weight of 5000, and the voucher gets a
    // foodin_key row, so the later weighing of 29500 runs against fixed data.
    env.admin.exec("delete from cartype where 车马标志='大货车'");
    env.admin.exec("insert into cartype(车马标志,最小重量) values ('大货车',5000)");
    env.admin.exec("insert into foodin_key(分厂,凭证号) values (?,12)", {kBranch});
    env.admin.exec("update sysvexo set content='0' where code in (1002,1003,10012)");
    TfmPZ1 browser(env.main.get());
    browser.show();
    browser.actFindExecute();
    ASSERT_EQ(browser.qrPZ().recordCount(), 1);
    {
        ScriptedDialogs dialogs;
        // The modal callback runs while the browser's double click holds the detail window open.
        // The nested message expectation goes on the same dialogs object, and 0 is the dialog's
        // result.
        dialogs.expectModal("TfmPZ2", [&](QDialog& shown) {
            auto& detail = static_cast<TfmPZ2&>(shown);
            EXPECT_EQ(detail.shown("姓名"), "张三");
            dialogs.expectMessage("申请已经提交！");
            detail.actReZJ->trigger();
            return 0;
        });
        browser.dbgrid1DblClick();
        // pending() of 0 proves the modal window and the message inside it both appeared.
        EXPECT_EQ(dialogs.pending(), 0u);
    }
    approveTheRequest();
    EXPECT_EQ(stored(in, "流程号,是否重新毛重", 12), "1|批准");

    // The gross weighing list finds it as its one waiting voucher and opens it at once.
    env.main->RoleText = " 毛重员";
    env.writeIni("登录", "分厂", kBranch);
    ScriptedDialogs dialogs;
    dialogs.expectModal("TfmRKZJ2", [](QDialog& shown) {
        auto& weighing = static_cast<TfmRKZJ2&>(shown);
        EXPECT_EQ(weighing.voucher().number, 12);
        // setText does not emit textEdited in Qt, so the signal is emitted by hand to run the
        // window's edit handling.
        weighing.weightEdit->setText("29500");
        emit weighing.weightEdit->textEdited("29500");
        weighing.bbnSnap->click();
        weighing.bbnOK->click();
        return 0;
    });
    TfmRKZJ1 list(env.main.get());
    list.show();
    EXPECT_EQ(dialogs.pending(), 0u);
    // The second weighing moves the voucher to state 2, turns the approved "批准" into "是" and
    // stores the new gross weight.
    EXPECT_EQ(stored(in, "流程号,是否重新毛重,毛重", 12), "2|是|29500");
}

TEST_F(RequestWindows, QualityChangeRecordsTheEditedColumnsOnly) {
    const DetailProfile& in = inboundDetail();
    voucher(in, 3, 1);
    auto detail = open<TfmPZ2>(3);
    ASSERT_TRUE(detail->actReLuru->isEnabled());
    {
        // With nothing edited, the confirmation is followed by a refusal and no request is made.
        ScriptedDialogs dialogs;
        dialogs.expectMessage("确信要申请修改当前数据？", IDYES)
            .expectMessage("您还没有修改任何内容，请您修改后再提交申请！");
        detail->actReLuru->trigger();
    }
    auto* impurity = static_cast<QLineEdit*>(detail->control("edtZZ"));
    // A comma decimal is not a number: the request is refused and, as checked below, no log row is
    // written.
    impurity->setText("1,5");
    emit impurity->textEdited("1,5");
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("“杂质”必须是数字！");
        detail->actReLuru->trigger();
    }
    EXPECT_EQ(env.admin.queryText("select count(*) from syslog_apply"), "0");
    impurity->setText("0.8");
    emit impurity->textEdited("0.8");
    // Another terminal weighs the voucher meanwhile: that is not part of the request.
    env.admin.exec("update foodin set 毛重=31000,流程号=2 where 凭证号=3");
    detail->row().fieldByName("水分").setText("16");
    detail->row().fieldByName("杂质").setText("0.8");
    // Setting 杂质 to its stored value leaves it in the text, because the value typed earlier
    // already differs from the stored one.
    detail->row().fieldByName("地址").setText("东街;3号");
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("确信要申请修改当前数据？", IDYES).expectMessage("申请已经提交！");
        detail->actReLuru->trigger();
    }
    const QString text = QString::fromStdString(
        env.admin.queryText("select 申请内容 from syslog_apply where 功能描述='检质修改'"));
    // Columns are listed in edit order. The stored 1.0 is written as "1", an empty old address
    // gives "地址:->", and the ";" inside the new address is escaped as "\;".
    EXPECT_EQ(text, "水分:15.5->16;杂质:1->0.8;地址:->东街\\;3号;");

    approveTheRequest();
    // Approval unescapes the address back to "东街;3号" and marks the column "是".
    EXPECT_EQ(stored(in, "水分,杂质,地址,毛重,流程号,是否检质修改", 3), "16.0|0.8|东街;3号|31000|2|是");
}

TEST_F(RequestWindows, QualityChangeValuesAreCheckedAsTheRequestIsMade) {
    const DetailProfile& in = inboundDetail();
    voucher(in, 4, 1, {{"姓名", "张三"}});
    auto detail = open<TfmPZ2>(4);
    const struct {
        const char* control;
        QString typed;
        const char* refusal;
    } refused[] = {
        {"edtXM", QString(21, QChar(0x674E)), "“售粮人”的内容太长！"}, // 21 characters for 20
        {"edtXM", "Li'; drop table foodin; --", "“售粮人”的内容太长！"},
        {"edtCZKZ", "3000000000", "“掺杂扣重”的数值超出范围！"},
        {"edtZZ", "123456.7", "“杂质”的数值超出范围！"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.typed.toStdString());
        auto* box = static_cast<QLineEdit*>(detail->control(r.control));
        const QString before = box->text();
        box->setText(r.typed);
        emit box->textEdited(r.typed);
        ScriptedDialogs dialogs;
        dialogs.expectMessage(r.refusal);
        detail->actReLuru->trigger();
        // Every refusal is shown under the caption "提醒".
        EXPECT_EQ(dialogs.shown().at(0).caption, "提醒");
        EXPECT_EQ(env.admin.queryText("select count(*) from syslog_apply"), "0");
        // Restoring the box means each case starts from the stored value with only its own box
        // changed.
        box->setText(before);
        emit box->textEdited(before);
    }

    // A name of 20 characters with the separators is requested, shown to the approver as it was
    // typed, and approved.
    const QString name = "Li'; drop foodin; --";
    auto* seller = static_cast<QLineEdit*>(detail->control("edtXM"));
    seller->setText(name);
    emit seller->textEdited(name);
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("确信要申请修改当前数据？", IDYES).expectMessage("申请已经提交！");
        detail->actReLuru->trigger();
    }
    TfmApply_Accept approval(env.main.get());
    approval.show();
    // The approver sees the ";" in the name unescaped, although the stored text escapes it.
    const QString typed = "姓名:张三->" + name + ";";
    EXPECT_EQ(approval.DBMemo1->toPlainText(), typed);
    const QAbstractItemModel* grid = approval.DBGrid1->model();
    EXPECT_EQ(grid->index(0, 6).data().toString().toStdString(), typed.toStdString()); // 申请内容
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("确信批准该申请？", IDYES);
        approval.actApply->trigger();
    }
    // The whole 20-character name, separators included, is stored as typed.
    EXPECT_EQ(stored(in, "姓名,是否检质修改", 4), (name + "|是").toStdString());
}

// Quality and price values a grain voucher cannot hold are refused as their box is left and again as
// the change is requested, naming the box; nothing is requested. The ends of the ranges are requested.
TEST_F(RequestWindows, ImpossibleQualityValuesAreRefusedAsTheBoxIsLeftAndAtTheRequest) {
    // PriceMode is saved here and restored at the end of the test.
    env.admin.exec("update sysvexo set content='0' where code=1010");
    const QString priceMode = env.main->PriceMode;
    env.main->PriceMode = "实际单价"; // a new moisture is priced without messages
    // The same voucher number 6 exists in both the inbound and outbound tables, one for each
    // window in the cases.
    voucher(inboundDetail(), 6, 1, {{"实际单价", 1183}});
    voucher(outboundDetail(), 6, 1, {{"实际单价", 1300}});
    const struct {
        int window;
        const char* control;
        const char* typed;
        const char* message;
    } refused[] = {
        {0, "edtSF", "101", "“水分”的数值超出范围！"},
        {0, "edtSF", "-3", "“水分”的数值超出范围！"},
        {0, "edtRZ", "-700", "“容重”的数值超出范围！"},
        {0, "edtRZ", "0.04", "“容重”的数值超出范围！"}, // stored with one place: 0.0
        {0, "edtZZ", "-5", "“杂质”的数值超出范围！"},
        {0, "edtSM", "-1", "“生霉”的数值超出范围！"},
        {0, "edtZJM", "100.5", "“整精米”的数值超出范围！"},
        {0, "edtDanJia", "-1300", "“实际单价”的数值超出范围！"},
        {0, "edtCZKZ", "-5", "“掺杂扣重”的数值超出范围！"},
        {1, "edtSF", "99999", "“水分”的数值超出范围！"},
        {1, "edtRZ", "0", "“容重”的数值超出范围！"},
        {1, "edtDanJia", "-1300", "“实际单价”的数值超出范围！"},
    };
    // Text goes into the combo box's line edit when the control is a list. Empty text deletes the
    // selection instead of typing.
    const auto keyIn = [](VoucherDetailBase& window, const char* control, const QString& text) {
        QWidget* box = window.control(control);
        box->setFocus(Qt::MouseFocusReason);
        QLineEdit* line =
            window.list(control) ? window.list(control)->lineEdit() : static_cast<QLineEdit*>(box);
        line->selectAll();
        if (text.isEmpty())
            QTest::keyClick(line, Qt::Key_Delete);
        else
            QTest::keyClicks(line, text);
    };
    // One window at a time, active, so that the focus moves as an operator moves it.
    const auto activate = [](QWidget& window) {
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window);
    };
    std::unique_ptr<VoucherDetailBase> shownWindow;
    int shownIndex = -1;
    for (const auto& r : refused) {
        // The window is reopened only when the cases switch between inbound (0) and outbound (1).
        // reset() destroys the old window before the new one opens.
        if (r.window != shownIndex) {
            shownWindow.reset();
            shownWindow = r.window == 0 ? std::unique_ptr<VoucherDetailBase>(open<TfmPZ2>(6))
                                        : std::unique_ptr<VoucherDetailBase>(open<TfmOut_PZ2>(6));
            shownIndex = r.window;
            ASSERT_TRUE(activate(*shownWindow));
        }
        VoucherDetailBase& window = *shownWindow;
        SCOPED_TRACE(window.windowTitle().toStdString() + " " + r.control + " " + r.typed);
        const QString before = window.shown("实际单价");
        QWidget* box = window.control(r.control);
        // The current text is kept so that the box can be put back after the case.
        const QString kept = window.list(r.control) ? window.list(r.control)->currentText()
                                                    : static_cast<QLineEdit*>(box)->text();
        ScriptedDialogs dialogs;
        keyIn(window, r.control, r.typed);
        dialogs.expectMessage(r.message);
        // Tab leaves the box, which shows the refusal; focus stays in the box, so the operator
        // cannot move on.
        QTest::keyClick(box, Qt::Key_Tab);
        QTest::qWait(10);
        EXPECT_EQ(dialogs.pending(), 0u);
        EXPECT_TRUE(box->hasFocus());
        // The price box is itself the value being refused, so the price check applies only to the
        // other boxes.
        if (std::string(r.control) != "edtDanJia") {
            EXPECT_EQ(window.shown("实际单价"), before); // nothing is priced from it
        }

        // The same value is refused again when the request is made, and neither request table gets
        // a row.
        dialogs.expectMessage(r.message);
        window.actReLuru->trigger();
        EXPECT_EQ(dialogs.pending(), 0u);
        EXPECT_EQ(env.admin.queryText("select count(*) from syslog_apply") + "," +
                      env.admin.queryText("select count(*) from syslog_apply_out"),
                  "0,0");
        // Typing the kept value back and leaving the box clears the refusal before the next case.
        keyIn(window, r.control, kept);
        QTest::keyClick(box, Qt::Key_Tab);
    }

    // The ends of the ranges are requested and approved.
    shownWindow.reset();
    const auto detail = open<TfmPZ2>(6);
    TfmPZ2& inbound = *detail;
    ASSERT_TRUE(activate(inbound));
    // 100, 0.1 and 0 are the accepted ends of their ranges. 0.1 is kept; 0.04 above rounds to 0.0
    // at one decimal place and is refused.
    for (const auto& [control, value] : {std::pair{"edtZZ", "100"}, {"edtRZ", "0.1"}, {"edtSM", "0"}}) {
        keyIn(inbound, control, value);
        QTest::keyClick(inbound.control(control), Qt::Key_Tab);
    }
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("确信要申请修改当前数据？", IDYES).expectMessage("申请已经提交！");
        inbound.actReLuru->trigger();
    }
    approveTheRequest();
    EXPECT_EQ(stored(inboundDetail(), "杂质,容重,是否检质修改", 6), "100.0|0.1|是");
    env.main->PriceMode = priceMode;
}

// A stored request carrying a value a grain voucher cannot hold (written past the detail window) is
// not approved: the approver is told which value, the voucher keeps its values, the request waits.
TEST_F(RequestWindows, ApprovalRefusesAnImpossibleValueOfAStoredRequest) {
    voucher(inboundDetail(), 7, 1);
    voucher(outboundDetail(), 7, 1, {{"实际单价", 1300}});
    const struct {
        const char* requestTable;
        const char* text;
        const char* message;
        const char* columns;
        const char* kept;
    } cases[] = {
        {"syslog_apply", "水分:15.5->101;", "“水分”的数值超出范围，不能批准！", "水分,是否检质修改",
         "15.5|申请"},
        {"syslog_apply", "杂质:1.0->-5;", "“杂质”的数值超出范围，不能批准！", "杂质,是否检质修改",
         "1.0|申请"},
        {"syslog_apply", "容重:->0.04;", "“容重”的数值超出范围，不能批准！",
         "coalesce(容重,'-'),是否检质修改", "-|申请"},
        // Named by the detail window's label, as the request names them.
        {"syslog_apply", "姓名:->李李李李李李李李李李李李李李李李李李李李李;",
         "“售粮人”的内容太长，不能批准！", "coalesce(姓名,'-'),是否检质修改", "-|申请"},
        {"syslog_apply", "姓名:王五->张三;", "“售粮人”在申请之后已经被修改，不能批准！",
         "coalesce(姓名,'-'),是否检质修改", "-|申请"},
        {"syslog_apply_out", "实际单价:1300.0->-1300;", "“单价”的数值超出范围，不能批准！",
         "实际单价,是否检质修改", "1300.0|申请"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The request table decides both the profile whose voucher is checked and the approval
        // window that is opened.
        const bool inbound = c.requestTable == std::string("syslog_apply");
        const DetailProfile& profile = inbound ? inboundDetail() : outboundDetail();
        // Each case starts with one request in an empty table and the voucher's quality column
        // marked "申请".
        env.admin.exec(std::string("delete from ") + c.requestTable);
        env.admin.exec(std::string("update ") + profile.flow.counter.table +
                       " set 是否检质修改='申请' where 凭证号=7");
        env.admin.exec(std::string("insert into ") + c.requestTable +
                           "(分厂,凭证号,功能描述,状态,申请人,申请内容,申请时间) "
                           "values ('一分厂',7,'检质修改','申请','张申请',?,now())",
                       {c.text});
        std::unique_ptr<ApprovalWindowBase> approval;
        if (inbound)
            approval = std::make_unique<TfmApply_Accept>(env.main.get());
        else
            approval = std::make_unique<TfmOut_Apply_Accept>(env.main.get());
        approval->show();
        ScriptedDialogs dialogs;
        // The refusal follows the confirmation. The voucher keeps its values and the request stays
        // "申请".
        dialogs.expectMessage("确信批准该申请？", IDYES).expectMessage(c.message);
        approval->actApply->trigger();
        EXPECT_EQ(dialogs.pending(), 0u);
        EXPECT_EQ(stored(profile, c.columns, 7), c.kept);
        EXPECT_EQ(env.admin.queryText(std::string("select group_concat(状态) from ") + c.requestTable +
                                          " where 申请内容=?",
                                      {c.text}),
                  "申请");
    }
}

// A quality change checks what the user can change: a stored value out of range in a box he cannot
// change blocks no request. In the standard-price mode a moisture that turns the price it recomputes
// negative is named with the moisture typed.
TEST_F(RequestWindows, QualityChangeChecksWhatTheUserCanChange) {
    const DetailProfile& in = inboundDetail();
    env.admin.exec(
        "insert ignore into wetprice(原粮品名,收购性质,水分,价格) values ('玉米','议价',14.0,1220)");
    env.admin.exec("update sysvexo set content=? where code=?", {"水分", 1025});
    env.admin.exec("update sysvexo set content='0' where code=1010");
    env.main->PriceMode = "标准单价";
    const struct {
        const char* control;
        const char* typed;
        const char* refusal; // none: the request is made
    } cases[] = {
        {"edtZZ", "0.8", nullptr},
        {"edtSF", "98", "“水分”的数值超出范围！水分为98时单价小于0。"},
        {"edtSF", "97", nullptr},
    };
    int number = 11;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case gets its own voucher (12, 13, 14) with a negative stored standard price the
        // window does not let the user edit.
        voucher(in, ++number, 2, {{"标准单价", -5}}); // read-only in the window
        auto detail = open<TfmPZ2>(number);
        // Moisture is a combo box, so its exit handler is called directly to run the price
        // recomputation; plain boxes just emit textEdited.
        if (detail->list(c.control)) {
            QLineEdit* line = detail->list(c.control)->lineEdit();
            line->selectAll();
            QTest::keyClicks(line, c.typed);
            detail->edtSFExit();
        } else {
            auto* box = static_cast<QLineEdit*>(detail->control(c.control));
            box->setText(c.typed);
            emit box->textEdited(c.typed);
        }
        ScriptedDialogs dialogs;
        if (c.refusal)
            dialogs.expectMessage(c.refusal);
        else
            dialogs.expectMessage("确信要申请修改当前数据？", IDYES).expectMessage("申请已经提交！");
        detail->actReLuru->trigger();
        EXPECT_EQ(dialogs.pending(), 0u);
        // An accepted case leaves exactly one request row for its voucher; a refused one leaves
        // none.
        EXPECT_EQ(env.admin.queryText("select count(*) from syslog_apply where 凭证号=?", {number}),
                  c.refusal ? "0" : "1");
    }
}

TEST_F(RequestWindows, OpeningTheMoistureListIsNotLeavingTheMoistureBox) {
    // With this setting '1', the moisture must match an existing entry, unlike the other tests,
    // which set it to '0'.
    env.admin.exec("update sysvexo set content='1' where code=1010");
    voucher(inboundDetail(), 5, 1);
    auto detail = open<TfmPZ2>(5);
    QApplication::setActiveWindow(detail.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(detail.get()));
    QComboBox* moisture = detail->list("edtSF");
    moisture->setFocus(Qt::MouseFocusReason);
    moisture->lineEdit()->selectAll();
    QTest::keyClicks(moisture->lineEdit(), "15.7");
    ScriptedDialogs dialogs;
    // Opening the drop-down moves focus but is not leaving the box, so no message appears and 15.7
    // stays.
    moisture->showPopup(); // no fixed-moisture message
    moisture->hidePopup();
    EXPECT_EQ(detail->shown("水分"), "15.7");
    dialogs.expectMessage("水分输入有误，必须输入库中已有的水分！");
    // Moving to another box does count as leaving: the unknown moisture is refused and the box is
    // cleared.
    detail->control("edtZZ")->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_EQ(detail->shown("水分"), "");
}

TEST_F(RequestWindows, NewMoistureRecomputesThePriceThatTheRequestCarries) {
    const DetailProfile& in = inboundDetail();
    env.admin.exec(
        "insert ignore into wetprice(原粮品名,收购性质,水分,价格) values ('玉米','议价',14.0,1220)");
    // The wetprice row gives 玉米/议价 at moisture 14.0 the price 1220, which appears as the new
    // standard price below.
    env.admin.exec("update sysvexo set content=? where code=?", {"水分", 1025});
    env.admin.exec("update sysvexo set content='0' where code=1010");
    env.main->PriceMode = "标准单价";
    voucher(in, 8, 2);
    auto detail = open<TfmPZ2>(8);
    QLineEdit* moisture = detail->list("edtSF")->lineEdit();
    moisture->selectAll();
    QTest::keyClicks(moisture, "16.5");
    detail->edtSFExit();
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("确信要申请修改当前数据？", IDYES).expectMessage("申请已经提交！");
        detail->actReLuru->trigger();
    }
    const std::string text = env.admin.queryText("select 申请内容 from syslog_apply where 凭证号=8");
    // rfind with position 0 checks that the text starts with the moisture change.
    EXPECT_EQ(text.rfind("水分:15.5->16.5;", 0), 0u) << text;
    EXPECT_NE(text.find("实际单价:->1183;"), std::string::npos) << text;
    EXPECT_NE(text.find("标准单价:->1220;"), std::string::npos) << text;

    approveTheRequest();
    // Approval stores the recomputed prices, while 实际水分 keeps 15.5.
    EXPECT_EQ(stored(in, "水分,实际单价,标准单价,实际水分", 8), "16.5|1183.0|1220.0|15.5");
}

// A moisture allowance (1022) that is not a number counts as none: the actual moisture is the moisture.
TEST_F(RequestWindows, MoistureAllowanceThatIsNoNumberCountsAsNone) {
    const DetailProfile& in = inboundDetail();
    const std::string allowance = env.admin.queryText("select content from sysvexo where code=1022");
    // The empty allowance is restored only after the request, just before the text is read.
    env.admin.exec("update sysvexo set content='' where code=1022");
    env.admin.exec("update sysvexo set content='0' where code=1010");
    voucher(in, 10, 2);
    auto detail = open<TfmPZ2>(10);
    QLineEdit* moisture = detail->list("edtSF")->lineEdit();
    moisture->selectAll();
    QTest::keyClicks(moisture, "16.5");
    {
        ScriptedDialogs dialogs; // no message
        detail->edtSFExit();
        dialogs.expectMessage("确信要申请修改当前数据？", IDYES).expectMessage("申请已经提交！");
        detail->actReLuru->trigger();
    }
    env.admin.exec("update sysvexo set content=? where code=1022", {allowance});
    const std::string text = env.admin.queryText("select 申请内容 from syslog_apply where 凭证号=10");
    // With no allowance, the actual moisture equals the typed 16.5.
    EXPECT_NE(text.find("实际水分:->16.5;"), std::string::npos) << text;
}

TEST_F(RequestWindows, ApproveAllAppliesEachAndListsTheRefused) {
    const DetailProfile& in = inboundDetail();
    voucher(in, 1, 2);
    voucher(in, 2, 3);
    voucher(in, 3, 1);
    request(in, 1, RequestKind::QualityChange, "水分:15.5->16;");
    // Voucher 2 is at flow state 3, so its gross reweigh fails; its request id is kept to match
    // the listed refusal.
    const qint64 refused = request(in, 2, RequestKind::GrossReweigh, "重检复称");
    request(in, 3, RequestKind::VoucherReprint, "凭证复打");
    TfmApply_Accept approval(env.main.get());
    approval.show();
    ASSERT_EQ(approval.qrApply.recordCount(), 3);
    ScriptedDialogs dialogs;
    dialogs.expectMessage("确信批准所有申请？", IDYES)
        .expectMessage(
            QString("以下申请没有批准：\n%1号申请（凭证号2，重检复称）：凭证已经不在可以重检复称的流程！")
                .arg(refused));
    // The other two are approved. Only the refused one stays pending, and the message lists each
    // refusal by id, voucher and function.
    approval.actApplyAll->trigger();
    EXPECT_EQ(approval.qrApply.recordCount(), 1);
    // Moisture is stored as 16.0, voucher 2 keeps state 3, and the reprint becomes "批准".
    EXPECT_EQ(stored(in, "水分", 1) + "," + stored(in, "流程号", 2) + "," + stored(in, "是否重打凭证", 3),
              "16.0,3,批准");
}

TEST_F(RequestWindows, HistoryOfAVoucherIncludesTheLastDayNewestFirst) {
    // Only the 03-01 00:00 and 03-05 23:59 rows should match: 02-28 and 03-06 are outside the
    // dates, 78 is another voucher, and the 03-03 row is still "申请".
    const char* rows[][3] = {{"77", "2026-03-01 00:00:00", "批准"}, {"77", "2026-03-05 23:59:00", "拒绝"},
                             {"77", "2026-03-06 00:00:00", "批准"}, {"77", "2026-02-28 23:59:59", "批准"},
                             {"78", "2026-03-02 10:00:00", "批准"}, {"77", "2026-03-03 10:00:00", "申请"}};
    for (const auto& row : rows)
        env.admin.exec("insert into syslog_apply(分厂,凭证号,功能描述,状态,申请人,申请时间) values "
                       "('一分厂',?,'凭证复打',?,'张申请',?)",
                       {row[0], row[2], row[1]});
    TfmApply_Accept approval(env.main.get());
    approval.show();
    approval.edtPZH->setText("77");
    approval.edtStart->setDate(QDate(2026, 3, 1));
    approval.edtEnd->setDate(QDate(2026, 3, 5));
    approval.actFind->trigger();
    QStringList times;
    for (int row = 0; row < approval.qrApply_History.recordCount(); ++row) {
        approval.qrApply_History.moveTo(row);
        times << QString::fromStdString(approval.qrApply_History.fieldByName("申请时间").asText());
    }
    EXPECT_EQ(times, QStringList({"2026-03-05 23:59:00", "2026-03-01 00:00:00"}));

    // A voucher number that is not all digits is refused before any search.
    approval.edtPZH->setText("7x");
    ScriptedDialogs dialogs;
    dialogs.expectMessage("凭证号必须是数字！");
    approval.actFind->trigger();
}

// The history's export writes the request texts as the window shows them, without their escapes.
TEST_F(RequestWindows, HistoryExportWritesTheRequestTextsAsShown) {
    const QString typed = "地址:东街->东街;3号 \"北\\院\";车牌号:->鲁A-12>3;";
    // The stored text carries escapes and the displayed one does not; ASSERT_NE makes sure the two
    // differ, so the check can tell them apart.
    const QString stored =
        encodeChanges({{"地址", "东街", "东街;3号 \"北\\院\""}, {"车牌号", "", "鲁A-12>3"}});
    ASSERT_NE(stored, typed);
    env.admin.exec("insert into syslog_apply(分厂,凭证号,功能描述,状态,申请人,申请内容,申请时间) values "
                   "('一分厂',5,'检质修改','批准','张申请',?,now()),"
                   "('一分厂',6,'凭证复打','拒绝','张申请','凭证复打',now()-interval 1 hour)",
                   {stored.toStdString()});
    TfmApply_Accept approval(env.main.get());
    approval.show();
    const QAbstractItemModel* grid = approval.DBGrid2->model();
    // Row 0 is the newer request, inserted one hour after the "凭证复打" row.
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->index(0, 6).data().toString().toStdString(), typed.toStdString()); // 申请内容

    QTemporaryDir folder;
    ScriptedDialogs dialogs;
    // The scripted save name has no extension; the export adds ".xlsx", and the file is read back
    // through openpyxl.
    dialogs.expectSaveFile(folder.filePath("审批历史查询")).expectMessage("导出Excel成功!");
    approval.actOutExcel->trigger();
    const QJsonObject cells = openpyxlDump(folder.filePath("审批历史查询.xlsx"))["sheets"]
                                  .toArray()[0]
                                  .toObject()["cells"]
                                  .toObject();
    // Column G holds the request text: G1 is the header, G2 the unescaped change text and G3 the
    // plain reprint text.
    const std::pair<const char*, QString> expected[] = {
        {"G1", "申请内容"}, {"G2", typed}, {"G3", "凭证复打"}};
    for (const auto& [cell, text] : expected)
        EXPECT_EQ(cells[cell].toObject()["value"].toString().toStdString(), text.toStdString()) << cell;
}

TEST_F(RequestWindows, DeletionNeedsRightAndAnEarlyFlowState) {
    const DetailProfile& in = inboundDetail();
    voucher(in, 4, 2, {{"检验单号", 44}, {"姓名", "张三"}});
    voucher(in, 5, 3);
    // Voucher 5 is at flow state 3, too late for deletion even with the right.
    EXPECT_FALSE(open<TfmPZ2>(5)->actPZdelete->isEnabled());
    auto detail = open<TfmPZ2>(4);
    ASSERT_TRUE(detail->actPZdelete->isEnabled());
    {
        ScriptedDialogs dialogs;
        // The second confirmation answered No keeps the voucher; both must be Yes to delete.
        dialogs.expectMessage("确信要删除该条数据？", IDYES)
            .expectMessage("再确认一次，确信要删除该条数据？", IDNO);
        detail->actPZdelete->trigger();
    }
    EXPECT_EQ(stored(in, "凭证号", 4), "4");
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("确信要删除该条数据？", IDYES)
            .expectMessage("再确认一次，确信要删除该条数据？", IDYES);
        detail->actPZdelete->trigger();
    }
    EXPECT_EQ(stored(in, "凭证号", 4), "");
    // The deletion log keeps the inspection number (检验单号) and the name, so the deleted voucher can
    // still be identified.
    EXPECT_EQ(env.admin.queryText("select 申请内容 from syslog_apply where 功能描述='凭证删除'"),
              "质检单号：44,张三");

    // Without the PZlook right, even a state-1 voucher cannot be deleted. Only the read and edit
    // rows are set back to '1'.
    env.admin.exec("update 角色权限表 set 权限='0' where 角色名='501' and 模块名='PZlook'");
    voucher(in, 6, 1);
    EXPECT_FALSE(open<TfmPZ2>(6)->actPZdelete->isEnabled());
    env.admin.exec("update 角色权限表 set 权限='1' where 角色名='501' and 模块名='PZlook' and 控制编码 in "
                   "('read','edit')");
}

TEST_F(RequestWindows, OutboundReturnToStockAsksAndIsRefusedOnceDone) {
    const DetailProfile& out = outboundDetail();
    voucher(out, 120, 3);
    env.writeIni("出库", "出库凭证号", "130");
    {
        auto detail = open<TfmOut_PZ2>(120);
        ScriptedDialogs dialogs;
        dialogs.expectMessage("确信该凭证要退库？", IDYES).expectMessage("退库操作成功！");
        detail->actTK->trigger();
    }
    // The ini number 130 makes the new voucher 131. It holds the swapped weights, restarts at
    // state 1 and refers back to 120 in f5.
    EXPECT_EQ(stored(out, "皮重,毛重,流程号,f5", 131), "30000|10000|1|120");
    auto detail = open<TfmOut_PZ2>(131);
    ScriptedDialogs dialogs;
    dialogs.expectMessage("该凭证号已经完成退库！");
    detail->actTK->trigger();
}

TEST_F(RequestWindows, DirectReprintApprovesOnTheSpotAndPrintsTheStepOfTheFlowState) {
    const DetailProfile& in = inboundDetail();
    // An approved reprint with this role prints at once instead of requesting. Flow state 4 uses
    // the stage of state 3, switch 10013.
    env.main->RoleText = "皮重员";
    env.printIntoPdfFolder();
    for (const char* printSwitch : {"0", "1"}) {
        env.clearPrinted();
        env.admin.exec("update sysvexo set content=? where code=10013", {printSwitch});
        env.admin.exec("delete from foodin");
        voucher(in, 9, 4, {{"是否重打凭证", "批准"}, {"姓名", "李五"}});
        auto detail = open<TfmPZ2>(9);
        ASSERT_EQ(detail->actRePZ->text(), "凭证复打");
        detail->actRePZ->trigger();
        EXPECT_FALSE(detail->actRePZ->isEnabled());
        // The direct reprint logs itself as already approved, with the logged-in user as
        // applicant.
        EXPECT_EQ(env.admin.queryText(
                      "select concat_ws('|',状态,申请人) from syslog_apply where 凭证号=9 order by 编号 "
                      "desc limit 1"),
                  "批准|沈审批");
        const std::string printed = env.printedText();
        // With switch 10013 at "0" nothing is printed and the column stays "批准".
        if (std::string(printSwitch) == "0") {
            EXPECT_EQ(printed, "printed 0 files");
            EXPECT_EQ(stored(in, "是否重打凭证", 9), "批准");
        } else {
            EXPECT_NE(printed.find("李五"), std::string::npos) << printed;
        }
    }
}

TEST_F(RequestWindows, SettlementReprintIsRequestedOrPrintedAtOnceWhenApproved) {
    const DetailProfile& in = inboundDetail();
    env.main->RoleText = "结算员";
    env.printIntoPdfFolder();
    env.clearPrinted();
    // Setting 1101 is set to '1' for both settlement-reprint cases below.
    env.admin.exec("update sysvexo set content='1' where code=1101");
    voucher(in, 30, 4);
    voucher(in, 31, 4, {{"是否重打结算", "批准"}, {"结算员", "王结算"}});
    {
        auto detail = open<TfmPZ2>(30);
        ASSERT_EQ(detail->actReJS->text(), "申请结算复打");
        ScriptedDialogs dialogs;
        dialogs.expectMessage("申请已经提交！");
        detail->actReJS->trigger();
        // After a settlement reprint request, cbTP is not visible.
        EXPECT_FALSE(detail->actReJS->isEnabled());
        EXPECT_FALSE(detail->cbTP->isVisible());
    }
    EXPECT_EQ(stored(in, "是否重打结算", 30), "申请");
    auto detail = open<TfmPZ2>(31);
    ASSERT_EQ(detail->actReJS->text(), "结算复打");
    // An approved settlement reprint prints at once with the clerk's name, sets the column to "是"
    // and logs an approved row.
    detail->actReJS->trigger();
    EXPECT_NE(env.printedText().find("结算员：王结算"), std::string::npos) << env.printedText();
    EXPECT_EQ(stored(in, "是否重打结算", 31), "是");
    EXPECT_EQ(env.admin.queryText("select 状态 from syslog_apply where 凭证号=31"), "批准");
}

TEST_F(RequestWindows, PhotosOfTheVoucherOpenInItsKindsViewer) {
    // The viewers must be created first; the photo action then opens the outbound kind's viewer
    // modally.
    createPhotoViewers(env.main.get());
    voucher(outboundDetail(), 21, 2);
    auto detail = open<TfmOut_PZ2>(21);
    QString shownVoucher;
    ScriptedDialogs dialogs;
    dialogs.expectModal("TfmOut_RKKJ_Photo", [&](QDialog& viewer) {
        shownVoucher = static_cast<PhotoViewerBase&>(viewer).VoucherNo;
        return 0;
    });
    detail->actPhoto->trigger();
    EXPECT_EQ(shownVoucher, "21");
}

TEST_F(RequestWindows, PrintLogListsThePrintsOfTheShownVoucher) {
    voucher(inboundDetail(), 7, 4);
    // Only the first row matches both the branch and voucher 7; voucher 8 and the other branch
    // must be left out.
    env.admin.exec("insert into foodin_verify(分厂,凭证号,类型,打印人,打印时间) values "
                   "(?,7,'结算','赵六',now()),(?,8,'结算','赵六',now()),('二分厂',7,'开票','王五',now())",
                   {kBranch, kBranch});
    auto detail = open<TfmPZ2>(7);
    ASSERT_TRUE(detail->actLog_Print->isEnabled());
    QString listed;
    ScriptedDialogs dialogs;
    dialogs.expectModal("TfmLog_Print", [&](QDialog& shown) {
        auto& log = static_cast<hestova::workflows::TfmLog_Print&>(shown);
        for (int row = 0; row < log.qrLog_Print.recordCount(); ++row)
            listed += QString::fromStdString(
                log.qrLog_Print.valueAt(row, *log.qrLog_Print.fieldIndex("类型")).toText());
        return 0;
    });
    detail->actLog_Print->trigger();
    EXPECT_EQ(listed, "结算");
}

// In an outbound voucher's detail a driver chosen from the list by any way is copied as a pick copies
// it: letters accepted by leaving the box or by the request, Down from the driver shown (also over two
// drivers of one name), a driver without a 序号, who leaves the voucher's plate where he has none.
// A name typed over a pick takes back the picked ID card, licence and phone.
TEST_F(RequestWindows, ADriverChosenWithLettersIsCopiedAsPicked) {
    env.admin.exec("insert into 司机表(序号,司机姓名,司机身份证,司机驾驶证,司机电话,车牌号,车马标志) values "
                   "('7','王师傅','110','J110','13800000001','鲁A7','大货车'),"
                   "('12','赵师傅','120','J120','13800000002','鲁A12','拖拉机'),"
                   "(null,'钱师傅','130','J130','13800000003','鲁A13','大货车')");
    // The voucher's own plate 鲁B9 is what stays when a driver without a plate is picked.
    voucher(outboundDetail(), 6, 1, {{"车牌号", "鲁B9"}});
    const char* zhao = "赵师傅/120/J120/13800000002/鲁A12/拖拉机";
    const auto key = [](Qt::Key k) {
        return [k](QComboBox* drivers) {
            QTest::keyClick(drivers, k);
        };
    };
    const auto pick = [](const char* entry) {
        return [entry](QComboBox* drivers) {
            zv::forms::testing::pickWithTheMouse(drivers, entry);
        };
    };
    // Typing "7" picks the driver with 序号 7 and typing "1" gives 赵师傅 with 序号 12; each expected
    // string lists name, ID, licence, phone, plate and type.
    const struct {
        const char* way;
        std::vector<std::function<void(QComboBox*)>> steps;
        bool leave; // else the request accepts the letters
        const char* driver;
        bool withNamesake = false; // of "7-王师傅", without 序号, licence or plate
    } ways[] = {
        {"letters, Tab",
         {[](QComboBox* drivers) {
             QTest::keyClicks(drivers, "7");
         }},
         true,
         "王师傅/110/J110/13800000001/鲁A7/大货车"},
        {"letters, then the request",
         {[](QComboBox* drivers) {
             QTest::keyClicks(drivers, "1");
         }},
         false,
         zhao},
        {"Down twice", {key(Qt::Key_Delete), key(Qt::Key_Down), key(Qt::Key_Down)}, true, zhao},
        {"the mouse, then Down", {pick("7-王师傅"), key(Qt::Key_Down)}, true, zhao},
        {"the mouse, a driver without 序号",
         {pick("钱师傅")},
         true,
         "钱师傅/130/J130/13800000003/鲁A13/大货车"},
        {"the mouse, then another name",
         {pick("7-王师傅"),
          [](QComboBox* drivers) {
              drivers->lineEdit()->selectAll();
              zv::forms::testing::commitText(drivers, "张三");
          }},
         true,
         "张三////鲁A7/大货车"},
        {"Down three times over two drivers of one name",
         {key(Qt::Key_Delete), key(Qt::Key_Down), key(Qt::Key_Down), key(Qt::Key_Down)},
         true,
         zhao,
         true},
        {"Down twice, Up and Down twice over two drivers of one name",
         {key(Qt::Key_Delete), key(Qt::Key_Down), key(Qt::Key_Down), key(Qt::Key_Up), key(Qt::Key_Down),
          key(Qt::Key_Down)},
         true,
         zhao,
         true},
        {"the mouse on a driver without a plate",
         {pick("王师傅")},
         true,
         "王师傅/111//13800000011/鲁B9/拖拉机",
         true},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        // The namesake is removed every round, so only the cases that ask for it have two drivers
        // named 王师傅.
        env.admin.exec("delete from 司机表 where 序号 is null and 司机姓名='王师傅'");
        if (w.withNamesake)
            env.admin.exec("insert into 司机表(序号,司机姓名,司机身份证,司机驾驶证,司机电话,车牌号,车马标志) "
                           "values (null,'王师傅','111',null,'13800000011',null,'拖拉机')");
        auto detail = open<TfmOut_PZ2>(6);
        QApplication::setActiveWindow(detail.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(detail.get()));
        QComboBox* drivers = detail->list("edtXM");
        drivers->setFocus(Qt::MouseFocusReason);
        drivers->lineEdit()->selectAll();
        for (const auto& step : w.steps)
            step(drivers);
        ScriptedDialogs dialogs;
        if (w.leave)
            QTest::keyClick(drivers, Qt::Key_Tab);
        else {
            // Answering No still accepts the letters into the driver, but no request is made.
            dialogs.expectMessage("确信要申请修改当前数据？", IDNO);
            detail->actReLuru->trigger();
        }
        EXPECT_EQ(dialogs.pending(), 0u);
        QStringList copied;
        for (const char* column : {"司机姓名", "司机身份证", "司机驾驶证", "司机电话", "车牌号", "车马标志"})
            copied << detail->shown(column);
        EXPECT_EQ(copied.join('/').toStdString(), w.driver);
    }
    // The driver table is emptied so that no driver rows carry over to other tests.
    env.admin.exec("delete from 司机表");
}

} // namespace
