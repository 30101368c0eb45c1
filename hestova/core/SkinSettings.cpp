/*
 * Reads skin keys from one section of qz/qz.ini in the program folder and turns skin picture and
 * .skn names into paths. Each SkinSection call opens the file again, so a value changed on disk
 * shows on the next read.
 */
#include "SkinSettings.h"

#include "ProgramFolder.h"
#include "forms/skin_colors.h"
#include "ini/ini_file.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>

namespace hestova {
namespace {

Q_LOGGING_CATEGORY(lcSkin, "hestova.skin")

} // namespace

SkinSection::SkinSection(QString section) : section_(std::move(section)) {}

QString SkinSection::text(const char* key) const {
    const zv::IniFile ini(programPath("qz/qz.ini").toStdString());
    // A missing key reads as "", and blanks around the value are dropped.
    return QString::fromStdString(ini.readString(section_.toStdString(), key, "")).trimmed();
}

std::optional<QColor> SkinSection::color(const char* key) const {
    const QString value = text(key);
    if (value.isEmpty())
        return std::nullopt;
    const std::optional<QColor> color = zv::forms::parseColor(value);
    if (!color) {
        // One set for every section and the whole process, so a bad value is warned about once,
        // however often it is read.
        static QSet<QString> logged;
        const QString where = "[" + section_ + "] " + key + "=" + value;
        if (!logged.contains(where)) {
            logged.insert(where);
            qCWarning(lcSkin).noquote() << "not a colour, left as designed:" << where;
        }
        return std::nullopt;
    }
    // A colour that parses but is not valid also gives nullopt, with no warning.
    if (!color->isValid())
        return std::nullopt;
    return color;
}

int SkinSection::fontSize() const {
    const int size = text("fontSize").toInt();
    // toInt gives 0 for text that is not a number, and negatives become 0, so 0 means "keep the
    // designed size".
    return size > 0 ? size : 0;
}

QString skinPicturePath(const QString& value, bool picturesFolderOnly) {
    if (value.isEmpty())
        return {};
    if (!picturesFolderOnly && QFileInfo(value).isFile())
        return value;
    const QString inPictures = QDir(programPath("qz/pic")).filePath(value);
    return QFileInfo(inPictures).isFile() ? inPictures : QString();
}

QString skinFilePath(const QString& name) {
    return programPath("qz/skn/" + name + ".skn");
}

} // namespace hestova
