#include "UnresolvedSaves.h"

#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSysInfo>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <map>
#include <memory>

namespace hestova {
namespace {

constexpr int kLockWaitMs = 10000;

QJsonObject toJson(const UnresolvedSave& save) {
    QJsonObject values;
    for (auto it = save.values.begin(); it != save.values.end(); ++it)
        values.insert(it.key(), it.value());
    QJsonObject object{{"id", save.id}, {"kind", save.kind}, {"values", values}};
    if (!save.waitingIn.isEmpty())
        object.insert("waitingIn", save.waitingIn);
    return object;
}

UnresolvedSave fromJson(const QJsonObject& object) {
    UnresolvedSave save{object.value("kind").toString(),
                        {},
                        object.value("id").toString(),
                        object.value("waitingIn").toString()};
    const QJsonObject values = object.value("values").toObject();
    for (auto it = values.begin(); it != values.end(); ++it)
        save.values.insert(it.key(), it.value().toString());
    return save;
}

// Puts `save` in place of the one with its id, or last.
void put(std::vector<UnresolvedSave>& saves, const UnresolvedSave& save) {
    const auto kept =
        std::find_if(saves.begin(), saves.end(), [&](const auto& s) { return s.id == save.id; });
    if (kept == saves.end())
        saves.push_back(save);
    else
        *kept = save;
}

// This system as its processes are named: the computer's name (for the reader), its boot (a clone of
// the computer under the same name boots otherwise) and the processes' id space, as "<computer>/<boot>/
// <ids>"; empty when it cannot be told.
QString thisSystem() {
    static const QString name = [] {
        const QString boot = QString::fromLatin1(QSysInfo::bootUniqueId());
        const QString ids = QFileInfo("/proc/self/ns/pid").symLinkTarget().section('/', -1);
        if (boot.isEmpty() || ids.isEmpty())
            return QString();
        return QSysInfo::machineHostName() + "/" + boot + "/" + ids;
    }();
    return name;
}

// This system's name in a few characters, for a row that names a run.
QString systemDigest() {
    static const QString digest =
        thisSystem().isEmpty()
            ? QString()
            : QString::fromLatin1(QCryptographicHash::hash(thisSystem().toUtf8(), QCryptographicHash::Sha256)
                                      .toHex()
                                      .left(12));
    return digest;
}

QString& processFolder() {
    static QString folder = "/proc";
    return folder;
}

// The time a process of this system started (in clock ticks since boot): a later process given the same
// id differs in it. Empty when it cannot be read: no such process, or one hidden from this user.
QString processStart(const QString& pid) {
    QFile stat(processFolder() + "/" + pid + "/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // The fields after the command's name (which may hold spaces) in parentheses; the start time is 22nd.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() <= 19 ? QString() : QString::fromLatin1(fields[19]);
}

// This running program as "<system>/<id>/<start>"; empty when it cannot be told.
QString thisProcess(const QString& system) {
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString start = processStart(pid);
    return system.isEmpty() || start.isEmpty() ? QString() : system + "/" + pid + "/" + start;
}

// The saves that can still be read from a damaged file, as "录入/foodin：流水号=17，凭证号=5".
QStringList readableSaves(const QByteArray& content) {
    static const QRegularExpression save(R"re("kind"\s*:\s*"([^"]*)"\s*,\s*"values"\s*:\s*\{([^}]*))re");
    static const QRegularExpression pair(R"re("([^"]*)"\s*:\s*"([^"]*))re"); // the last may be cut short
    QStringList saves;
    for (auto found = save.globalMatch(QString::fromUtf8(content)); found.hasNext();) {
        const QRegularExpressionMatch match = found.next();
        QStringList values;
        for (auto value = pair.globalMatch(match.captured(2)); value.hasNext();) {
            const QRegularExpressionMatch item = value.next();
            values << item.captured(1) + "=" + item.captured(2);
        }
        saves << match.captured(1) + "：" + values.join("，");
    }
    return saves;
}

} // namespace

UnresolvedSaves::UnresolvedSaves(QString filePath) : filePath_(std::move(filePath)) {}

QString UnresolvedSaves::thisProgram() {
    // One that cannot be named by its process is named as a program no one can check.
    static const QString name = [] {
        const QString process = thisProcess(thisSystem());
        return process.isEmpty() ? "unchecked/" + QSysInfo::machineHostName() : process;
    }();
    return name;
}

QString UnresolvedSaves::thisRun() {
    // One that cannot be named by its process gets a name of its own, which no one can check.
    static const QString name = [] {
        const QString process = thisProcess(systemDigest());
        return process.isEmpty() || process.size() > 36 ? QUuid::createUuid().toString(QUuid::WithoutBraces)
                                                        : process;
    }();
    return name;
}

UnresolvedSaves::Waiting UnresolvedSaves::waitingProgram(const UnresolvedSave& save) {
    return waitingProgram(save.waitingIn);
}

UnresolvedSaves::Waiting UnresolvedSaves::waitingProgram(const QString& program) {
    if (program.isEmpty())
        return Waiting::Nobody;
    const QString system = program.section('/', 0, -3);
    if (thisSystem().isEmpty() || (system != thisSystem() && system != systemDigest()))
        return Waiting::Elsewhere;
    const QString pid = program.section('/', -2, -2);
    const QString start = processStart(pid);
    if (!start.isEmpty())
        return start == program.section('/', -1) ? Waiting::Running : Waiting::Ended;
    // Not readable: gone only when no process has the id; one hidden from this user (/proc mounted with
    // hidepid) or that cannot be checked counts as running.
    bool isNumber = false;
    const pid_t id = static_cast<pid_t>(pid.toLongLong(&isNumber));
    return isNumber && id > 0 && ::kill(id, 0) != 0 && errno == ESRCH ? Waiting::Ended : Waiting::Running;
}

void UnresolvedSaves::setProcessFolder(const QString& folder) {
    processFolder() = folder;
}

UnresolvedSaves& UnresolvedSaves::ofProgram() {
    static std::map<QString, std::unique_ptr<UnresolvedSaves>> stores; // by program folder
    const QString path = programPath("qz/unresolved-saves.json");
    auto& store = stores[path];
    if (!store)
        store = std::make_unique<UnresolvedSaves>(path);
    return *store;
}

void UnresolvedSaves::remember(const UnresolvedSave& save) {
    put(unwritten_, save);
    writeFile();
}

void UnresolvedSaves::forget(const QString& id) {
    std::erase_if(unwritten_, [&](const UnresolvedSave& save) { return save.id == id; });
    forgotten_.push_back(id);
    writeFile();
}

std::vector<UnresolvedSave> UnresolvedSaves::of(const QString& kind) {
    std::vector<UnresolvedSave> saves;
    try {
        saves = readFile();
    } catch (const UnresolvedFileError&) {
        if (unwritten_.empty())
            throw;
    }
    std::erase_if(saves, [&](const UnresolvedSave& save) {
        return save.kind != kind ||
               std::find(forgotten_.begin(), forgotten_.end(), save.id) != forgotten_.end();
    });
    for (const UnresolvedSave& save : unwritten_)
        if (save.kind == kind)
            put(saves, save);
    std::erase_if(saves, [](const UnresolvedSave& save) { return waitingProgram(save) == Waiting::Running; });
    return saves;
}

std::vector<UnresolvedSave> UnresolvedSaves::readFile(bool locked) {
    QFile file(filePath_);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw UnresolvedFileError(QString("无法读取文件%1：%2")
                                      .arg(QDir::toNativeSeparators(filePath_), file.errorString())
                                      .toStdString());
    const QByteArray content = file.readAll();
    file.close();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        if (!locked) {
            QLockFile lock(filePath_ + ".lock");
            if (!lock.tryLock(kLockWaitMs))
                throw UnresolvedFileError(QString("文件%1已损坏，且正被另一个程序使用。")
                                              .arg(QDir::toNativeSeparators(filePath_))
                                              .toStdString());
            return readFile(true); // another program may have set it aside meanwhile
        }
        setAside(content);
        return {};
    }
    std::vector<UnresolvedSave> saves;
    for (const QJsonValue& value : document.object().value("saves").toArray())
        saves.push_back(fromJson(value.toObject()));
    return saves;
}

void UnresolvedSaves::setAside(const QByteArray& content) {
    const QString stem = filePath_ + ".damaged-" + QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss");
    QString aside = stem;
    for (int n = 2; QFile::exists(aside); ++n)
        aside = stem + "-" + QString::number(n);
    if (!QFile::rename(filePath_, aside))
        throw UnresolvedFileError(QString("文件%1已损坏，无法读取未核对的保存，也无法改名。")
                                      .arg(QDir::toNativeSeparators(filePath_))
                                      .toStdString());
    const QStringList saves = readableSaves(content);
    notice_ = QString("记录未核对的保存的文件%1已损坏，已改名为%2保留。\n")
                  .arg(QDir::toNativeSeparators(filePath_), QDir::toNativeSeparators(aside)) +
              (saves.isEmpty()
                   ? QString("其中没有能读出的未核对的保存。")
                   : "其中能读出的未核对的保存（请在凭证浏览中核对是否已经保存）：\n" + saves.join("\n"));
}

void UnresolvedSaves::writeFile() {
    const QString shown = QDir::toNativeSeparators(filePath_);
    QDir().mkpath(QFileInfo(filePath_).absolutePath());
    QLockFile lock(filePath_ + ".lock");
    if (!lock.tryLock(kLockWaitMs))
        throw UnresolvedFileError(QString("文件%1正被另一个程序使用，未能写入。").arg(shown).toStdString());
    std::vector<UnresolvedSave> saves = readFile(true);
    std::erase_if(saves, [&](const UnresolvedSave& save) {
        return std::find(forgotten_.begin(), forgotten_.end(), save.id) != forgotten_.end();
    });
    for (const UnresolvedSave& save : unwritten_)
        put(saves, save);
    QJsonArray array;
    for (const UnresolvedSave& save : saves)
        array.append(toJson(save));
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(QJsonObject{{"saves", array}}).toJson()) < 0 || !file.commit())
        throw UnresolvedFileError(QString("无法写入文件%1：%2").arg(shown, file.errorString()).toStdString());
    unwritten_.clear();
    forgotten_.clear();
}

} // namespace hestova
