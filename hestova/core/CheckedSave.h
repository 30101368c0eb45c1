// A save of new rows whose answer may be lost: the commit reached the server, its reply did not. Such
// a save is never run again blindly: it is looked for by what only it wrote (the key its insert got
// back together with what it stored: a key alone may be handed out again after a server crash) once its
// lost session has ended, and it counts as done when it is found. Until it is found out
// it outlives its window: the program keeps it (UnresolvedSaves), and the next save of the same kind
// finds it out first. It is kept from just before its COMMIT is sent until its answer comes, so that a
// program ended meanwhile leaves it too.
#pragma once

#include "UnresolvedSaves.h"
#include "odbc/transaction_retry.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>

class QWidget;

namespace hestova {

// The clerk's press whose saves a CheckedSave runs, as its texts name it: 保存, or 恢复 of a table.
enum class Press { Save, Restore };

// What the user is told about a save whose answer was lost, as it stands.
class LostSaveMessage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A save whose answer was lost while the server still could not be reached to find out whether it
// was stored.
class SaveMayBeStored : public LostSaveMessage {
public:
    // `note`: a further line, e.g. that the file keeping the save could not be written.
    explicit SaveMayBeStored(const QString& note = {});
    const QString& note() const { return note_; }

protected:
    SaveMayBeStored(const QString& text, const QString& note);

private:
    QString note_;
};

// The same while the server answers but the lost session has not ended yet (its COMMIT still waits
// on the server): it cannot tell yet.
class SaveStillRunning : public SaveMayBeStored {
public:
    explicit SaveStillRunning(const QString& note = {});
};

// A save whose answer was lost and that was found not stored.
class SaveNotStored : public LostSaveMessage {
public:
    SaveNotStored();
};

// The file of unresolved saves was found damaged and set aside: the press that found it stores nothing,
// so that the clerk checks first what it held.
class UnresolvedFileDamaged : public LostSaveMessage {
public:
    UnresolvedFileDamaged(const QString& notice, Press press);
};

// A lost save that the database cannot tell as stored or not (its row changed since by someone else):
// what the clerk is to check. Thrown by a Find that does not show; the save is forgotten once told.
class SaveOutcomeUncertain : public LostSaveMessage {
public:
    using LostSaveMessage::LostSaveMessage;
};

// Thrown by a Find: the save is in the hands of a program that still shows on the server that it lives.
// It stays kept, to be found out once that program has let it go.
class SaveLeftToItsProgram : public LostSaveMessage {
public:
    using LostSaveMessage::LostSaveMessage;
};

// An earlier save of the same kind, left unresolved by a window closed since or a program ended since,
// was found stored: the press that found it stores nothing.
class EarlierSaveFound : public LostSaveMessage {
public:
    EarlierSaveFound(const QString& found, Press press);
    // What was found, named for the user.
    const QString& found() const { return found_; }

private:
    QString found_;
};

// Runs the saves of one window action under the retry rule and finds out every one whose outcome is
// not known yet before it stores again.
class CheckedSave {
public:
    // What one attempt wrote, as a later check needs it (the key its insert got back ...).
    using Written = QMap<QString, QString>;
    // Looks for the save that wrote `written` once its session has ended: what it found, named for the
    // user (e.g. "凭证号5"), or nothing when it is not stored. With `show` the window shows it as a save
    // of its own leaves it.
    using Find = std::function<std::optional<QString>(const Written& written, bool show)>;

    // `kind` names the saves that find out each other's ("录入/foodin"); `press` names them in what the
    // clerk is told.
    CheckedSave(QString kind, zv::odbc::Connection& connection, Find find,
                UnresolvedSaves& store = UnresolvedSaves::ofProgram(), Press press = Press::Save);

    // Runs body(attempt) in a transaction under `policy`; the body returns what it wrote (empty: nothing
    // to look for). Returns when the action's save is stored: by this window's earlier run whose outcome
    // was unknown and is found now (the body then does not run), or by this run. Throws
    // EarlierSaveFound when another window's unresolved save of the kind is found stored,
    // UnresolvedFileDamaged when the file of unresolved saves is found damaged, a LostSaveMessage to check
    // one whose outcome cannot be found out,
    // SaveMayBeStored while an outcome cannot be found out, SaveNotStored when this run's lost answer is
    // found not stored (the user may save again), and otherwise what the save threw. The program's
    // SaveSign shows while it runs, finding out included, unless it is long work.
    template <class Body>
    void run(Body&& body, const zv::odbc::RetryPolicy& policy = {}) {
        const zv::odbc::SaveSign sign(!policy.longWork);
        if (own_ && findOutOwn(true))
            return;
        findOutEarlier();
        const std::string mark = underWay_ = newMark();
        Written written;
        try {
            zv::odbc::withTransactionRetry(
                connection_,
                [&](int attempt) {
                    written.clear();
                    zv::odbc::markSession(connection_, mark);
                    written = body(attempt);
                    if (!written.isEmpty())
                        keepBeforeCommit(written, mark);
                },
                policy);
        } catch (const zv::odbc::Error& error) {
            if (error.outcomeUnknown() && !written.isEmpty()) {
                lost();
                if (!findOutOwn(true))
                    throw SaveNotStored();
                return;
            }
            if (error.connectionLost())
                forgetKept();
            else
                answered(mark);
            if (zv::odbc::rowLockTimedOut(error))
                tellRestoresUnderway();
            throw;
        } catch (...) {
            answered(mark);
            throw;
        }
        answered(mark);
    }

