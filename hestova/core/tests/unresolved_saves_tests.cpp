#include "UnresolvedSaves.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using hestova::UnresolvedSaves;

class UnresolvedSavesTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString path = QDir(folder.path()).filePath("qz/unresolved-saves.json");
};

// A program started anew (a store of its own on the same file) finds what the last one kept, by kind.
TEST_F(UnresolvedSavesTest, OutliveTheProgram) {
    const hestova::UnresolvedSave kept{"录入/foodin", {{"流水号", "17"}, {"凭证号", "5"}}};
    UnresolvedSaves(path).remember(kept);
    UnresolvedSaves(path).remember({"录入/foodout", {{"流水号", "3"}}});

    UnresolvedSaves restarted(path);
    const auto saves = restarted.of("录入/foodin");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].id, kept.id);
    EXPECT_EQ(saves[0].values.value("流水号"), "17");
    EXPECT_EQ(saves[0].values.value("凭证号"), "5");

    restarted.forget(kept.id);
    EXPECT_TRUE(UnresolvedSaves(path).of("录入/foodin").empty());
    EXPECT_EQ(UnresolvedSaves(path).of("录入/foodout").size(), 1u);
}

// Two copies of the program in one folder keep each other's saves.
TEST_F(UnresolvedSavesTest, TwoProgramsShareTheFile) {
    UnresolvedSaves first(path);
    UnresolvedSaves second(path);
    const hestova::UnresolvedSave a{"申请/foodin", {{"编号", "1"}}};
    const hestova::UnresolvedSave b{"申请/foodin", {{"编号", "2"}}};
    first.remember(a);
    second.remember(b);
    first.forget(a.id);
    const auto saves = second.of("申请/foodin");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].id, b.id);
}

// A save kept before its COMMIT waits for its answer in a running program: another window or program
// copy of this computer leaves it to that program, and finds it out once that program has ended without
// forgetting it. One of another computer (also a clone under the same name) or of a program that cannot
// be checked is told apart only by the server: it stays among the saves to find out. Kept again once its
// answer was lost, it takes the place of what was kept before. A program named in a database row (its
// system by a digest) is told apart alike.
TEST_F(UnresolvedSavesTest, ASaveWaitingForItsAnswerIsLeftToItsProgram) {
    using Waiting = UnresolvedSaves::Waiting;
    const QString program = UnresolvedSaves::thisProgram();
    const QString system = program.section('/', 0, -3);
    const QString computer = QSysInfo::machineHostName();
    ASSERT_EQ(system.section('/', 0, 0), computer);
    const QString run = UnresolvedSaves::thisRun();
    EXPECT_LE(run.size(), 36);
    EXPECT_EQ(run.section('/', 1), program.section('/', -2));
    EXPECT_EQ(UnresolvedSaves::waitingProgram(run), Waiting::Running);
    const struct {
        const char* id;
        QString program;
        Waiting waiting;
    } cases[] = {
        {"this program", program, Waiting::Running},
        {"answer lost", "", Waiting::Nobody},
        {"ended", system + "/4194305/1", Waiting::Ended}, // above the highest process id
        {"pid given again", system + "/1/999999999999", Waiting::Ended},
        {"another computer's", "another-" + program, Waiting::Elsewhere},
        {"a clone's", computer + "/other-boot/" + program.section('/', 2), Waiting::Elsewhere},
        {"named by computer and pid alone", computer + "/" + program.section('/', -2), Waiting::Elsewhere},
        {"ended, named in a row", run.section('/', 0, 0) + "/4194305/1", Waiting::Ended},
        {"another computer's, named in a row", "0123456789ab/" + run.section('/', 1), Waiting::Elsewhere},
        {"named by an id alone", "0b8e5f1c-3a7d-4c2e-9f60-1d2e3f4a5b6c", Waiting::Elsewhere},
    };
    QStringList toFindOut;
    for (const auto& c : cases) {
        const hestova::UnresolvedSave save{"录入/foodin", {{"流水号", c.id}}, c.id, c.program};
        EXPECT_EQ(UnresolvedSaves::waitingProgram(save), c.waiting) << c.id;
        UnresolvedSaves(path).remember(save);
        if (c.waiting != Waiting::Running)
            toFindOut << c.id;
    }
    UnresolvedSaves other(path);
    QStringList found;
    for (const auto& save : other.of("录入/foodin"))
        found << save.id;
    EXPECT_EQ(found, toFindOut);

    other.remember({"录入/foodin", {{"流水号", "this program"}, {"凭证号", "3"}}, "this program"});
    const auto saves = UnresolvedSaves(path).of("录入/foodin");
    ASSERT_EQ(saves.size(), std::size(cases));
    EXPECT_EQ(saves[0].id, "this program");
    EXPECT_EQ(saves[0].values.value("凭证号"), "3");
}

