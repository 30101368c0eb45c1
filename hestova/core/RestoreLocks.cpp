#include "RestoreLocks.h"

#include "LockHolder.h"
#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "forms/dialogs.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <stdexcept>

namespace hestova {
namespace {

// The lock of a table, of the SQL expression of its name in lower case, within the database; within
// the server's 64 characters whatever the names.
std::string lockOf(const std::string& name) {
    return "concat('数据恢复/',md5(concat(database(),'/'," + name + ")))";
}
const std::string kLock = lockOf("?");

// The lock of a session mark held in an SQL expression.
std::string markLockOf(const std::string& mark) {
    std::string lock = zv::odbc::sessionMarkLock();
    return lock.replace(lock.find('?'), 1, mark);
}

// Whether the restore of a row `h` of restore_holder still holds its table: the session that took it
// holds its lock, or the session of its COMMIT still lives (the COMMIT may still run).
const std::string kRestoring = "(h.连接=is_used_lock(" + lockOf("h.数据表") + ") or is_used_lock(" +
                               markLockOf("h.标记") + ") is not null)";

// The table every restore writes whole: its lock is the whole restore's.
const QString kMarkTable = QStringLiteral("restore_mark");
const QString kAnyRestore = QStringLiteral("数据恢复");

// How long a call on the locks' connection waits for the server.
constexpr std::chrono::seconds kServerBound{60};

// How often a waiting restore looks whether the table is free.
constexpr std::chrono::milliseconds kLookAgain{300};

std::string lockKey(const QString& table) {
    return table.toLower().toStdString();
}

// The window of a restore that waits for another one's table: it looks again now and then while it
// is shown, until the table is free (accepted) or the clerk cancels, and says what it waits for anew.
class RestoreWait : public QDialog {
public:
    RestoreWait(std::function<QString()> told, std::function<bool()> free)
        : told_(std::move(told)), free_(std::move(free)) {
        setObjectName("RestoreWait");
        setWindowTitle("等待其他终端的恢复");
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(told_(), this);
        label->setObjectName("lblHolder");
        label->setWordWrap(true);
        layout->addWidget(label);
        auto* cancel = new QPushButton("取消", this);
        cancel->setObjectName("btnCancel");
        layout->addWidget(cancel, 0, Qt::AlignRight);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(&timer_, &QTimer::timeout, this, [this, label] {
            try {
                if (free_())
                    accept();
                else
                    tell(label, told_());
            } catch (...) {
                failure_ = std::current_exception();
                reject();
            }
        });
        timer_.start(kLookAgain);
    }

    // The window grows with what it tells, so that no line is cut off.
    void tell(QLabel* label, const QString& text) {
        if (text == label->text())
            return;
        label->setText(text);
        if (hasHeightForWidth())
            resize(width(), std::max(height(), heightForWidth(width())));
    }

