/*
 * Tests reading an ID card through the simulated reader and the fmWait fields it fills. The
 * fixture switches reading on through the sysvexo row with code 1004, places a card whose photo
 * file exists and clears the recorded calls. Each test then sets the ini reader type, the accepted
 * ports or the comsetting row and checks both the fields and the exact library calls. The type
 * useTermb defaults to goes through InitComm, Authenticate and Read_Content, while every other
 * type string seen here goes through OpenCardReader and GetPersonMsgW. A failed read shows one
 * message and leaves the reader closed.
 */
#include "HestovaEnvironment.h"
#include "TfmReadIDCard.h"
#include "TfmWait.h"
#include "devices/idcard/card_reader.h"
#include "forms/testing/scripted_dialogs.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

using zv::forms::testing::ScriptedDialogs;
using Calls = std::vector<std::string>;

// Sixteen characters take 32 GBK bytes, one more than the 31-byte name the InitComm path reads, so
// the name length tells the two paths apart.
const QString kSixteenUnits = "欧阳一二三四五六七八九十甲乙丙丁";

class IdCards : public ::testing::Test {
protected:
    // The connection comes first so the sysvexo update can run, and the calls are cleared last so
    // that each test sees only the calls it makes itself.
    IdCards() {
        env.connect();
        setReaderOn("1");
        env.putIdCard(
            "姓名=" + kSixteenUnits +
            "\n性别=女\n民族=汉\n出生=19920202\n住址=东山县城关镇北街1号\n公民身份号码=22010119920202111X\n"
            "签发机关=东山县公安局\n有效期起=20120101\n有效期止=20320101\n照片=photo.bmp\n");
        // The card text names photo.bmp, so a 102 by 126 grey bitmap is saved under qz/idcard; the
        // test window's Image1 check depends on it.
        QImage photo(102, 126, QImage::Format_RGB32);
        photo.fill(Qt::gray);
        photo.save(QDir(env.programFolder()).filePath("qz/idcard/photo.bmp"));
        reader().clearCalls();
    }

    static zv::idcard::SimulatedReader& reader() { return zv::idcard::simulatedReader(); }
    // Only "1" switches reading on in these tests; ReaderSwitchedOffCallsNothing shows that "0",
    // "", "1x" and "on" all count as off.
    void setReaderOn(const char* value) {
        env.admin.exec("update sysvexo set content=? where code=1004", {std::string(value)});
    }
    void useTermb(const char* type = "国腾") { env.writeIni("身份证阅读器", "type", type); }
    // The setup is read, changed and written back whole, so only the ports change and every other
    // setting of the simulated reader is kept.
    void setPorts(std::vector<int> ports) {
        auto setup = reader().setup();
        setup.ports = std::move(ports);
        reader().setup(setup);
    }
    QStringList cardFields() const { return {fmWait->CardName, fmWait->CardIdNumber, fmWait->CardAddress}; }

    hestova::testing::HestovaEnvironment env;
    ScriptedDialogs dialogs;
};

// Each case lists the full call sequence, including the buffer lengths 31, 71 and 18 the InitComm
// path passes for name, address and number.
TEST_F(IdCards, BothLibrariesDeliverTheCardsFields) {
    const Calls cardApi = {"OpenCardReader(0,2)", "GetPersonMsgW(ssss.bmp)", "CloseCardReader()"};
    const Calls termb = {"InitComm(1001)",    "Authenticate()",       "Read_Content(1)",
                         "GetPeopleName(31)", "GetPeopleAddress(71)", "GetPeopleIDCode(18)",
                         "CloseComm()"};
    struct Case {
        const char* type;
        QString name; // 31 GBK bytes hold 15 of the 16 characters
        Calls calls;
    };
    const Case cases[] = {{"普天", kSixteenUnits, cardApi},
                          {"\"国腾 \"", kSixteenUnits, cardApi}, // 国腾 and a blank is not 国腾
                          {"国腾", kSixteenUnits.left(15), termb}};
    for (const Case& c : cases) {
        useTermb(c.type);
        reader().clearCalls();
        fmWait->ReadIdCard();
        EXPECT_EQ(cardFields(), QStringList({c.name, "22010119920202111X", "东山县城关镇北街1号"})) << c.type;
        EXPECT_EQ(reader().calls(), c.calls) << c.type;
        // After ReadIdCardNumber returns the number, all three fields are empty again, on either
        // path.
        EXPECT_EQ(fmWait->ReadIdCardNumber(), "22010119920202111X") << c.type;
        EXPECT_EQ(cardFields(), QStringList({"", "", ""})) << c.type;
    }
}

// Four values times two types make eight reads, and not one of them may reach the reader; the
// stale CardName must still be cleared.
TEST_F(IdCards, ReaderSwitchedOffCallsNothing) {
    for (const char* value : {"0", "", "1x", "on"}) {
        setReaderOn(value);
        for (const char* type : {"普天", "国腾"}) {
            useTermb(type);
            fmWait->CardName = "旧";
            fmWait->ReadIdCard();
            EXPECT_EQ(cardFields(), QStringList({"", "", ""})) << value << type;
            EXPECT_EQ(fmWait->ReadIdCardNumber(), "") << value << type;
        }
    }
    EXPECT_TRUE(reader().calls().empty());
}

