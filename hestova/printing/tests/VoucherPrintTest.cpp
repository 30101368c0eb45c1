// The voucher prints of the service object against the depot database, printed to PDF and read back.
#include "HestovaEnvironment.h"
#include "TDM.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "forms/testing/scripted_dialogs.h"
#include "report/report_preview.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::HasSubstr;
using testing::Not;

// One logged-in program for the whole suite (start-up is slow); each test starts from empty voucher
// tables, the shipped templates and default settings.
class VoucherPrint : public ::testing::Test {
protected:
    // Sets up the suite once: a user holding role 201 is logged in, and the registercorp row
    // supplies the tax number that the settlement voucher is expected to show.
    static void SetUpTestSuite() {
        shared_ = new hestova::testing::HestovaEnvironment;
        shared_->addUser("zhang", "张三", "secret", {"201:检验员"});
        EXPECT_TRUE(shared_->login("zhang", "secret"));
        shared_->admin.exec("insert into registercorp(公司名,税号) values('东山粮库','91370000MA3TEST001')");
    }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }

    // Resets everything a test may change: each voucher and verify table is emptied, the spool
    // folder is removed, and the print folder is rebuilt from the shipped templates. The rebuild
    // is needed because some tests delete or overwrite a template, and the program object is
    // shared by all tests.
    VoucherPrint() : env(*shared_) {
        for (const char* table :
             {"foodin", "foodout", "foodotherin", "foodin_verify", "foodout_verify", "foodotherin_verify"})
            env.admin.exec(std::string("delete from ") + table);
        QDir(spool()).removeRecursively();
        printFolder_ = QDir(env.programFolder()).filePath("qz/print");
        QDir(printFolder_).removeRecursively();
        QDir().mkpath(printFolder_);
        const QDir source(qEnvironmentVariable("ZV_SOURCE_DIR") + "/hestova/qz/print");
        for (const QString& file : source.entryList({"*.fr3"}, QDir::Files))
            QFile::copy(source.filePath(file), QDir(printFolder_).filePath(file));
        // Blank ini values give the defaults: kilograms, the single-copy layouts, and the staff
        // names taken from the row.
        for (const char* key : {"公斤吨", "报表打印", "打印检验员", "打印结算员"})
            env.writeIni("登录", key, "");
        env.writeIni("打印", "PDF文件夹", "spool");
        setParameter(1007, "1"); // print at once, to the PDF folder
        // The price mode lives on the shared main form, and one settlement test switches it to
        // 标准单价, so it has to be set back here.
        fmMain->PriceMode = "实际单价";
    }

    void setParameter(int code, const std::string& value) {
        // Parameter 1007 switches between printing at once (1) and showing the preview (0); other
        // codes are written the same way.
        env.admin.exec("update sysvexo set content=? where code=?", {value, code});
    }

    // One inbound voucher with fixed values; only the branch, voucher number, nature and 流程号 vary.
    // The expected prints follow from these values: 31,250 − 11,250 − 125 = 19,875 and 19,875 −
    // 598 = 19,277, and 19,875 kg at 2,400 per ton gives the payable 47,700.00.
    void addInbound(int number, int flowState, const std::string& nature) {
        env.admin.exec(
            "insert into "
            "foodin(分厂,凭证号,收购性质,原粮品名,等级,姓名,身份证,车牌号,水分,容重,杂质,标准水分,扣量标准,"
            "实际单价,标准单价,卸车费标准,水分扣价,毛重,皮重,掺杂扣重,水扣量,凭证录入时间,毛重时间,皮重时间,"
            "检验员,录入员,"
            "毛重员,皮重员,结算员,流程号) "
            "values(?,?,?,'玉米','二等','王五','370102199001011234','鲁A12345',16.5,720,"
            "0.8,14,1.2,2400,2300,2,0.5,31250,11250,125,598,'2026-12-13 08:01:02','2026-12-13 09:05:07',"
            "'2026-12-13 10:21:33','李检','赵录','孙毛','周皮','吴结',?)",
            {"一分厂", number, nature, flowState});
    }

    // One row for foodout or foodotherin, whose columns differ from foodin's: it has a driver name
    // and no quality or deduction columns. Its net weight is 30,000 − 10,000 = 20,000.
    void addOther(const char* table, int number, int flowState) {
        env.admin.exec(
            std::string("insert into ") + table +
                "(分厂,凭证号,收购性质,原粮品名,车牌号,司机姓名,实际单价,毛重,皮重,凭证录入时间,毛重时间,"
                "皮重时间,录入员,毛重员,皮重员,流程号) values('一分厂',?,'议价','小麦','鲁B54321','钱司机',"
                "2100.5,30000,10000,'2026-12-13 08:00:00','2026-12-13 09:00:00','2026-12-13 11:00:00',"
                "'赵录','孙毛','周皮',?)",
            {number, flowState});
    }

    QString spool() const { return QDir(env.programFolder()).filePath("spool"); }
    // Sorted by modification time, so with more than one file the newest comes first.
    QStringList printed() const { return QDir(spool()).entryList({"*.pdf"}, QDir::Files, QDir::Time); }

    // The text of the one PDF printed since the last call.
    std::string takePrinted() {
        // Exactly one new PDF is expected. Any other count fails the test and returns empty text.
        const QStringList files = printed();
        EXPECT_EQ(files.size(), 1);
        if (files.size() != 1)
            return {};
        const QString path = QDir(spool()).filePath(files.front());
        QProcess pdftotext;
        // pdftotext with -layout keeps each printed line together, so values can be matched as
        // substrings of the output.
        pdftotext.start("pdftotext", {"-layout", path, "-"});
        pdftotext.waitForFinished();
        // The PDF is deleted after it is read, so the next call sees only what was printed
        // afterwards.
        QFile::remove(path);
        return pdftotext.readAllStandardOutput().toStdString();
    }

    // Columns 0 to 5 come as stored. Column 6 is "1" when a print time was set, and column 7 is
    // "1" when no check number was stored. Rows are ordered by print time, so back() is the latest
    // print.
    std::vector<std::vector<std::string>> verifyRows(const char* table) {
        std::vector<std::vector<std::string>> rows;
        const auto result =
            env.admin.query(std::string("select 分厂,MAC,凭证号,类型,打印字符串,打印人,打印时间 is not "
                                        "null, 打印字符串 is null from ") +
                            table + " order by 打印时间");
        for (const auto& row : result.rows) {
            std::vector<std::string> texts;
            for (const auto& value : row)
                texts.push_back(value.toText());
            rows.push_back(texts);
        }
        return rows;
    }

    // Reads a single column of the voucher with this number as text; the test assumes such a
    // voucher exists.
    std::string column(const char* table, const char* name, int number) {
        return env.admin
            .queryValue(std::string("select ") + name + " from " + table + " where 凭证号=?", {number})
            ->toText();
    }

    static inline hestova::testing::HestovaEnvironment* shared_ = nullptr;
    hestova::testing::HestovaEnvironment& env;
    zv::forms::testing::ScriptedDialogs dialogs;
    QString printFolder_;
};

