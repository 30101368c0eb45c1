/*
 * Tests for the transfer program's shared pieces: the settings it reads from config.ini in its
 * folder, the GBK log file, the parameter-bound multi-row insert and its loggable text, the host
 * address, and the window's timer and single-run guard. Each test works in a fresh temporary
 * folder, so files written by one test or case never reach another. The window tests start the
 * test application first and script the message boxes they expect, so the expected boxes are
 * checked against those actually shown.
 */
#include "TransferWindow.h"
#include "crypto/string_cipher.h"
#include "forms/testing/scripted_dialogs.h"
#include "forms/testing/test_application.h"
#include "host_address.h"
#include "ini/ini_file.h"
#include "odbc/error.h"
#include "row_insert.h"
#include "text/gbk.h"
#include "transfer_config.h"
#include "transfer_log.h"

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace transfer {
namespace {

using zv::odbc::DateTime;
using zv::odbc::Value;

// Gives the temporary folder as a std::filesystem path, the form the config, log and window
// constructors take.
std::filesystem::path folderOf(const QTemporaryDir& dir) {
    return dir.path().toStdString();
}

// Reads the file raw in binary mode, so CR LF pairs and GBK bytes are compared exactly, with no
// newline translation.
std::string fileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(TransferConfig, ReadsIniValuesWithDefaultsAndDeciphersPasswords) {
    QTemporaryDir dir;
    TransferConfig config(folderOf(dir));
    // Before any config.ini exists, every read falls back to its default, and a missing password
    // reads as empty.
    EXPECT_EQ(config.ReadConfig("Server", "server", "none"), "none") << "no config.ini";
    EXPECT_EQ(config.timerMinutes(), 10);
    EXPECT_EQ(config.password("Server", "passwd"), "");

    // Writing through a separate IniFile at the config's own path shows the config picks up
    // changes made after it was built.
    zv::IniFile ini(config.path());
    ini.writeString("server", "SERVER", "中心");
    ini.writeString("Server", "passwd", zv::encryptString("root'pw;", "korvatum7!3"));
    ini.writeString("Local", "passwd", zv::encryptString("本地", "another key"));
    EXPECT_EQ(config.ReadConfig("Server", "server", ""), "中心") << "names without letter case, GBK on disk";
    EXPECT_EQ(config.password("Server", "passwd"), "root'pw;");
    // Text enciphered with a key other than the one in use must not decipher to the original.
    EXPECT_NE(config.password("Local", "passwd"), std::optional<std::string>("本地")) << "other key";

    // Once the [安全] section names the key, the Local password enciphered with it deciphers
    // correctly.
    ini.writeString("安全", "PasswordKey", "another key");
    EXPECT_EQ(config.password("Local", "passwd"), "本地");
    EXPECT_EQ(TransferConfig::DecryptText("", "another key"), "");
}

// 35791 is the largest accepted value because 35791 × 60000 = 2147460000 ms still fits in a signed
// 32-bit int, while 35792 × 60000 = 2147520000 does not.
TEST(TransferConfig, TimerMinutesAreAWholeNumberATimerCanHold) {
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {{"10", 10},
                                                                           {"0", 0},
                                                                           {"35791", 35791},
                                                                           {"abc", std::nullopt},
                                                                           {"", std::nullopt},
                                                                           {"-1", std::nullopt},
                                                                           {"5 min", std::nullopt},
                                                                           {"2.5", std::nullopt},
                                                                           {"35792", std::nullopt},
                                                                           {"99999999999", std::nullopt}};
    QTemporaryDir dir;
    TransferConfig config(folderOf(dir));
    // Every case overwrites the same key, so each read sees only that case's text.
    for (const auto& [text, minutes] : cases) {
        zv::IniFile(config.path()).writeString("Server", "time", text);
        EXPECT_EQ(config.timerMinutes(), minutes) << "[Server] time=" << text;
    }
}

// The statements' time-out goes into every connection string and its session settings; what is not a
// positive whole number of seconds gives the default.
TEST(TransferConfig, StatementTimeoutIsAPositiveWholeNumberOfSeconds) {
    // Zero, negative, non-numeric and empty values all give the default of 120 seconds.
    const std::vector<std::pair<std::string, int>> cases = {{"2", 2},    {"600", 600}, {"0", 120},
                                                            {"-5", 120}, {"abc", 120}, {"", 120}};
    QTemporaryDir dir;
    TransferConfig config(folderOf(dir));
    EXPECT_EQ(config.statementTimeoutSeconds(), 120) << "missing";
    for (const auto& [text, seconds] : cases) {
        zv::IniFile(config.path()).writeString("Server", "timeout", text);
        EXPECT_EQ(config.statementTimeoutSeconds(), seconds) << "[Server] timeout=" << text;
    }
    zv::IniFile(config.path()).writeString("Server", "timeout", "30");
    // With a time-out of 30, the read and write time-outs and the idle-transaction time-out are
    // 30, the connect time-out stays 15, and the lock waits are 7.
    EXPECT_EQ(config.connectionString("food", "root", "pw"),
              "DSN={food};UID={root};PWD={pw};CONN_TIMEOUT={15};READ_TIMEOUT={30};WRITE_TIMEOUT={30};"
              "INITSTMT={set session idle_transaction_timeout=30, session innodb_lock_wait_timeout=7, "
              "session lock_wait_timeout=7};");
    // A lock is waited for a quarter of the time-out, a second at least.
    for (const auto& [text, seconds] :
         std::vector<std::pair<std::string, int>>{{"30", 7}, {"3", 1}, {"", 30}}) {
        // Traced: "30" gives 30/4 = 7; "3" gives 3/4 = 0, raised to the one-second minimum; ""
        // falls back to 120, giving 120/4 = 30.
        zv::IniFile(config.path()).writeString("Server", "timeout", text);
        EXPECT_EQ(config.lockWaitSeconds(), seconds) << "[Server] timeout=" << text;
    }
}

// Each line goes out in GBK followed by CR LF, and the log file is readable and writable by its
// owner alone.
TEST(TransferLog, AppendsGbkLinesWithCrLfToAPrivateFile) {
    QTemporaryDir dir;
    TransferLog log(folderOf(dir));
    log.AppendLog("2026-03-01 10:00:00 入库 检测到3条");
    log.AppendLog("a'b\\");
    // The emoji has no GBK form, so it is written as a single '?'.
    log.AppendLog("表情😀尾");
    EXPECT_EQ(fileBytes(log.path()), zv::utf8ToGbk("2026-03-01 10:00:00 入库 检测到3条") + "\r\na'b\\\r\n" +
                                         zv::utf8ToGbk("表情") + "?" + zv::utf8ToGbk("尾") + "\r\n");
    EXPECT_EQ(std::filesystem::status(log.path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // A log whose folder does not exist throws LogWriteError on the first append.
    TransferLog nowhere(folderOf(dir) / "missing-folder");
    EXPECT_THROW(nowhere.AppendLog("x"), LogWriteError);
}

// SQL NULL is the bare word null, strings are quoted with quotes and backslashes doubled and
// surrounding spaces kept, and numbers and decimals are unquoted with their scale kept.
TEST(RowInsert, BindsEveryValueAndLogsEscapedLiterals) {
    const std::vector<std::pair<Value, std::string>> literals = {
        {Value(), "null"},
        {Value(""), "''"},
        {Value("null"), "'null'"},
        {Value("a'b\\"), "'a''b\\\\'"},
        {Value(" 两边 "), "' 两边 '"},
        {Value(42), "42"},
        {Value(*zv::Decimal::parse("-14.50")), "-14.50"},
        {Value::date({2026, 3, 1}), "'2026-03-01'"},
        {Value::dateTime({2026, 3, 1, 9, 5, 7}), "'2026-03-01 09:05:07'"},
    };
    for (const auto& [value, literal] : literals)
        EXPECT_EQ(sqlLiteral(value), literal);

    const std::vector<zv::odbc::Column> columns{{.name = "分厂"}, {.name = "凭证号"}};
    const std::vector<zv::odbc::Row> rows{{Value("东'山"), Value(1)}, {Value(), Value(2)}};
    // The leading columns come first in every row: now() is written into the SQL, and the "?" is
    // bound to the one value given.
    const LeadingColumns leading{{"上传时间", "上传IP"}, {"now()", "?"}, {Value("pc-10.0.0.1")}};
    // The second argument is the text between the table name and "(", here a space; the insert
    // built further down passes "" instead.
    const BoundStatement statement = rowInsert("v_foodin_upload_from1", " ", columns, rows, leading);
    EXPECT_EQ(statement.sql,
              "insert into v_foodin_upload_from1 ( 上传时间,上传IP,分厂,凭证号 ) values( now(),?,?,? ),( "
              "now(),?,?,? )");
    // Six parameters: each of the two rows binds one leading value and two column values.
    EXPECT_EQ(statement.params.size(), 6u);
    // The log text puts each parameter's literal in place of its "?", so the leading value appears
    // once in every row.
    EXPECT_EQ(statement.logText(),
              "insert into v_foodin_upload_from1 ( 上传时间,上传IP,分厂,凭证号 ) values( "
              "now(),'pc-10.0.0.1','东''山',1 ),( now(),'pc-10.0.0.1',null,2 )");
    EXPECT_EQ(rowInsert("v_foodin_add", "", columns, std::span(rows.data(), 1)).sql,
              "insert into v_foodin_add( 分厂,凭证号 ) values( ?,? )");
}

TEST(HostAddress, IsHostNameDashDottedIpv4) {
    EXPECT_TRUE(QRegularExpression("^[^\\s]+-\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$")
                    .match(QString::fromStdString(hostAddress()))
                    .hasMatch())
        << hostAddress();
}

// Makes the window's protected members reachable from the tests.
struct ProbeWindow : TransferWindow {
    explicit ProbeWindow(const std::filesystem::path& folder)
        : TransferWindow("probe", QSize(300, 200), folder, nullptr) {}
    using TransferWindow::connectionsOpened;
    using TransferWindow::runExclusive;
};

TEST(TransferWindow, TimerPeriodComesFromTheSettingWhenShown) {
    zv::forms::testing::testApplication();
    struct Case {
        const char* time;
        bool active;
        int interval;
        const char* box;
    };
    // "5" minutes gives 5 × 60000 = 300000 ms; "0" leaves the timer stopped; "abc" shows the
    // invalid-integer box and runs every 30000 ms.
    const std::vector<Case> cases = {{"5", true, 300000, nullptr},
                                     {"0", false, 30000, nullptr},
                                     {"abc", true, 30000, "“abc”不是有效的整数。"}};
    for (const auto& c : cases) {
        QTemporaryDir dir;
        zv::IniFile(folderOf(dir) / "config.ini").writeString("Server", "time", c.time);
        zv::forms::testing::ScriptedDialogs dialogs;
        if (c.box != nullptr)
            dialogs.expectMessage(c.box);
        ProbeWindow window(folderOf(dir));
        // The timer setting is read when the window is shown, so the checks follow show().
        window.show();
        EXPECT_EQ(window.Timer1->isActive(), c.active) << c.time;
        if (c.active) {
            EXPECT_EQ(window.Timer1->interval(), c.interval) << c.time;
        }
    }
}

TEST(TransferWindow, BusyFlagRefusesASecondRunAndIsReleasedHoweverARunEnds) {
    zv::forms::testing::testApplication();
    QTemporaryDir dir;
    zv::forms::testing::ScriptedDialogs dialogs;
    ProbeWindow window(folderOf(dir));
    window.show();

    bool nestedRan = true;
    // The nested run is refused while the outer one holds the flag, and the outer run still
    // reports that it ran.
    EXPECT_TRUE(window.runExclusive([&] { nestedRan = window.runExclusive([] {}); }));
    EXPECT_FALSE(nestedRan);
    EXPECT_EQ(window.busy, 0);

    // Each kind of ODBC error maps to its own text, and each text is shown with the same ending.
    const std::vector<std::pair<zv::odbc::Error, const char*>> errors = {
        {{"[ma-3.1]Lost connection", "08S01", 2013}, "与数据库的连接已断开或超过120秒没有应答"},
        {{"[ma-3.1]Unknown column", "42S22", 1054}, "数据库操作失败"},
        {{"[ma-3.1]Lock wait timeout exceeded", "HY000", 1205}, "等待其他连接占用的数据超时"}};
    for (const auto& [error, text] : errors) {
        dialogs.expectMessage(QString(text) + "，本次处理已停止，下次将重新处理。");
        // A thrown error becomes a message box instead of leaving runExclusive, and the busy flag
        // is released anyway.
        EXPECT_TRUE(window.runExclusive([&error = error] { throw error; }));
        EXPECT_EQ(window.busy, 0);
    }
    // Every expected box was shown.
    EXPECT_EQ(dialogs.pending(), 0u);
}

TEST(TransferWindow, ALostConnectionIsToldOncePerOutageAndListedAfterwards) {
    zv::forms::testing::testApplication();
    QTemporaryDir dir;
    zv::forms::testing::ScriptedDialogs dialogs;
    ProbeWindow window(folderOf(dir));
    window.show();
    const auto lose = [] {
        throw zv::odbc::Error("[ma-3.1]Write error: Broken pipe (32)", "HY000", 5014);
    };
    const QString told = "与数据库的连接已断开或超过120秒没有应答，本次处理已停止，下次将重新处理。";
    dialogs.expectMessage(told);
    // The second loss in the same outage shows no box, so exactly one box is shown.
    window.runExclusive(lose);
    window.runExclusive(lose);
    EXPECT_EQ(dialogs.shown().size(), 1u);
    // The memo holds a single line, which ends with the text of the box.
    const QStringList lines = window.Memo1->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(told)) << lines[0].toStdString();

    // Marking the connections as opened again ends the outage, so the next loss shows a box once
    // more.
    window.connectionsOpened();
    dialogs.expectMessage(told);
    window.runExclusive(lose);
    EXPECT_EQ(dialogs.pending(), 0u);
}

} // namespace
} // namespace transfer