// Only a comsetting row for 1004 holding a plain integer replaces port 1001; no row, an empty
// text, "0" and "COM3" all fall back to it. Both ports are accepted, so every case still reads the
// number.
TEST_F(IdCards, TermbPortComesFromComsetting) {
    useTermb();
    setPorts({1001, 3});
    const std::pair<const char*, const char*> cases[] = {{nullptr, "InitComm(1001)"},
                                                         {"", "InitComm(1001)"},
                                                         {"0", "InitComm(1001)"},
                                                         {"COM3", "InitComm(1001)"},
                                                         {"3", "InitComm(3)"}};
    for (const auto& [port, call] : cases) {
        env.admin.exec("delete from comsetting");
        if (port)
            env.admin.exec("insert into comsetting(comid,comport) values(1004,?)", {std::string(port)});
        reader().clearCalls();
        fmWait->ReadIdCard();
        ASSERT_FALSE(reader().calls().empty());
        EXPECT_EQ(reader().calls().front(), call) << (port ? port : "no row");
        EXPECT_EQ(fmWait->CardIdNumber, "22010119920202111X");
    }
}

// Each case ends with empty fields and a closed reader. With ports {3}, the default port 1001 is
// refused; a card without a number fails on the third step.
TEST_F(IdCards, FailuresAreShownAndLeaveTheFieldsEmpty) {
    struct Case {
        const char* type;
        std::vector<int> ports;
        QString card; // "" takes the card off
        const char* message;
    };
    const Case cases[] = {
        {"普天", {}, "姓名=甲\n公民身份号码=1\n", "加载身份证阅读器端口失败！"},
        {"国腾", {3}, "姓名=甲\n公民身份号码=1\n", "身份证阅读器没有设置好1，请检查!"},
        {"国腾", {1001}, "", "读身份证失败2, 身份证放上面了么？"},
        {"国腾", {1001}, "姓名=甲\n住址=乙\n", "身份证阅读器没有设置好3"},
        {"普天", {1001}, "", nullptr}, // no card: the zero-filled record gives empty fields
    };
    for (const Case& c : cases) {
        useTermb(c.type);
        setPorts(c.ports);
        env.putIdCard(c.card);
        fmWait->CardName = "上一张卡";
        if (c.message)
            dialogs.expectMessage(c.message);
        fmWait->ReadIdCard();
        EXPECT_EQ(cardFields(), QStringList({"", "", ""})) << c.type << (c.message ? c.message : "");
        EXPECT_FALSE(reader().isOpen()) << "every reading closes the reader";
    }
}

// The window reads nine fields in the order of expected, and each successful read stores its type
// in the ini file.
TEST_F(IdCards, TestWindowReadsEveryFieldAndStoresTheTypeThatWorked) {
    TfmReadIDCard window;
    const QStringList expected = {
        kSixteenUnits.left(15), "女",       "汉",       "19920202",    "22010119920202111X",
        "东山县城关镇北街1号",  "20120101", "20320101", "东山县公安局"};
    window.cbType->setCurrentText("国腾");
    window.Edit10->setText("1001");
    window.Button1Click();
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(window.fields[i]->text(), expected[i]) << i;
    EXPECT_FALSE(window.Image1->pixmap().isNull());
    EXPECT_EQ(env.readIni("身份证阅读器", "type"), "国腾");

    // The cardapi2 record holds the whole name and four units of the authority.
    window.cbType->setCurrentText("普天");
    dialogs.expectMessage("加载端口成功").expectMessage("0");
    window.Button1Click();
    EXPECT_EQ(window.fields[0]->text(), kSixteenUnits);
    EXPECT_EQ(window.fields[8]->text(), "东山县公");
    EXPECT_EQ(env.readIni("身份证阅读器", "type"), "普天");

    window.cbType->setCurrentText("国腾");
    window.Edit10->setText("COM1");
    reader().clearCalls();
    // A port that is not an integer is refused before any library call.
    dialogs.expectMessage("“端口”必须是整数！");
    window.Button1Click();
    EXPECT_TRUE(reader().calls().empty());

    // A refused port and a card lacking fields both fail, and the stored type stays at the last
    // one that worked.
    window.Edit10->setText("1002");
    dialogs.expectMessage("打开串口失败!");
    window.Button1Click();
    window.Edit10->setText("1001");
    env.putIdCard("姓名=甲\n");
    dialogs.expectMessage("获取卡信息失败!");
    window.Button1Click();
    EXPECT_EQ(window.fields[0]->text(), "");
    EXPECT_EQ(env.readIni("身份证阅读器", "type"), "普天");
}

} // namespace
