#pragma once

#include <QColor>
#include <QString>
#include <optional>

namespace hestova {

// The message for a missing qz/qz.ini, shown by every skin reader.
inline const QString kMissingIniMessage = QStringLiteral("没有发现文件qz.ini文件，请检查您程序所在的位置!");

// One skin section of qz/qz.ini ([skn<name>] or [skin<n>]), read afresh on each call.
class SkinSection {
public:
    explicit SkinSection(QString section);

    QString text(const char* key) const;
    // A colour key; empty, clNone or not a colour gives nullopt (not a colour is logged once per
    // section, key and value).
    std::optional<QColor> color(const char* key) const;
    // An integer above 0, else 0.
    int fontSize() const;

private:
    QString section_;
};

// A picture file of a skin: the value as given when that file exists (unless `picturesFolderOnly`),
// otherwise qz/pic/<value>; "" when neither exists.
QString skinPicturePath(const QString& value, bool picturesFolderOnly = false);

// The skin files qz/skn/<name>.skn.
QString skinFilePath(const QString& name);

} // namespace hestova