// The amount in words prints with blanks between its characters, so the blanks are removed before
// the words are matched as one string.
std::string withoutBlanks(std::string text) {
    std::erase(text, ' ');
    return text;
}

// Each kind and nature case prints a new voucher, then checks the chosen template's title, the
// branch, the case's own values, and the verify row written for that print.
TEST_F(VoucherPrint, EachStepKindAndNaturePrintsItsTemplate) {
    struct Case {
        int kind;
        const char* table;
        int flowState;
        const char* nature;
        const char* title; // memo1 of the chosen template
        const char* verifyType;
        std::vector<const char*> values;
    };
    const Case cases[] = {
        {1, "foodin", 1, "议价", "粮食入库检斤检质凭证", "凭证质检", {"2.4000", "王五", "16.5"}},
        {1, "foodin", 1, "国家临时存储", "粮食入库检斤检质凭证(国家临时存储)", "凭证质检", {"2.300"}},
        {2,
         "foodin",
         2,
         "议价",
         "粮食入库检斤重检凭证(毛重)",
         "凭证重检",
         {"31,250", "2026年12月13日 9:05:07"}},
        {3,
         "foodin",
         3,
         "议价",
         "粮食入库检斤空检凭证(皮重)",
         "凭证空检",
         {"31,250", "11,250", "19,875", "125", "598", "19,277", "47,700.00", "2026年12月13日 10:21:33"}},
        {3, "foodin", 3, "国家临时存储", "粮食入库检斤空检凭证(皮重)(国家临时存储)", "凭证空检", {"19,277"}},
        {7, "foodout", 1, "议价", "粮食出库检斤检质凭证", "凭证质检", {"2.1005", "钱司机"}},
        {8,
         "foodout",
         2,
         "议价",
         "粮食出库检斤空检凭证(皮重)",
         "凭证空检",
         {"10,000", "2026年12月13日 11:00:00"}},
        {9, "foodout", 3, "议价", "粮食出库检斤重检凭证(毛重)", "凭证重检", {"30,000", "20,000"}},
        {11, "foodotherin", 1, "议价", "外购粮食检斤检质凭证", "凭证质检", {"小麦"}},
        {12, "foodotherin", 2, "议价", "外购粮食检斤重检凭证(毛重)", "凭证重检", {"30,000"}},
        {13, "foodotherin", 3, "议价", "外购粮食检斤空检凭证(皮重)", "凭证空检", {"10,000", "20,000"}},
    };
    // Numbering starts at 101 and goes up by one for each case, so no case finds a row left by an
    // earlier one.
    int number = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ++number;
        if (std::string(c.table) == "foodin")
            addInbound(number, c.flowState, c.nature);
        else
            addOther(c.table, number, c.flowState);
        fmWait->PrintVoucher(QString::number(number), "一分厂", c.kind);
        const std::string text = takePrinted();
        EXPECT_THAT(text, HasSubstr(c.title));
        EXPECT_THAT(text, HasSubstr("一分厂"));
        for (const char* value : c.values)
            EXPECT_THAT(text, HasSubstr(value));
        // The verify table is the voucher table's name plus "_verify".
        const auto rows = verifyRows((std::string(c.table) + "_verify").c_str());
        ASSERT_FALSE(rows.empty());
        const auto& row = rows.back();
        EXPECT_EQ(row[0], "一分厂");
        EXPECT_EQ(row[1], fmMain->TerminalMac.toStdString());
        EXPECT_EQ(row[2], std::to_string(number));
        EXPECT_EQ(row[3], c.verifyType);
        // The check number is below 10,000, and the same number has to appear on the printed
        // voucher.
        EXPECT_LT(std::stoi(row[4]), 10000); // the check number, bound 1005
        EXPECT_THAT(text, HasSubstr(row[4]));
        EXPECT_EQ(row[5], "张三");
        EXPECT_EQ(row[6], "1");
    }
}