// With /proc mounted hidepid=2 another user's processes cannot be read (an empty folder of the test
// stands for it): a program whose process id is still in use counts as running, so that its saves and
// marks are never taken for a dead run's; only an id no process has tells that it ended.
TEST_F(UnresolvedSavesTest, AProgramHiddenFromThisUserIsNotTakenForEnded) {
    using Waiting = UnresolvedSaves::Waiting;
    const QString system = UnresolvedSaves::thisProgram().section('/', 0, -3);
    const QString digest = UnresolvedSaves::thisRun().section('/', 0, 0);
    UnresolvedSaves::setProcessFolder(folder.path());
    const struct {
        QString program;
        Waiting waiting;
    } cases[] = {
        {system + "/1/1", Waiting::Running}, // init, another user's unless the test runs as root
        {digest + "/1/1", Waiting::Running},
        {system + "/" + QString::number(QCoreApplication::applicationPid()) + "/1", Waiting::Running},
        {system + "/4194305/1", Waiting::Ended},
        {digest + "/4194305/1", Waiting::Ended},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnresolvedSaves::waitingProgram(c.program), c.waiting) << c.program.toStdString();
    UnresolvedSaves::setProcessFolder("/proc");
}

// A file that cannot be written keeps the save in memory for the program's life, and says so.
TEST_F(UnresolvedSavesTest, UnwritableFileKeepsTheSaveInMemory) {
    ASSERT_TRUE(QDir(folder.path()).mkpath("qz/unresolved-saves.json/blocked")); // a folder in its place
    UnresolvedSaves store(path);
    EXPECT_THROW(store.remember({"退库/foodout", {{"流水号", "9"}}}), hestova::UnresolvedFileError);
    ASSERT_TRUE(QDir(path).removeRecursively());
    const auto saves = store.of("退库/foodout");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].values.value("流水号"), "9");

    store.forget(saves[0].id); // the file takes the change now
    EXPECT_TRUE(UnresolvedSaves(path).of("退库/foodout").empty());
}

// A damaged file (empty, cut short, garbage) blocks nothing: it is set aside under a name that keeps it,
// the user is told once with what could be read of it, and the file takes new saves again.
TEST_F(UnresolvedSavesTest, ADamagedFileIsSetAsideAndTold) {
    const QByteArray whole =
        R"({"saves":[{"id":"a","kind":"录入/foodin","values":{"凭证号":"5","流水号":"17"}}]})";
    const struct {
        const char* name;
        QByteArray content;
        const char* readable;
    } cases[] = {
        {"empty", "", "没有能读出"},
        {"cut short", whole.left(whole.indexOf("17") + 2), "录入/foodin：凭证号=5，流水号=17"},
        {"garbage", "\x01\x02garbage{[", "没有能读出"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();

        UnresolvedSaves store(path);
        EXPECT_TRUE(store.of("录入/foodin").empty());
        const QString notice = store.takeNotice();
        EXPECT_TRUE(notice.contains(c.readable)) << notice.toStdString();
        EXPECT_TRUE(store.takeNotice().isEmpty()) << "told once";
        const QStringList aside =
            QDir(QFileInfo(path).absolutePath()).entryList({"unresolved-saves.json.damaged-*"}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(notice.contains(aside[0])) << notice.toStdString();
        QFile kept(QFileInfo(path).absoluteDir().filePath(aside[0]));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.content);

        store.remember({"录入/foodin", {{"流水号", "18"}}});
        EXPECT_EQ(UnresolvedSaves(path).of("录入/foodin").size(), 1u);
    }
}

// A damaged file met first by a save that is to be kept: the save goes into a new file.
TEST_F(UnresolvedSavesTest, ASaveIsKeptInPlaceOfADamagedFile) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"saves\":[");
    file.close();
    UnresolvedSaves store(path);
    EXPECT_NO_THROW(store.remember({"申请/syslog_apply", {{"编号", "4"}}}));
    EXPECT_FALSE(store.takeNotice().isEmpty());
    EXPECT_EQ(UnresolvedSaves(path).of("申请/syslog_apply").size(), 1u);
}

} // namespace
