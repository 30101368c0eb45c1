// The application-wide skin engine: a skin file is a Qt style sheet that, while the engine is on,
// styles every window of the application. Kinds of control can be taken out of the skinned kinds;
// the rules of the sheet that address their classes are then left out.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>

namespace zv::forms {

enum class SkinnedKind { Button, ComboBox, Edit, GroupBox, Panel, ScrollBar, RadioButton, CheckBox };

class SkinEngine : public QObject {
public:
    explicit SkinEngine(QObject* parent = nullptr);
    // An active engine takes its sheet off the application.
    ~SkinEngine() override;

    // Reads the skin file (UTF-8); false when it cannot be read, the loaded skin staying.
    bool loadFromFile(const QString& path);
    const QString& fileName() const { return fileName_; }

    void setKindSkinned(SkinnedKind kind, bool skinned);
    bool isKindSkinned(SkinnedKind kind) const { return !excluded_.contains(kind); }

    void setActive(bool active);
    bool active() const { return active_; }

    // The style sheet in force while active: the skin's rules less those of excluded kinds.
    QString styleSheet() const;

private:
    void apply();

    QString fileName_;
    QString sheet_;
    QSet<SkinnedKind> excluded_;
    bool active_ = false;
};

} // namespace zv::forms