// An approved reprint of a settled voucher (流程号 4) prints the reprint title and text in tons. The
// approval changes from 批准 to 是, so the second print is an ordinary one.
TEST_F(VoucherPrint, ApprovedReprintIsMarkedAndUsedUp) {
    addInbound(7, 3, "议价");
    env.admin.exec("update foodin set 流程号=4, 是否重打凭证='批准' where 凭证号=7");
    env.writeIni("登录", "公斤吨", "1");
    fmWait->PrintVoucher("7", "一分厂", 3);
    const std::string text = takePrinted();
    EXPECT_THAT(text, HasSubstr("粮食入库检斤空检凭证(皮重)_复打")); // from v_foodin: settled vouchers too
    EXPECT_THAT(text, HasSubstr("复打凭证，原凭证作废"));            // the reprint template 232
    EXPECT_THAT(text, HasSubstr("31.250"));                          // tons
    EXPECT_THAT(text, HasSubstr("单位：元/吨"));
    EXPECT_EQ(verifyRows("foodin_verify").back()[3], "凭证复打");
    EXPECT_EQ(column("foodin", "是否重打凭证", 7), "是");

    fmWait->PrintVoucher("7", "一分厂", 3); // used up: v_foodin_rkjs1 and the ordinary template
    EXPECT_THAT(takePrinted(), Not(HasSubstr("复打")));
    EXPECT_EQ(verifyRows("foodin_verify").back()[3], "凭证空检");
}

// A missing template and an unknown kind (4) each show a message and stop the print. No PDF is
// written, no verify row is added, and the reprint approval is left unused.
TEST_F(VoucherPrint, NothingHappensWithoutATemplateOrForAnUnknownKind) {
    addInbound(8, 1, "议价");
    env.admin.exec("update foodin set 是否重打凭证='批准' where 凭证号=8");
    QFile::remove(QDir(printFolder_).filePath("检质检斤凭证21.fr3"));
    dialogs.expectMessage("没有发现文件\"检质检斤凭证21.fr3\"报表文件，请检查!");
    fmWait->PrintVoucher("8", "一分厂", 1);

    dialogs.expectMessage("错误345");
    fmWait->PrintVoucher("8", "一分厂", 4);

    EXPECT_TRUE(printed().isEmpty());
    EXPECT_TRUE(verifyRows("foodin_verify").empty());
    EXPECT_EQ(column("foodin", "是否重打凭证", 8), "批准");
}