    // What looking at the lock threw, if it did.
    void rethrowFailure() const {
        if (failure_)
            std::rethrow_exception(failure_);
    }

private:
    std::function<QString()> told_;
    std::function<bool()> free_;
    QTimer timer_;
    std::exception_ptr failure_;
};

} // namespace

RestoreLocks::RestoreLocks() : connection_(DM->AnotherConnection(kServerBound)()) {}

RestoreLocks::~RestoreLocks() {
    for (const QString& table : QStringList(held_))
        release(table);
}

bool RestoreLocks::tryTake(const QString& caption, const QString& table) {
    if (!connection_.lostSessions().empty())
        connection_.endLostSessionHolding(kLock.c_str(), lockKey(table), kServerBound);
    if (connection_.queryText("select get_lock(" + kLock + ",0)", {lockKey(table)}) != "1")
        return false;
    // A row of this session's own number is an earlier server run's: numbers start again after a restart.
    if (connection_.queryText("select count(*) from restore_holder h where h.数据表=? and "
                              "h.连接<>connection_id() and " +
                                  kRestoring,
                              {qv(table.toLower())}) != "0") {
        connection_.queryText("select release_lock(" + kLock + ")", {lockKey(table)});
        return false;
    }
    held_.append(table);
    const QString clerk = fmMain->UserName.isEmpty() ? fmMain->LoginName : fmMain->UserName;
    connection_.exec("replace into restore_holder(数据表,表名,连接,终端,操作员,开始) values "
                     "(?,?,connection_id(),?,?,now())",
                     {qv(table.toLower()), qv(caption), qv(fmMain->TerminalMac), qv(clerk)});
    return true;
}

QString RestoreLocks::holder(const QString& table) {
    const zv::odbc::ResultSet found = connection_.query(
        std::string(
            "select h.操作员,h.终端,t.描述,date_format(h.开始,'%H:%i') from restore_holder h left join "
            "终端表 t on t.MAC=h.终端 where h.数据表=? and ") +
            kRestoring,
        {qv(table.toLower())});
    if (found.rows.empty())
        return "另一终端";
    const zv::odbc::Row& row = found.rows.front();
    const QString name = textOf(row.at(2));
    return textOf(row.at(0)) + "（终端" + textOf(row.at(1)) + (name.isEmpty() ? QString() : "，" + name) +
           "，" + textOf(row.at(3)) + "开始）";
}

QString RestoreLocks::stalled(const QString& table) {
    const std::optional<LockHolder> idle = idleLockHolder(connection_, kLock, {lockKey(table)});
    if (!idle || !idle->stopped)
        return {};
    return "\n那里的程序长时间没有回应，可能停住了（数据库中来自" + idle->host +
           "的连接仍占用着）：这个连接一直空闲的话，服务器在" + idle->endsAt +
           "结束它，那次恢复随之结束；关闭那里的程序可以更早结束等待。";
}

QString RestoreLocks::restoring() {
    const zv::odbc::ResultSet found =
        connection_.query("select h.表名 from restore_holder h where h.数据表<>? and h.连接<>connection_id() "
                          "and " +
                              kRestoring + " order by h.数据表",
                          {qv(kMarkTable)});
    QStringList names;
    for (const zv::odbc::Row& row : found.rows)
        names.append(textOf(row.at(0)));
    return names.isEmpty() ? QString() : "（" + names.join("、") + "）";
}

bool RestoreLocks::take(const std::vector<std::pair<QString, QString>>& tables, QWidget* owner) {
    // A database the upgrade has not reached lacks the tables every restore writes.
    if (connection_.queryText("select count(*) from information_schema.tables where table_schema=database() "
                              "and table_name in ('restore_mark','restore_holder')") != "2")
        throw std::runtime_error(
            "数据库缺少数据恢复所需的表（restore_mark、restore_holder），还没有升级到本程序的"
            "版本。请先升级数据库（见说明书：scripts/run，或 hestova/schema/load … tables "
            "views seed），再恢复数据。");
    std::vector<std::pair<QString, QString>> ordered(tables);
    std::sort(ordered.begin(), ordered.end(),
              [](const auto& a, const auto& b) { return a.second.toLower() < b.second.toLower(); });
    // Every restore holds restore_mark whole for each table's transaction: one restore at a time, the
    // others told who restores what while they wait, taken before any table of theirs.
    ordered.insert(ordered.begin(), {kAnyRestore, kMarkTable});
    const auto takeNow = [this](const QString& caption, const QString& table) {
        // The session of this program's restore whose answer was lost, idle since, is ended first.
        if (!DM->ado.lostSessions().empty())
            DM->ado.endLostSessions(std::chrono::milliseconds(0));
        return tryTake(caption, table);
    };
    for (const auto& [caption, table] : ordered) {
        if (held_.contains(table) || takeNow(caption, table))
            continue;
        const QString underway =
            table == kMarkTable ? "其他终端正在恢复数据" + restoring() + "：由" + holder(table) + "进行。"
                                : caption + "正在由" + holder(table) + "恢复。";
        RestoreWait wait(
            [&, table = table] {
                return underway + stalled(table) +
                       "\n等那次恢复结束后，本次恢复接着进行（会看到那次恢复的结果再询问）；取消：本次不恢复"
                       "。";
            },
            [&, caption = caption, table = table] { return takeNow(caption, table); });
        ShownProgress::setAside();
        const int result = zv::forms::showModal(wait, owner);
        ShownProgress::paintAgain();
        wait.rethrowFailure();
        if (result != QDialog::Accepted) {
            for (const QString& taken : QStringList(held_))
                release(taken);
            return false;
        }
    }
    return true;
}

bool RestoreLocks::stillHeld(const QString& caption, const QString& table) {
    const std::string held = "select is_used_lock(" + kLock + ")=connection_id()";
    if (connection_.queryText(held, {lockKey(table)}) == "1")
        return true;
    // Still held by this program's session lost since, it was never free: that session is ended and
    // the lock taken again.
    const std::string lostHolds =
        "select is_used_lock(" + kLock + ")=is_used_lock(" + zv::odbc::sessionMarkLock() + ")";
    const std::vector<std::string> lost = connection_.lostSessions();
    held_.removeAll(table);
    return std::any_of(lost.begin(), lost.end(),
                       [&](const std::string& mark) {
                           return connection_.queryText(lostHolds, {lockKey(table), mark}) == "1";
                       }) &&
           tryTake(caption, table);
}

void RestoreLocks::checkHeld(const QString& caption, const QString& table, const std::string& mark) {
    try {
        if (stillHeld(caption, table)) {
            connection_.exec(
                "update restore_holder set 标记=? where 数据表 in (?,?) and 连接=connection_id()",
                {mark, qv(table.toLower()), qv(kMarkTable)});
            return;
        }
    } catch (const zv::odbc::Error&) {
        // Not known to be held: never taken for a drop of the restore's own connection.
        held_.removeAll(table);
    }
    throw std::runtime_error(
        (caption +
         "恢复时与数据库的连接中断过，其间其他终端可能开始恢复该表，本次该表没有恢复。请稍后再恢复。")
            .toStdString());
}

void RestoreLocks::release(const QString& table) {
    if (!held_.removeAll(table))
        return;
    releaseLock(table);
    // The whole restore's lock goes with its last table.
    if (held_ == QStringList{kMarkTable}) {
        held_.clear();
        releaseLock(kMarkTable);
    }
}

void RestoreLocks::releaseLock(const QString& table) {
    // A lost session has let its locks go, or the server does once it ends it: never opened again here.
    if (connection_.sessionLost())
        return;
    try {
        const zv::odbc::SessionScope present(connection_);
        connection_.queryText("select release_lock(" + kLock + ")", {lockKey(table)});
    } catch (const zv::odbc::Error&) {
        // A lost connection has let it go with its session, or the server does once it ends that one.
    }
}

QString restoresUnderway(zv::odbc::Connection& connection, const QString& table) {
    const zv::odbc::ResultSet found = connection.query(
        "select h.表名,h.操作员,h.终端 from restore_holder h where (h.数据表=? or ?='') and " + kRestoring +
            " order by h.数据表",
        {qv(table.toLower()), qv(table)});
    QStringList underway;
    for (const zv::odbc::Row& row : found.rows)
        underway.append(textOf(row.at(0)) + "（" + textOf(row.at(1)) + "，终端" + textOf(row.at(2)) + "）");
    if (underway.isEmpty())
        return {};
    return "其他终端正在恢复数据：" + underway.join("、") + "，本次可能因此没能保存。请等恢复结束后再试。";
}

} // namespace hestova
