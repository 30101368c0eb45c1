/*
 * Implements the checked save, working with the UnresolvedSaves store. Each run first finds out
 * this window's own unresolved save and then the kind's earlier ones. Each attempt's written
 * values are kept in the store just before its commit, tagged with a fresh session mark. A lost
 * answer turns the kept save into own_. Finding a save out waits for its mark's session to end,
 * then calls the Find, and either answer drops the save from the store. writtenRow and
 * findWrittenRow supply what a Find compares, and guardAfterSave and offerToFindOut serve the
 * windows.
 */
#include "CheckedSave.h"

#include "RestoreLocks.h"
#include "TextForms.h"
#include "forms/dialogs.h"
#include "forms/error_text.h"

#include <QUuid>
#include <algorithm>

namespace hestova {
namespace {

// The session mark of the save, among what it wrote.
const QString kMark = "会话标记";

// The press as the texts name it, and how the clerk does it again.
QString pressName(Press press) {
    return press == Press::Restore ? "恢复" : "保存";
}

QString pressAgain(Press press) {
    return press == Press::Restore ? "再次恢复" : "再次点击保存";
}

// What a press that stopped to let the clerk check something first says.
QString notDoneThisTime(const QString& text, Press press) {
    // %1 appears twice in the template and both places take the press name, so a Restore reads 恢复
    // in each.
    return text + QString("\n本次没有%1。核对之后，如需%1，请%2。").arg(pressName(press), pressAgain(press));
}

QString earlierFoundText(const QString& found, Press press) {
    const QString earlier =
        QString("上次%1没有得到数据库的确认（连接中断或程序中途退出），经核对那次已经%1：%2。")
            .arg(pressName(press), found);
    // Only a Save gets its own closing line here; a Restore gets the general one from
    // notDoneThisTime.
    if (press == Press::Save)
        return earlier + "\n本次没有保存。如果输入的是另一笔，请再次点击保存。";
    return notDoneThisTime(earlier, press);
}

QString withNote(const QString& text, const QString& note) {
    // An empty note adds no trailing line break.
    return note.isEmpty() ? text : text + "\n" + note;
}

} // namespace

SaveMayBeStored::SaveMayBeStored(const QString& note)
    : SaveMayBeStored("保存时与数据库的连接中断，本次保存可能已经成功。请在网络和数据库服务器恢复后"
                      "再次点击保存：程序会先核对是否已经保存，不会重复保存。",
                      note) {}

// note_ keeps the extra line apart from the full text, so note() returns only that line.
SaveMayBeStored::SaveMayBeStored(const QString& text, const QString& note)
    : LostSaveMessage(withNote(text, note).toStdString()), note_(note) {}

SaveStillRunning::SaveStillRunning(const QString& note)
    : SaveMayBeStored("保存时与数据库的连接中断，数据库服务器还在处理本次保存，暂时无法核对是否已经保存。"
                      "请稍后再次点击保存：程序会先核对是否已经保存，不会重复保存。",
                      note) {}

SaveNotStored::SaveNotStored()
    : LostSaveMessage("保存时与数据库的连接中断，经核对本次没有保存，请再次点击保存。") {}

EarlierSaveFound::EarlierSaveFound(const QString& found, Press press)
    : LostSaveMessage(earlierFoundText(found, press).toStdString()), found_(found) {}

UnresolvedFileDamaged::UnresolvedFileDamaged(const QString& notice, Press press)
    : LostSaveMessage(notDoneThisTime(notice, press).toStdString()) {}

CheckedSave::CheckedSave(QString kind, zv::odbc::Connection& connection, Find find, UnresolvedSaves& store,
                         Press press)
    : kind_(std::move(kind)), connection_(connection), find_(std::move(find)), store_(store), press_(press) {}

std::string CheckedSave::newMark() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

void CheckedSave::keepBeforeCommit(Written written, const std::string& mark) {
    written.insert(kMark, QString::fromStdString(mark));
    // withTransactionRetry calls this once per attempt; reusing kept_ means each retry overwrites
    // the same save's values instead of creating another UnresolvedSave.
    if (!kept_)
        kept_ = UnresolvedSave{kind_}; // one id for every attempt
    kept_->values = std::move(written);
    // waitingIn is what UnresolvedSaves::waitingProgram reads later to tell this program's saves
    // from another computer's.
    kept_->waitingIn = UnresolvedSaves::thisProgram();
    keep(*kept_);
}

void CheckedSave::keep(const UnresolvedSave& save) {
    // Cleared first, so fileProblem_ describes only the latest keep.
    fileProblem_.clear();
    try {
        store_.remember(save);
    } catch (const UnresolvedFileError& error) {
        // Kept for the program's life; told if the answer is lost.
        fileProblem_ = QString::fromUtf8(error.what()) + "程序退出前请" + pressAgain(press_) + "，以便核对。";
    }
}

bool CheckedSave::forgetKept() {
    // With nothing kept this is true. kept_ is emptied before the store is asked, so memory drops
    // the save even when the file still holds it.
    return !kept_ || forget(std::exchange(kept_, std::nullopt)->id);
}

void CheckedSave::answered(const std::string& mark) {
    if (forgetKept())
        zv::odbc::releaseSessionMark(connection_, mark);
}

bool CheckedSave::forget(const QString& id) {
    try {
        store_.forget(id);
        return true;
    } catch (const UnresolvedFileError&) {
        // Found out again, as stored or not, by the next save of the kind.
        return false;
    }
}

void CheckedSave::lost() {
    // Precondition: kept_ is set; run calls this only when written is non-empty, which means
    // keepBeforeCommit ran.
    own_ = std::exchange(kept_, std::nullopt);
    own_->waitingIn.clear();
    keep(*own_);
}

std::optional<QString> CheckedSave::findOutOwn(bool show) {
    try {
        const std::optional<QString> found = findOut(*own_, show);
        // own_ is cleared when the outcome is known or can never be known. A SaveMayBeStored
        // passes through with own_ still set, so unresolved() stays true and a later run or close
        // tries again.
        own_.reset();
        return found;
    } catch (const SaveOutcomeUncertain&) {
        own_.reset();
        throw;
    }
}

void CheckedSave::findOutEarlier() {
    const std::vector<UnresolvedSave> earlier = store_.of(kind_);
    // A damaged file stops the press before any earlier save is checked or anything is stored.
    if (const QString notice = store_.takeNotice(); !notice.isEmpty())
        throw UnresolvedFileDamaged(notice, press_);
    try {
        for (const UnresolvedSave& save : earlier) {
            // Skipped saves stay in the store for a later press of the kind.
            if (inFlightElsewhere(save))
                continue;
            try {
                if (const std::optional<QString> found = findOut(save, false))
                    throw EarlierSaveFound(*found, press_);
            } catch (const SaveLeftToItsProgram&) {
                // Looked at again by the next save of the kind.
            }
        }
    } catch (const SaveOutcomeUncertain& uncertain) {
        // findOut has already forgotten the uncertain save; only its text is passed on, with this
        // press's closing line.
        throw LostSaveMessage(notDoneThisTime(QString::fromUtf8(uncertain.what()), press_).toStdString());
    }
}

bool CheckedSave::inFlightElsewhere(const UnresolvedSave& save) {
    if (UnresolvedSaves::waitingProgram(save) != UnresolvedSaves::Waiting::Elsewhere)
        return false;
    try {
        // MySQL's is_used_lock gives the holding connection's id or NULL, so the comparison yields
        // "1" exactly when some session still holds this save's mark lock.
        if (connection_.queryText(std::string("select is_used_lock(") + zv::odbc::sessionMarkLock() +
                                      ") is not null",
                                  {save.values.value(kMark).toStdString()}) == "1")
            return true;
    } catch (const zv::odbc::Error& error) {
        // cannotFindOut never returns.
        cannotFindOut(error);
    }
    // A free mark means one of two things. If the save has left the file, its program got the
    // answer and forgot it, so it is skipped. If it is still kept, its session ended without an
    // answer and it must be found out here.
    return !stillKept(save);
}

bool CheckedSave::stillKept(const UnresolvedSave& save) {
    const std::vector<UnresolvedSave> kept = store_.of(kind_);
    // Matches by id on a fresh read, because another program may have changed the file since
    // findOutEarlier read it.
    return std::any_of(kept.begin(), kept.end(), [&](const UnresolvedSave& s) { return s.id == save.id; });
}

void CheckedSave::tellRestoresUnderway() {
    if (press_ != Press::Save)
        return;
    QString underway;
    try {
        // For the kind "录入/foodin", section('/', 1) gives "foodin". A kind without "/" gives an
        // empty text.
        underway = restoresUnderway(connection_, kind_.section('/', 1));
    } catch (const zv::odbc::Error&) {
        return; // the wait's own error is told
    }
    // Replaces the row-lock timeout that run would otherwise rethrow with a description of the
    // restores holding the table.
    if (!underway.isEmpty())
        throw std::runtime_error(underway.toStdString());
}

void CheckedSave::cannotFindOut(const zv::odbc::Error& error) {
    // A lost connection is checked before the lock-wait timeout. The bare throw rethrows the
    // exception being handled, so this works only inside a catch.
    if (error.connectionLost())
        throw SaveMayBeStored(fileProblem_);
    if (error.nativeError() == zv::odbc::kLockWaitTimeout)
        throw SaveStillRunning(fileProblem_);
    throw;
}

std::optional<QString> CheckedSave::findOut(const UnresolvedSave& save, bool show) {
    std::optional<QString> found;
    try {
        // A session of another computer's program is never ended: its mark was found free.
        if (UnresolvedSaves::waitingProgram(save) != UnresolvedSaves::Waiting::Elsewhere)
            zv::odbc::awaitSessionEnd(connection_, save.values.value(kMark).toStdString());
        found = find_(save.values, show);
    } catch (const SaveOutcomeUncertain&) {
        forget(save.id); // told once
        throw;
    } catch (const zv::odbc::Error& error) {
        cannotFindOut(error);
    }
    forget(save.id);
    return found;
}

namespace {

// A value as the file of unresolved saves keeps it: the same text in every run (not the shown form).
QString storedText(const zv::odbc::Value& value) {
    // toText is used so that a stored value and a freshly read one compare as equal texts.
    return QString::fromStdString(value.toText());
}

std::string rowSql(const QString& table, const QString& keyColumn) {
    return QString("select * from %1 where %2=?")
        .arg(QString::fromStdString(zv::odbc::quoteIdentifier(table.toStdString())),
             QString::fromStdString(zv::odbc::quoteIdentifier(keyColumn.toStdString())))
        .toStdString();
}

} // namespace

CheckedSave::Written writtenRow(zv::odbc::Connection& connection, const QString& table,
                                const QString& keyColumn, const zv::odbc::Value& key,
                                const QStringList& columns) {
    const zv::odbc::ResultSet row = connection.query(rowSql(table, keyColumn), {key});
    // The key is always present, so a row not found still gives a Written that names the key.
    CheckedSave::Written written{{keyColumn, storedText(key)}};
    if (row.rows.empty())
        return written;
    for (std::size_t i = 0; i < row.columns.size(); ++i) {
        const QString name = QString::fromStdString(row.columns[i].name);
        // Matching ignores case, because the server may report column names in a different case
        // than the caller gave.
        if (columns.isEmpty() || columns.contains(name, Qt::CaseInsensitive))
            written.insert(name, storedText(row.rows.front().at(i)));
    }
    return written;
}

std::optional<zv::odbc::ResultSet> findWrittenRow(zv::odbc::Connection& connection, const QString& table,
                                                  const QString& keyColumn,
                                                  const CheckedSave::Written& written) {
    zv::odbc::ResultSet row = connection.query(rowSql(table, keyColumn), {qv(written.value(keyColumn))});
    if (row.rows.empty())
        return std::nullopt;
    for (auto it = written.begin(); it != written.end(); ++it) {
        const auto index = row.columnIndex(it.key().toStdString());
        // Entries with no such column are skipped, such as the session mark that keepBeforeCommit
        // adds. Any column whose value differs means the key now belongs to another save's row.
        if (index && storedText(row.rows.front().at(*index)) != it.value())
            return std::nullopt;
    }
    return row;
}

bool guardAfterSave(QWidget* window, const QString& saved, const QString& step,
                    const std::function<void()>& handler) {
    try {
        // Only std::exception failures become an error box; anything else still propagates.
        handler();
        return true;
    } catch (const std::exception& error) {
        zv::forms::showErrorBox(
            window,
            QString("%1，请不要重复录入。\n%2没有完成：%3").arg(saved, step, zv::forms::errorText(error)));
        return false;
    }
}

void offerToFindOut(QWidget* window, CheckedSave& save) {
    if (!save.unresolved())
        return;
    using namespace zv::forms;
    if (messageBox(window,
                   "本窗口有一次保存没有得到数据库的确认，凭证可能已经保存。\n是否现在核对？（不核对时，"
                   "下次在同类窗口中保存之前，程序会先核对，不会重复保存。）",
                   "提醒", MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    try {
        const std::optional<QString> found = save.findOutOwn();
        showMessage(window, found ? "经核对已经保存：" + *found + "。" : "经核对没有保存。");
    } catch (const SaveOutcomeUncertain& uncertain) {
        showMessage(window, QString::fromUtf8(uncertain.what()));
    } catch (const SaveMayBeStored&) {
        showMessage(window,
                    "仍然无法连接数据库，不能核对。下次在同类窗口中保存之前，程序会先核对，不会重复保存。");
    }
}

} // namespace hestova