// With 1007 at "0", both prints go to the preview. Rejecting the preview still writes the verify
// row, and the settlement print still sets 开票状态 to 1.
TEST_F(VoucherPrint, PreviewRecordsThePrintToo) {
    // The step voucher and the settlement voucher, shown in the preview when 1007 is "0".
    const struct {
        int voucher;
        int flowState;
        std::function<void()> print;
        const char* recordedAs;
    } cases[] = {
        {9, 2, [] { fmWait->PrintVoucher("9", "一分厂", 2); }, "凭证重检"},
        {23, 3, [] { fmWait->PrintSettlement("23", "一分厂", "议价", "2"); }, "结算"},
    };
    setParameter(1007, "0");
    for (const auto& c : cases) {
        addInbound(c.voucher, c.flowState, "议价");
        int pages = 0;
        // The scripted preview records its page count and is closed with Rejected.
        dialogs.expectModal("ReportPreview", [&](QDialog& preview) {
            pages = dynamic_cast<zv::report::ReportPreview&>(preview).pageCount();
            return QDialog::Rejected;
        });
        c.print();
        // Zero pending means the expected preview dialog did appear.
        EXPECT_EQ(dialogs.pending(), 0u) << c.recordedAs;
        EXPECT_EQ(pages, 1) << c.recordedAs;
        EXPECT_TRUE(printed().isEmpty()) << c.recordedAs;
        EXPECT_EQ(verifyRows("foodin_verify").back()[3], c.recordedAs);
    }
    EXPECT_EQ(verifyRows("foodin_verify").size(), 2u);
    EXPECT_EQ(column("foodin", "开票状态", 23), "1");
}

// The ini key 打印检验员 replaces the inspector column on both copies, and the row's 录入员 is still
// printed. This voucher is recorded with no check number.
TEST_F(VoucherPrint, TwoCopyGrossVoucher) {
    addInbound(10, 2, "国家临时存储");
    env.writeIni("登录", "打印检验员", "钱检");
    fmWait->PrintGrossVoucherDual("10");
    const std::string text = takePrinted();
    for (const char* copy : {"存根", "售粮人"})
        EXPECT_THAT(text, HasSubstr(copy));
    EXPECT_THAT(text, HasSubstr("钱检"));
    EXPECT_THAT(text, Not(HasSubstr("李检")));
    EXPECT_THAT(text, HasSubstr("赵录"));
    EXPECT_THAT(text, HasSubstr("2026年12月13日"));
    const auto row = verifyRows("foodin_verify").back();
    EXPECT_EQ(row[3], "凭证重检");
    EXPECT_EQ(row[7], "1"); // no check number: NULL
}

// The settlement print records 结算 with the printed check number and sets 开票状态 to 1. An approved
// reprint then records 结算复打, uses up the approval and sets 开票状态 back to 1.
TEST_F(VoucherPrint, SettlementVoucherSingleAndReprint) {
    addInbound(20, 3, "议价");
    fmWait->PrintSettlement("20", "一分厂", "议价", "2");
    std::string text = takePrinted();
    EXPECT_THAT(text, HasSubstr("一分厂(结算单)"));
    EXPECT_THAT(text, HasSubstr("扣卸2元"));
    EXPECT_THAT(text, HasSubstr("91370000MA3TEST001"));
    // 47,700.00 payable - 39.75 unloading - 596.25 drying = 47,064.00
    EXPECT_THAT(withoutBlanks(text), HasSubstr("零拾肆万柒仟零佰陆拾肆元零角零分"));
    auto rows = verifyRows("foodin_verify");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][3], "结算");
    EXPECT_THAT(text, HasSubstr(rows[0][4]));
    EXPECT_EQ(column("foodin", "开票状态", 20), "1");

    env.admin.exec("update foodin set 流程号=4, 是否重打结算='批准', 开票状态=0 where 凭证号=20");
    fmWait->PrintSettlementVoucher("20", "一分厂", "2");
    EXPECT_THAT(takePrinted(), HasSubstr("一分厂(结算单)_复打"));
    EXPECT_EQ(verifyRows("foodin_verify").back()[3], "结算复打");
    EXPECT_EQ(column("foodin", "是否重打结算", 20), "是");
    EXPECT_EQ(column("foodin", "开票状态", 20), "1");
}

