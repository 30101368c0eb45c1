// Saves whose answer was lost and whose outcome is not found out yet. They outlive the window that
// ran them: the program keeps them in a file beside qz.ini (qz/unresolved-saves.json), so that a crash
// or a restart keeps them too, and the next window of the same kind finds them out before it stores
// anything. A save is kept from just before its COMMIT is sent until its answer comes, so that a program
// killed meanwhile leaves it too. Two copies of the program in one folder share the file; a save still
// waiting for its answer in a running copy on this computer is left to that copy, one of another
// computer while its session holds its mark on the server (CheckedSave). A damaged file is set aside
// under a name that keeps it (unresolved-saves.json.damaged-<time>) and the program goes on without it.
#pragma once

#include <QMap>
#include <QString>
#include <QUuid>
#include <stdexcept>
#include <utility>
#include <vector>

namespace hestova {

// One save not found out: what a later check needs to find it, as text.
struct UnresolvedSave {
    QString kind; // which windows find it out, e.g. "录入/foodin"
    QMap<QString, QString> values = {};
    QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The running program whose save waits for its answer (UnresolvedSaves::thisProgram); empty once the
    // answer was lost.
    QString waitingIn = {};
};

// The file could not be written: the save is remembered only until the program ends.
class UnresolvedFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class UnresolvedSaves {
public:
    explicit UnresolvedSaves(QString filePath);

    // The program's store: the file in the program folder's qz/.
    static UnresolvedSaves& ofProgram();

    // This running program, as no other program run ever names itself.
    static QString thisProgram();
    // The same in at most 36 characters, for a database row: the system by a digest of its name.
    static QString thisRun();

    // The program a save waits in for its answer, as far as this computer can tell.
    enum class Waiting {
        Nobody,   // its answer was lost
        Running,  // a running program of this computer
        Ended,    // a program of this computer that has ended
        Elsewhere // a program of another computer, or one that cannot be checked
    };
    static Waiting waitingProgram(const UnresolvedSave& save);
    // The same for a program named by thisProgram or thisRun of any run. A process this user cannot see
    // that still exists counts as running.
    static Waiting waitingProgram(const QString& program);
    // Where the processes of this system are read (/proc); tests point it at a folder of their own.
    static void setProcessFolder(const QString& folder);

    // Keeps the save, in place of one kept with the same id. It is kept for the program's life also
    // when the file cannot be written; that throws UnresolvedFileError afterwards.
    void remember(const UnresolvedSave& save);
    // The save was found out (stored or not): it is forgotten.
    void forget(const QString& id);
    // The saves of one kind not found out yet, the oldest first (the file is read afresh); saves still
    // waiting for their answer in a running program of this computer are not among them.
    std::vector<UnresolvedSave> of(const QString& kind);

    const QString& filePath() const { return filePath_; }
    // What the user is to be told, once, about a damaged file set aside (its new name and what could
    // be read of it); empty when nothing was set aside since the last call.
    QString takeNotice() { return std::exchange(notice_, {}); }

private:
    // The saves in the file; a damaged file is set aside (under the file's lock) and counts as empty.
    std::vector<UnresolvedSave> readFile(bool locked = false);
    void setAside(const QByteArray& content);
    // Applies the saves kept only in memory and the forgotten ids to the file, under the file's lock.
    void writeFile();

    QString filePath_;
    std::vector<UnresolvedSave> unwritten_; // kept here until the file takes them
    std::vector<QString> forgotten_;        // forgotten here, still to leave the file
    QString notice_;
};

} // namespace hestova