    // The mark of the run under way (sessionMarkLock): its session holds it from its first statement
    // until its answer comes, or, with the answer lost, until that session has ended.
    const std::string& markUnderWay() const { return underWay_; }

    // This window has a save whose outcome is not known yet.
    bool unresolved() const { return own_.has_value(); }
    // Finds it out now (`show`: as the window shows a save of its own): what was found, or nothing when
    // it is not stored. Throws SaveMayBeStored while it cannot, SaveOutcomeUncertain where it never can.
    std::optional<QString> findOutOwn(bool show = false);

private:
    static std::string newMark();
    // Keeps what the attempt wrote in the store before its COMMIT is sent, as waiting for its answer.
    void keepBeforeCommit(Written written, const std::string& mark);
    // The save's answer came (or it failed before its COMMIT): what was kept leaves the store; false
    // when the file still holds it.
    bool forgetKept();
    // Then its session's mark is released, so that a free mark with the save still kept means that
    // its session ended without its answer. A file that did not let it go keeps the mark held.
    void answered(const std::string& mark);
    // The save is found out: it leaves the store; false when the file still holds it.
    bool forget(const QString& id);
    // Keeps the save in the store; a file that does not take it is told with a lost answer.
    void keep(const UnresolvedSave& save);
    // The kept save's answer was lost: it becomes this window's own, no longer waiting.
    void lost();
    // Finds out the other unresolved saves of the kind; throws EarlierSaveFound for one found stored.
    void findOutEarlier();
    // The save waits for its answer in a program of another computer whose session still holds its
    // mark, or was answered meanwhile (its program forgets it before it frees the mark): it is left to
    // that program.
    bool inFlightElsewhere(const UnresolvedSave& save);
    // The store's file still holds the save (read afresh).
    bool stillKept(const UnresolvedSave& save);
    // A save that waited in vain for rows while restores hold its table (the kind's, after its "/"; any
    // without one) throws what they are (a restore holds its tables' rows until it ends); nothing
    // otherwise.
    void tellRestoresUnderway();
    // What finding out a save throws for a database error: SaveMayBeStored where the server could not
    // be asked (in time), otherwise the error. Called in its catch.
    [[noreturn]] void cannotFindOut(const zv::odbc::Error& error);
    // Waits until the save's session has ended and looks for it; forgets it once known.
    std::optional<QString> findOut(const UnresolvedSave& save, bool show);

    QString kind_;
    zv::odbc::Connection& connection_;
    Find find_;
    UnresolvedSaves& store_;
    Press press_;
    std::optional<UnresolvedSave> own_;
    std::optional<UnresolvedSave> kept_; // the save kept before its COMMIT
    QString fileProblem_;                // why the store's file did not take the own save
    std::string underWay_;
};

// What a save wrote into one row, read inside its transaction as the server holds it: the row's key
// and those of its `columns` that the table has (all when none are named) by name, e.g. the clerk, the
// terminal, the time the server gave it and the typed values. A later check finds that row with
// findWrittenRow.
CheckedSave::Written writtenRow(zv::odbc::Connection& connection, const QString& table,
                                const QString& keyColumn, const zv::odbc::Value& key,
                                const QStringList& columns = {});
// The row that `written` (of writtenRow) describes: found by its key and holding every value written.
// Nothing when the key finds no row or another save's row (its key handed out again).
std::optional<zv::odbc::ResultSet> findWrittenRow(zv::odbc::Connection& connection, const QString& table,
                                                  const QString& keyColumn,
                                                  const CheckedSave::Written& written);

// Runs a step that follows a committed save (a print, the next voucher): a failure is told after
// `saved` ("凭证号8已经保存"), so that it is never taken for a failed save. False when it failed.
bool guardAfterSave(QWidget* window, const QString& saved, const QString& step,
                    const std::function<void()>& handler);

// Closing a window whose save is unresolved: says that it may be stored and offers to find it out now
// (kept for the next save of the kind otherwise).
void offerToFindOut(QWidget* window, CheckedSave& save);

} // namespace hestova