// 报表打印 = "1" selects the two-copy settlement layout, so the title, the 打印结算员 override and the
// inspector each print twice. In 标准单价 mode the two price captions swap.
TEST_F(VoucherPrint, SettlementVoucherTwoCopies) {
    addInbound(21, 3, "国家临时存储");
    env.writeIni("登录", "报表打印", "1");
    env.writeIni("登录", "打印结算员", "郑结");
    fmMain->PriceMode = "标准单价";
    fmWait->PrintSettlement("21", "一分厂", "国家临时存储", "2");
    const std::string text = takePrinted();
    EXPECT_EQ(QString::fromStdString(text).count("一分厂(结算单)"), 2);
    EXPECT_EQ(QString::fromStdString(text).count("郑结"), 2);
    EXPECT_EQ(QString::fromStdString(text).count("李检"), 2);
    EXPECT_EQ(QString::fromStdString(text).count("标准单价"), 2); // the captions swap
    EXPECT_EQ(verifyRows("foodin_verify").back()[3], "结算");
}

// Three failures in a row: a missing template, a template holding only mRand, and an amount too
// large for the boxes. Each shows its message, and after all three nothing is printed or recorded,
// and neither the approval nor 开票状态 has changed.
TEST_F(VoucherPrint, SettlementRefusesWhatItCannotPrint) {
    addInbound(22, 3, "议价");
    env.admin.exec("update foodin set 是否重打结算='批准' where 凭证号=22");

    QFile::remove(QDir(printFolder_).filePath("结算凭证2.fr3"));
    dialogs.expectMessage("没有发现文件\"结算凭证2.fr3\"报表文件，请检查!");
    fmWait->PrintSettlementVoucher("22", "一分厂", "2");

    QFile plain(QDir(printFolder_).filePath("结算凭证2.fr3"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("<report><page width='210' height='148'><band height='10'><text name='mRand' x='0' y='0' "
                "width='20' height='5'/></band></page></report>");
    plain.close();
    dialogs.expectMessage("Memory 0x00250940 error!");
    fmWait->PrintSettlementVoucher("22", "一分厂", "2");

    QFile::remove(plain.fileName());
    QFile::copy(qEnvironmentVariable("ZV_SOURCE_DIR") + "/hestova/qz/print/结算凭证2.fr3", plain.fileName());
    // (99,000,000 − 11,250 − 125) kg at 2,400 per ton is 237,572,700.00, which is more than the
    // eight boxes can hold.
    env.admin.exec("update foodin set 毛重=99000000 where 凭证号=22");
    dialogs.expectMessage("金额超出凭证的位数：237572700.00");
    fmWait->PrintSettlementVoucher("22", "一分厂", "2");

    EXPECT_TRUE(printed().isEmpty());
    EXPECT_TRUE(verifyRows("foodin_verify").empty());
    EXPECT_EQ(column("foodin", "是否重打结算", 22), "批准");
    EXPECT_EQ(column("foodin", "开票状态", 22), "0");
}

// The test print opens the preview titled after test.fr3. Preparing DM->frxReportRK again lets the
// test read the page's text objects directly.
TEST_F(VoucherPrint, TestPrintShowsThePreview) {
    QString title;
    dialogs.expectModal("ReportPreview", [&](QDialog& preview) {
        title = preview.windowTitle();
        return QDialog::Rejected;
    });
    fmMain->actTestPrintExecute();
    EXPECT_EQ(title, "预览 - test");

    // The page shows the dataset of the test print: the number of users.
    const std::string users = env.admin.queryValue("select count(*) from 用户表")->toText();
    const zv::report::PreparedReport prepared = DM->frxReportRK.prepare();
    QStringList texts;
    for (const auto& object : prepared.pages.at(0).objects) {
        if (const auto* text = std::get_if<zv::report::TextObject>(&object))
            texts << text->text;
    }
    EXPECT_TRUE(texts.contains(QString::fromStdString("数据库连接正常，用户数：" + users)))
        << texts.join("|").toStdString();
}

} // namespace
